#pragma once
// The batch work window: computers picked from the computer list, one set of
// device commands, Start, and the selection saved to / opened from a file or
// stored as a macro. It also holds a macro's list and options while the macro
// runs, without being shown. Its options live for the whole run of the
// program; its list is emptied whenever it closes and after every macro run.

#include "batch/IPackAgent.h"
#include "batch/PackInput.h"
#include "batch/PackRun.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QSpinBox;
class QPushButton;
class QRadioButton;
class QTableView;

namespace zelmora {

class PackListModel;
class TFormMacro;
class TFormPackCom;

class TFormPack : public QDialog {
    Q_OBJECT
public:
    explicit TFormPack(QWidget* parent = nullptr);
    ~TFormPack() override;

    void FormCreate();
    void EnglishLang_FormPack();
    void RussianLang_FormPack();

    // Fills the list from the computer list file, every row unticked.
    void pack_readfile();
    // Loads a macro file into the list (every row ticked) and the options;
    // "Error open file" and nothing changed when it cannot be opened.
    void ReadFileMacros(const QString& name);

    void sCheckBox1Click();
    void sCheckBox2Click();
    void sCheckBox3Click();
    void sCheckBox4Click();
    void sCheckBox5Click();
    void sBitBtn1Click(); // Save file
    void sBitBtn2Click(); // Open file
    void sBitBtn3Click(); // Creat macro command
    void sBitBtn4Click(); // Start
    void sBitBtn5Click(); // Close
    // Ticks exactly the rows whose computers failed in the last run and
    // unticks the rest (computers a Stop left out did not fail). Rows are the
    // same computer when address, name and port are; the list may have been
    // reloaded since.
    void sBitBtn6Click(); // Tick failed ones

    // Starts a run over a copy of the rows and options and shows the log
    // window modally; refuses while an earlier run still holds the agent
    // connection. Used by Start and by the macro entries.
    void startRun();

    // ---- the list and the options as plain data
    QList<PackRow> rows() const;
    void appendRow(const PackRow& row);
    void clearRows();
    PackListModel* listModel() const { return m_list; }
    PackOptions options() const;
    void setOptions(const PackOptions& options);

    // What the window needs from the rest of the console, handed in once by
    // the start-up wiring: its macro name prompt and log window, the agent a
    // run speaks through (asked anew for each run), and whether the main
    // window's macro menu is full.
    struct Links {
        TFormMacro* macroPrompt = nullptr;
        TFormPackCom* log = nullptr;
        std::function<std::shared_ptr<IPackAgent>()> agent;
        // The agent of each worker of a parallel run (BatchParallel above 1).
        PackRun::AgentFactory workers;
        std::function<bool()> macroMenuFull;
    };
    void setLinks(Links links) { m_links = std::move(links); }

    // Tests run the batch against their own agent (default: links.agent).
    void setPackAgent(std::shared_ptr<IPackAgent> agent) { m_agent = std::move(agent); }
    // ... and the agents of a parallel run's workers (default: links.workers).
    void setWorkerAgents(PackRun::AgentFactory factory) { m_workers = std::move(factory); }

    // The text shown in the Password column for a row with a password.
    static QString passwordMask();

    QGroupBox* sGroupBox1 = nullptr;
    QTableView* ListPack = nullptr;
    QGroupBox* sGroupBox2 = nullptr; // CD-ROM
    QGroupBox* sGroupBox3 = nullptr; // FDD
    QGroupBox* sGroupBox4 = nullptr; // Flash drive
    QGroupBox* sGroupBox5 = nullptr; // Flash(Read only)
    QGroupBox* sGroupBox6 = nullptr; // Computer
    QCheckBox* sCheckBox1 = nullptr;
    QCheckBox* sCheckBox2 = nullptr;
    QCheckBox* sCheckBox3 = nullptr;
    QCheckBox* sCheckBox4 = nullptr;
    QCheckBox* sCheckBox5 = nullptr;
    QCheckBox* sCheckBox6 = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QRadioButton* sRadioButton2 = nullptr;
    QRadioButton* sRadioButton3 = nullptr;
    QRadioButton* sRadioButton4 = nullptr;
    QRadioButton* sRadioButton5 = nullptr;
    QRadioButton* sRadioButton6 = nullptr;
    QRadioButton* sRadioButton7 = nullptr;
    QRadioButton* sRadioButton8 = nullptr;
    QRadioButton* sRadioButton9 = nullptr;
    QRadioButton* sRadioButton10 = nullptr;
    QFrame* sBevel1 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QPushButton* sBitBtn4 = nullptr;
    QPushButton* sBitBtn5 = nullptr;
    // Tick failed ones: below the separator, between Creat macro command and
    // Close; also in the list's context menu with its shortcut (Ctrl+R).
    QPushButton* sBitBtn6 = nullptr;
    QAction* actTickFailed = nullptr;
    // How many computers a run works on at once (setting BatchParallel),
    // beside the options, below "Synchronize time".
    QLabel* sLabel1 = nullptr;
    QSpinBox* sSpinEdit1 = nullptr;

signals:
    // The window has closed: the main window comes back.
    void mainWindowRequested();
    // A macro file was written under this name: the main window adds its entry.
    void macroCreated(const QString& name);

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct OptionControls {
        QCheckBox* box;
        QRadioButton* first;
        QRadioButton* second;
    };
    std::array<OptionControls, 5> optionControls() const;
    void buildControls();
    void connectHandlers();
    void optionClicked(int index);
    void fitCaptions();
    void loadSelection(const QString& path);
    void writeSelection(const QString& path);
    bool anyTicked() const;
    // True when the list has ticked rows; otherwise tells the user which is missing.
    bool hasTickedRowsOrTell();

    // The value of sSpinEdit1 becomes BatchParallel and is stored when a run
    // starts with it.
    void takeParallelSetting();
    void runEnded(const QList<PackRow>& rows, const PackRunResult& result);

    struct RowKey {
        QString address, name, port;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    QList<RowKey> m_lastFailed; // the computers that failed in the last run

    Links m_links;
    std::shared_ptr<IPackAgent> m_agent;
    PackRun::AgentFactory m_workers;
    PackListModel* m_list = nullptr;
};

} // namespace zelmora
