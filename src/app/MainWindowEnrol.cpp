// The main window's Tools menu entries that enrol computers in bulk: import
// from a CSV file through the preview window, export the list as CSV, find
// the agents of a range of addresses and import them.
#include "app/AppWindows.h"
#include "app/ComputerListModel.h"
#include "app/MainWindow.h"
#include "base/Messages.h"
#include "base/NextStep.h"
#include "base/ProgramState.h"
#include "enrol/CsvWriter.h"
#include "enrol/ListCommand.h"
#include "enrol/ListImport.h"
#include "enrol/ui/ImportWindow.h"
#include "enrol/ui/ScanWindow.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"

#include <QDir>
#include <QTableView>

namespace zelmora {

void TVantor::Import1Click()
{
    const QString path = PackFileDialog::getOpenFileName(this, QDir::homePath(), extraMessage(ExtraMsg::CsvFilter));
    if (path.isEmpty())
        return;
    ComputerFile list(ListFilePath());
    if (!list.exists()) {
        ShowMessage(missingListText(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    // The file is read once and not kept: its rows live in the window until
    // it closes.
    ImportRows rows = importRowsOf(SafeFile::readAll(path, ListCommand::MaxImportBytes));
    if (rows.rows.isEmpty()) {
        ShowMessage(extraMessage(ExtraMsg::ImportNothing), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    ImportWindow window(this);
    bindHelpKeyOf(&window);
    window.setRows(path, std::move(rows.rows), list.readAll());
    if (window.exec() != QDialog::Accepted)
        return;
    importRows(window.rows(), window.duplicates());
}

void TVantor::Find1Click()
{
    ScanWindow window(this);
    bindHelpKeyOf(&window);
    if (window.exec() != QDialog::Accepted)
        return;
    if (!ComputerFile(ListFilePath()).exists()) {
        ShowMessage(missingListText(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    importRows(window.chosenRows(), Duplicates::Skip);
}

void TVantor::importRows(const QList<ImportRow>& rows, Duplicates duplicates)
{
    // Judged again under the folder's lock against the list as it is now:
    // what the window showed is what is written unless another console
    // changed the list in between.
    ComputerFile list(ListFilePath());
    const ImportOutcome outcome = importIntoList(list, rows, duplicates, true);
    followOwnMerge(outcome.change);
    const ImportPlan& plan = outcome.plan;
    ShowMessage(
        extraMessage(ExtraMsg::ImportSummary).arg(plan.added).arg(plan.updated).arg(plan.skipped).arg(plan.errors),
        MsgKind::Information, MsgButtons::Ok, this);
    if (!outcome.audit.written)
        ShowMessage(auditTroubleText(outcome.audit), MsgKind::Warning, MsgButtons::Ok, this);
}

void TVantor::followOwnMerge(const ListMergeChange& change)
{
    if (!change.done)
        return;
    if (change.before != listStamp() || m_unstoredRows || change.firstAppended != rowCount()) {
        reloadList(); // the rows were not the file any more: show it as it is
        return;
    }
    for (const auto& [index, record] : change.rewritten)
        m_list->setTexts(index, {record.IpAddress, record.ComputerName, record.PortText, record.Comment});
    QList<ComputerRecord> appended = change.appended;
    m_list->appendRecords(std::move(appended));
    m_listStamp = change.after;
    if (!change.appended.isEmpty())
        selectRow(change.firstAppended);
}

void TVantor::Export1Click()
{
    const QString path = PackFileDialog::getSaveFileName(this, QDir::homePath(), QStringLiteral("computers.csv"),
                                                         extraMessage(ExtraMsg::CsvFilter));
    if (path.isEmpty())
        return;
    // From the file, as stored: what an import of the export would compare.
    const ComputerFile list(ListFilePath());
    if (!list.exists()) {
        ShowMessage(missingListText(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    SafeFile::write(path, exportCsv(list.readAll()), SafeFile::Mode::CreateOrReplace);
}

} // namespace zelmora
