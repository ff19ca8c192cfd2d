#pragma once
// Opening a file or an address with the desktop's default action (help files,
// the home page, a new mail message). Behind an interface so tests record the
// requests instead of opening anything.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace zelmora {

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // A local file, always taken as a path (never as an address or scheme).
    // False when the desktop did not take the request.
    virtual bool openFile(const QString& path) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // The Debian packages without which a help file cannot be opened here
    // (the desktop's opener, a viewer for compiled help); empty when none is missing.
    virtual QStringList missingForHelp() { return {}; }
};

// The desktop's default handlers (QDesktopServices).
class DesktopShellOpener : public IShellOpener {
public:
    bool openFile(const QString& path) override;
    void openUrl(const QUrl& url) override;
    QStringList missingForHelp() override;
};

IShellOpener& shellOpener();
void setShellOpener(std::shared_ptr<IShellOpener> opener);

// The product's home page (setting HomePage) and the maker's mail address
// (setting MailAddress), with their built-in defaults.
QString homePageAddress();
QString mailAddress();
QUrl homePageUrl();
QUrl mailtoUrl();

} // namespace zelmora
