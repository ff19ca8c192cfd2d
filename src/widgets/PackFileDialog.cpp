#include "widgets/PackFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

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

} // namespace

QString PackFileDialog::getSaveFileName(QWidget* parent, const QString& folder, const QString& fileName,
                                        const QString& filter)
{
    g_lastFolder = folder;
    g_lastFileName = fileName;
    QString answer;
    if (takeAnswer(answer))
        return answer;
    return QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(fileName), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString PackFileDialog::getOpenFileName(QWidget* parent, const QString& folder, const QString& filter)
{
    g_lastFolder = folder;
    QString answer;
    if (takeAnswer(answer))
        return answer;
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

void PackFileDialog::setNextFileName(const QString& fileName) { g_answers.append(fileName); }
void PackFileDialog::clearNextFileNames() { g_answers.clear(); }
QString PackFileDialog::lastFolder() { return g_lastFolder; }
QString PackFileDialog::lastFileName() { return g_lastFileName; }

} // namespace zelmora
