#pragma once
// What the user can do about a failure to use the settings or the data folder,
// as a line under the failure's own text: a console that was never set up
// gets the set-up command, an account outside the administrators' group the
// way into it. A failure the user cannot act on gets no line.

#include <QString>

namespace zelmora {

// The advice for a failure with the system's error number `error` (0 when
// unknown) in the current language; empty when there is none.
QString nextStepFor(int error);
// `text`, then the advice on a line of its own when there is any.
QString withNextStep(const QString& text, int error);
// The missing computer list's message (MsgDataFileMissing, MsgReinstall) with
// the advice for a folder that was never set up.
QString missingListText();
// The set-up advice in both languages, for when no language is known yet.
QString notSetUpInBothLanguages();

} // namespace zelmora
