#pragma once
// The main window: the computer list (the working copy of pcdata.dt), the
// buttons and menus that start everything else, and the language switch.
// Closing it ends the program.

#include "records/ComputerRecord.h"
#include "records/SafeFile.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class QAction;
class QFileSystemWatcher;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace zelmora {

class ComputerListModel;
struct ListChange;
struct ListMergeChange;
struct ImportRow;
enum class Duplicates;

class TVantor : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int MacroEntryCount = 10;

    explicit TVantor(QWidget* parent = nullptr);
    ~TVantor() override;

    // ---- start-up
    void FormCreate();
    void ReadMenu_Reestr();

    // ---- the computer list file; row i of sListView1 is record i
    void read_full_file();
    QString read_pass_file(int index);
    // Returns the row that shows the new computer (the list is loaded again
    // when another console changed the file meanwhile).
    int write_NEWDATA();
    // False when the record at index is no longer the one the window showed
    // when Edit began: then the list is loaded again, the user is told, and
    // nothing is written.
    bool write_EDITDATA(int index);
    // `shown` is the computer the user chose to delete (by default the row's
    // texts); when the file holds another one at index, the list is loaded
    // again, the user is told, and nothing is removed.
    void Del_zap(int index, const std::optional<ComputerRecord>& shown = std::nullopt);
    // After a write of the list failed: the rows show the file as it is, and
    // the failure is thrown again saying that nothing was saved.
    [[noreturn]] void showListAfterFailedWrite(const IoError& e);

    // ---- other consoles on the same list
    // Loads the list again from the file; the selected computer stays selected
    // where it still is. The one function every reload goes through.
    void reloadList();
    // Reloads when the file is no longer the one the rows were loaded from or
    // last written as (not while a modal window is open: then it tries later).
    void checkListChanged();
    // The stamp of the file as the rows last matched it.
    const FileStamp& listStamp() const { return m_listStamp; }
    // The computer a row shows (no password), as compared with the file.
    ComputerRecord shownRecord(int row) const;

    // ---- the list: report style, 4 columns, image 0 on every row
    QTableView* listView() const { return sListView1; }
    ComputerListModel* listModel() const { return m_list; }
    int rowCount() const;
    // Column 0 "IP address", 1 "Computer name", 2 "Port", 3 "Comment".
    QString rowText(int row, int column) const;
    void setRowTexts(int row, const QString& ip, const QString& name, const QString& port, const QString& comment);
    // Appends a row and returns its index.
    int appendRow(const QString& ip, const QString& name, const QString& port, const QString& comment);
    void setRowImage(int row);
    // The first selected row from the top, or -1.
    int selectedRow() const;
    void selectRow(int row); // selects and scrolls it into view
    void clearRows();

    // ---- macro entries N1..N10
    // Puts a macro found in the macro folder (file name with extension) on the
    // first free entry; the eleventh and later are ignored.
    void ADD_macro(const QString& fileName);
    // Puts a macro name on the first free entry; false when all ten are in use.
    bool addMacroEntry(const QString& macroName);
    bool macroMenuFull() const;         // N10 in use
    QString macroName(int index) const; // 0..9; the name as typed ("&" kept)
    QAction* macroAction(int index) const;

    // ---- languages
    void EnglishLang_GLForm();
    void RussianLang_GLForm();
    void EnglishLang_GLFormMessage();
    void RussianLang_GLFormMessage();
    void English1Click();
    void Russian1Click();

    // ---- buttons and menu items
    void sbAddClick();
    void sbEditClick();
    void sbDelClick();
    void sbConClick();  // connection sequence (app/MainWindowConnect.cpp)
    void sBPackClick(); // batch work window (app/MainWindowBatch.cpp)
    void sButton1Click();
    void Ping1Click();    // app/MainWindowTools.cpp
    void racert1Click();  // app/MainWindowTools.cpp
    void Journal1Click(); // app/MainWindowTools.cpp: the audit journal
    // Computers in bulk (app/MainWindowEnrol.cpp).
    void Import1Click();
    void Export1Click();
    void Find1Click();
    void TrustComputer1Click(); // app/MainWindowTrust.cpp
    void Fleet1Click();         // app/MainWindowTools.cpp
    void Help1Click();
    void Homepage1Click();
    void About2Click();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void N10Click();
    // What every N<k>Click does for its entry (index 0..9) (app/MainWindowBatch.cpp).
    void macroClick(int index);
    // Runs the selection loaded into the batch window (app/MainWindowBatch.cpp).
    void Macro_Start();

    // ---- controls (object names as below)
    QGroupBox* BoxComp = nullptr;
    QTableView* sListView1 = nullptr;
    QGroupBox* BoxEdit = nullptr;
    QPushButton* sbAdd = nullptr;
    QPushButton* sbEdit = nullptr;
    QPushButton* sbDel = nullptr;
    QFrame* sSeparator1 = nullptr;
    QPushButton* sBPack = nullptr;
    QFrame* sSeparator2 = nullptr;
    QPushButton* sbCon = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* sWebLabel1 = nullptr;

    QMenu* ools1 = nullptr;
    QAction* Ping1 = nullptr;
    QAction* racert1 = nullptr;
    QAction* Import1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* TrustComputer1 = nullptr; // also in the list's context menu
    QAction* Journal1 = nullptr;
    QAction* Fleet1 = nullptr;
    QMenu* Language1 = nullptr;
    QAction* English1 = nullptr;
    QAction* Russian1 = nullptr;
    QMenu* Macrocommand1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QMenu* About1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* Homepage1 = nullptr;
    QAction* About2 = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectHandlers();
    void fillRows(QList<ComputerRecord>&& records);
    // The key read for Trust computer, back on the UI thread.
    void trustKeyRead(const QString& host, int port, const QByteArray& key, const QString& error);
    ComputerRecord recordFromRow(int row) const;
    // The selected row for Edit and Delete, or -1 once the user was told why
    // there is none.
    int rowToWorkOn();
    std::array<QAction*, MacroEntryCount> macroActions() const;
    void watchList();
    // True when the file still holds at `row` the computer the row shows;
    // otherwise the list is loaded again and the user told why.
    bool rowStillShown(int row);
    void listChangedElsewhere();
    // After our own write: follow it, or reload when someone else wrote too.
    void followOwnChange(const ListChange& change);
    // After an import of ours: the same for several records.
    void followOwnMerge(const ListMergeChange& change);
    // Writes rows of a file or a search (judged again under the lock) and says what came of it.
    void importRows(const QList<ImportRow>& rows, Duplicates duplicates);

    std::array<QString, MacroEntryCount> m_macroNames;
    bool m_centred = false;
    FileStamp m_listStamp;
    ComputerListModel* m_list = nullptr;
    // A row the dialog added or changed whose write failed: the rows are not
    // the records until the list is loaded again.
    bool m_unstoredRows = false;
    QFileSystemWatcher* m_listWatcher = nullptr;
    QTimer* m_listCheck = nullptr;
    std::optional<std::pair<int, ComputerRecord>> m_editShown; // the row an open Edit began on
};

} // namespace zelmora
