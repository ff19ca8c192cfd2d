#include "widgets/PackFileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace zelmora {
namespace {

// UI thread only.
QStringList g_answers;
QString g_lastFolder;
QString g_lastFileName;

bool takeAnswer(QString& answer)
{
    if (g_answers.isEmpty())
        return false;
    answer = g_answers.takeFirst();
    return true;
}

// Qt's own dialog, where the desktop offers none: its list of places starts
// narrower than a Russian place name ("Компьютер" is cut), so it is made
// wide enough for the widest one, and the dates are not cut either. A desktop's own dialog has no such list,
// and nothing changes.
void fitPlaces(QFileDialog& dialog)
{
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!places || !places->model() || places->model()->rowCount() == 0)
        return;
    const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() + places->spacing() * 2 + 4;
    places->setMinimumWidth(std::max(places->minimumWidth(), needed));
    // The same for the date column of the detail view, sized for a date as
    // the list writes it (the widest day and month of the year).
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")); details && details->header()) {
        const QString widest =
            QLocale::system().toString(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
        constexpr int kDateColumn = 3;
        QHeaderView* header = details->header();
        if (header->count() > kDateColumn) {
            const int wanted = details->fontMetrics().horizontalAdvance(widest) +
                               4 * details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 8;
            header->resizeSection(kDateColumn, std::max(header->sectionSize(kDateColumn), wanted));
        }
    }
}

// As QFileDialog's own getOpenFileName and getSaveFileName, over a dialog
// whose places fit.
QString ask(QWidget* parent, const QString& path, const QString& filter, bool save)
{
    QFileDialog dialog(parent, QString(), path, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    fitPlaces(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

QString PackFileDialog::getSaveFileName(QWidget* parent, const QString& folder, const QString& fileName,
                                        const QString& filter)
{
    g_lastFolder = folder;
    g_lastFileName = fileName;
    QString answer;
    if (takeAnswer(answer))
        return answer;
    return ask(parent, QDir(folder).filePath(fileName), filter, true);
}

QString PackFileDialog::getOpenFileName(QWidget* parent, const QString& folder, const QString& filter)
{
    g_lastFolder = folder;
    QString answer;
    if (takeAnswer(answer))
        return answer;
    return ask(parent, folder, filter, false);
}

void PackFileDialog::setNextFileName(const QString& fileName) { g_answers.append(fileName); }
void PackFileDialog::clearNextFileNames() { g_answers.clear(); }
QString PackFileDialog::lastFolder() { return g_lastFolder; }
QString PackFileDialog::lastFileName() { return g_lastFileName; }

} // namespace zelmora
