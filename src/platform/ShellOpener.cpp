#include "platform/ShellOpener.h"

#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>

namespace zelmora {
namespace {

const QString kDefaultHomePage = QStringLiteral("https://zelmora.example.org/");
const QString kDefaultMail = QStringLiteral("admin@zelmora.example.org");

std::mutex g_mutex;
std::shared_ptr<IShellOpener> g_opener;

QString readOr(const QString& name, const QString& fallback)
{
    try {
        const QString value = settingsStore().readString(name).trimmed();
        return value.isEmpty() ? fallback : value;
    } catch (const Error&) {
        return fallback;
    }
}

} // namespace

bool DesktopShellOpener::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QStringList DesktopShellOpener::missingForHelp()
{
    // The desktop's default action for a file is xdg-open (xdg-utils); the
    // help is compiled HTML, which only a CHM viewer shows.
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        missing.append(QStringLiteral("xdg-utils"));
    bool viewer = false;
    for (const char* name : {"xchm", "kchmviewer", "chmsee", "okular"})
        viewer = viewer || !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
    if (!viewer)
        missing.append(QStringLiteral("xchm"));
    return missing;
}

void DesktopShellOpener::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

IShellOpener& shellOpener()
{
    std::lock_guard lock(g_mutex);
    if (!g_opener)
        g_opener = std::make_shared<DesktopShellOpener>();
    return *g_opener;
}

void setShellOpener(std::shared_ptr<IShellOpener> opener)
{
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

QString homePageAddress()
{
    // Only a web address may stand here: any other scheme would hand the
    // settings file's text to whatever program claims that scheme.
    const QString value = readOr(QStringLiteral("HomePage"), kDefaultHomePage);
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return kDefaultHomePage;
    return value;
}

QString mailAddress()
{
    const QString value = readOr(QStringLiteral("MailAddress"), kDefaultMail);
    // One plain address: no header fields ("?subject=", "&cc=") or a second recipient.
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == value.size() - 1 || value.contains(QRegularExpression(QStringLiteral("[\\s?&,;:/<>\"]"))))
        return kDefaultMail;
    return value;
}

QUrl homePageUrl() { return QUrl(homePageAddress(), QUrl::StrictMode); }

QUrl mailtoUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(mailAddress());
    return url;
}

} // namespace zelmora
