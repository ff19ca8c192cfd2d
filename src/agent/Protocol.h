#pragma once
// The agent's command protocol as pure functions: the lines the console sends
// and the checks it makes on the lines it gets back. No I/O here, so every
// rule can be tested and fuzzed on plain strings.

#include "agent/DeviceClasses.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace zelmora::protocol {

// Lines sent to the agent (without the CR LF the client appends).
inline const QString kHello = QStringLiteral("Hello");
inline const QString kStatus = QStringLiteral("4#status");
inline const QString kRestart = QStringLiteral("QUIT_1");
inline const QString kTurnOff = QStringLiteral("QUIT_2");
inline const QString kQuit = QStringLiteral("QUIT");

// Replies the console recognises.
inline const QString kPasswordOk = QStringLiteral("Password - Ok");
inline const QString kCommandOk = QStringLiteral("Command - Ok");
inline const QString kTimeError = QStringLiteral("Command Time - Error !");

// The device window's caption prefix, the same in both languages.
inline const QString kCaptionPrefix = QStringLiteral("Computer - ");

using zelmora::DeviceClass;

// "3#Start..." / "3#Stop..." for one device class.
QString deviceCommand(DeviceClass device, bool enable);

// The batch command codes (deviceCommandCode): 0 "3#StartCD", 1 "3#StartFDD",
// 2 "3#StartUSB", 3 "3#StartUSBRead", 4 "3#StopCD", 5 "3#StopFDD",
// 6 "3#StopUSB", 7 "3#StopUSBRead". Any other code has no command (nullopt).
std::optional<QString> deviceCommandForCode(int code);

// The greeting reply: character 1 the password flag ('0' = none wanted,
// anything else = wanted), character 2 ignored, the rest the computer name.
struct Greeting {
    QString name;                         // empty for replies under 3 characters
    std::optional<bool> passwordRequired; // nullopt for an empty reply: keep the old value
};
Greeting parseGreeting(const QString& reply);

// "Computer - " + name.
QString windowCaption(const QString& agentName);

// One device class's state from the status reply.
enum class DeviceState {
    Enabled,
    Blocked,
    Unknown, // the reply was too short to hold this position: show neither picture
};

// The status reply "4#status": one character per class at the class's
// statusPosition (FDD first, then CD-ROM, flash, flash writing); '0' enabled,
// any other character blocked. Note the order differs from the command codes
// (CD-ROM first there).
struct DeviceStates {
    // Every class Unknown. Not an aggregate, so no list of four states can
    // be read in the wrong order.
    DeviceStates() { byClass.fill(DeviceState::Unknown); }
    // The states as the status reply lists them (the four characters'
    // meanings, in reply order).
    static DeviceStates inStatusOrder(const std::array<DeviceState, kDeviceClassCount>& reply);

    std::array<DeviceState, kDeviceClassCount> byClass;
    DeviceState& operator[](DeviceClass c) { return byClass[deviceIndex(c)]; }
    DeviceState operator[](DeviceClass c) const { return byClass[deviceIndex(c)]; }
    bool operator==(const DeviceStates&) const = default;
};
DeviceStates parseStatus(const QString& reply);

// "Password - Ok", letter case significant.
bool isPasswordAccepted(const QString& reply);
// "Command - Ok" after the eight device commands: letter case ignored.
bool isDeviceCommandOk(const QString& reply);
// "Command - Ok" after QUIT_1 / QUIT_2: letter case significant.
bool isRestartAccepted(const QString& reply);
// "Command Time - Error !" exactly.
bool isTimeError(const QString& reply);

// The clock text: the UTC time rendered with the locale's short date format,
// one blank and its long time format without any time-zone name; the date
// alone at exactly 00:00:00.000. Only the date and time fields of utc are used.
QString clockText(const QDateTime& utc, const QLocale& locale);
// "4#" + clockText.
QString clockCommand(const QDateTime& utc, const QLocale& locale);

// The locale's long time format with every time-zone field (and the blanks
// that separated it) removed; quoted literals are kept as they are.
QString timeFormatWithoutZone(const QLocale& locale);

} // namespace zelmora::protocol
