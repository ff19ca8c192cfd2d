#include "widgets/HelpKey.h"

#include "base/Messages.h"
#include "base/ProgramState.h"
#include "platform/ShellOpener.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QWidget>

namespace zelmora {
namespace {
const char* const kTopicProperty = "zelmoraHelpTopic";
} // namespace

void openHelp(QWidget* parent, const QString& topic)
{
    // The desktop's default action opens a file, not a page in it: the topic
    // is what a window asks for, the viewer starts at the contents.
    Q_UNUSED(topic);
    const QString path = HelpFilePath(isRussian());
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        ShowMessage(extraMessage(ExtraMsg::HelpFileMissing).arg(shown), MsgKind::Warning, MsgButtons::Ok, parent);
        return;
    }
    IShellOpener& opener = shellOpener();
    const QStringList missing = opener.missingForHelp();
    if (!missing.isEmpty()) {
        ShowMessage(extraMessage(ExtraMsg::HelpViewerMissing).arg(missing.join(QLatin1Char(' '))), MsgKind::Warning,
                    MsgButtons::Ok, parent);
        return;
    }
    if (!opener.openFile(path))
        ShowMessage(extraMessage(ExtraMsg::HelpNotOpened).arg(shown), MsgKind::Warning, MsgButtons::Ok, parent);
}

void bindHelpKey(QWidget* window, const QString& topic)
{
    if (!window)
        return;
    window->setProperty(kTopicProperty, topic);
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, guarded([window] { openHelp(window, helpTopicOf(window)); }));
}

QString helpTopicOf(const QWidget* window) { return window ? window->property(kTopicProperty).toString() : QString(); }

} // namespace zelmora
