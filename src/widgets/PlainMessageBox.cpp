#include "widgets/PlainMessageBox.h"

#include <QMessageBox>

namespace zelmora {
namespace {

std::function<void(const QString&)> g_hook; // UI thread only

} // namespace

void PlainMessageBox::show(const QString& text, QWidget* parent)
{
    if (g_hook) {
        g_hook(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zelmora-Admin Center"), text, QMessageBox::Ok, parent);
    box.exec();
}

void PlainMessageBox::setHook(std::function<void(const QString&)> hook) { g_hook = std::move(hook); }

} // namespace zelmora
