#pragma once
// Every step a batch run records for a computer: the text the
// run's result and log use ("CD-ROM Disable"), the stable key that reports for
// machines use ("cdrom"), and for a device step its action ("disable"). The
// keys of the device classes are the ones every machine-readable output of
// the project uses (agent/DeviceClasses.h): cdrom, floppy, flash, flash_write.

#include <QLatin1String>
#include <QString>

#include <optional>

namespace zelmora {

struct BatchStepKind {
    const char* text;   // as in PackStepResult::step
    const char* key;    // resolve, presence, connect, password, cdrom, floppy, flash, flash_write, clock,
                        // restart, turn_off
    const char* action; // "enable", "disable", "set" (the clock), or "" for the other steps
};

// The row of a step's text; nothing for a text that is no step of a run.
std::optional<BatchStepKind> batchStepKind(const QString& text);

} // namespace zelmora
