#pragma once
// The main window: the computer list (the working copy of pcdata.dt), the
// buttons and menus that start everything else, and the language switch.
// Closing it ends the program.

#include <QMainWindow>
#include <QString>

#include <array>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace zelmora {

struct ComputerRecord;

class TVantor : public QMainWindow {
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
    void write_NEWDATA();
    void write_EDITDATA(int index);
    void Del_zap(int index);

    // ---- the list: report style, 4 columns, image 0 on every row
    QTableWidget* listView() const { return sListView1; }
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
    void Ping1Click();   // app/MainWindowTools.cpp
    void racert1Click(); // app/MainWindowTools.cpp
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
    QTableWidget* sListView1 = nullptr;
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
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectHandlers();
    void fillRows(const QList<ComputerRecord>& records);
    ComputerRecord recordFromRow(int row) const;
    // The selected row for Edit and Delete, or -1 once the user was told why
    // there is none.
    int rowToWorkOn();
    std::array<QAction*, MacroEntryCount> macroActions() const;

    std::array<QString, MacroEntryCount> m_macroNames;
    bool m_centred = false;
};

} // namespace zelmora
