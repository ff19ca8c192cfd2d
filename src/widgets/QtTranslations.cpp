#include "widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace zelmora {
namespace {

// One translator for the program's life; installed at most once at a time.
std::unique_ptr<QTranslator>& translator()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}

bool g_installed = false;

} // namespace

bool useQtTranslations(bool russian)
{
    auto& t = translator();
    if (!russian) {
        if (g_installed && t)
            QCoreApplication::removeTranslator(t.get());
        g_installed = false;
        return true;
    }
    if (g_installed)
        return true;
    if (!t) {
        auto loaded = std::make_unique<QTranslator>();
        if (!loaded->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return false;
        t = std::move(loaded);
    }
    g_installed = QCoreApplication::installTranslator(t.get());
    return g_installed;
}

} // namespace zelmora
