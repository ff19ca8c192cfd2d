#pragma once
// Opening a file or an address with the desktop's default action (help files,
// the home page, a new mail message). The answer is not examined by callers.
// Behind an interface so tests record the requests instead of opening anything.

#include <QString>
#include <QUrl>

#include <memory>

namespace zelmora {

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // A local file, always taken as a path (never as an address or scheme).
    virtual void openFile(const QString& path) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

// The desktop's default handlers (QDesktopServices).
class DesktopShellOpener : public IShellOpener {
public:
    void openFile(const QString& path) override;
    void openUrl(const QUrl& url) override;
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
