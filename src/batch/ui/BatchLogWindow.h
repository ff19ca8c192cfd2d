#pragma once
// The batch log window: the run's lines, read-only, and a Close button that
// empties the log. Closing by the frame keeps the lines (the next run appends
// after them). A run may go on after the window is closed; its lines still
// arrive here.
//
// Beside the log, right of the part the log and Close fill, a panel for long
// runs: how many computers are done of how many, the time the run has taken,
// Stop (no further computer is started; those under way finish and are
// closed), the count of computers with and without an error once the run has
// ended, and Save log.

#include "base/LogLine.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zelmora {

class TFormPackCom : public QDialog {
    Q_OBJECT
public:
    explicit TFormPackCom(QWidget* parent = nullptr);
    // The log goes first at the program's end: a run still going on is ended
    // here, before the windows and the connection it uses go.
    ~TFormPackCom() override;

    void FormCreate();
    void sButton1Click();
    void EnglishLang_FormPackCom();
    void RussianLang_FormPackCom();

    // Appends one line at the end of the log (UI thread). Lines are kept and
    // put into the log together once a frame (FlushIntervalMs), so a run of a
    // million lines costs one edit of the log per frame, not one per line.
    // A line is put into words when it goes into the log, and a line that
    // holds a message is put into words again at every language switch.
    void appendLine(const LogLine& line);
    void appendLine(const QString& line) { appendLine(LogLine(line)); }
    // Puts the lines kept so far into the log at once.
    void flushLines();
    static constexpr int FlushIntervalMs = 16;
    // The log's lines in order, in the current language.
    QStringList lines() const;

    // The progress of a run, told by its worker on the UI thread.
    void runStarted(int total);
    void computerEnded(int done, int total, bool failed);
    void runEnded();

    void sButton2Click(); // Stop
    void sButton3Click(); // Save log

    // The log as a saved file holds it: UTF-8, every line ended by a newline.
    QByteArray logText() const;
    // The counts shown after a run.
    int okCount() const { return m_ok; }
    int failedCount() const { return m_failed; }
    bool running() const { return m_running; }

    // The width of the log and Close part, and of the whole window.
    static constexpr int LogPartWidth = 337;
    static constexpr int PanelWidth = 200;

    QPlainTextEdit* sMemo1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* sLabel1 = nullptr; // "Computers done:"
    QProgressBar* sProgressBar1 = nullptr;
    QLabel* sLabel2 = nullptr;       // "3 of 250"
    QLabel* sLabel3 = nullptr;       // "Elapsed time:"
    QLabel* sLabel4 = nullptr;       // "0:01:05"
    QPushButton* sButton2 = nullptr; // Stop
    QLabel* sLabel5 = nullptr;       // "Result:"
    QLabel* sLabel6 = nullptr;       // the summary, or "Stopping..."
    QPushButton* sButton3 = nullptr; // Save log
    QTimer* Timer1 = nullptr;        // the elapsed time, every second while running

protected:
    // Larger than its design size the log grows with the window; Close and
    // the panel keep their places at its bottom and right edges.
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildPanel();
    void showProgress();
    void showElapsed();
    void showSummary();
    bool russian() const;

    // Lines in the log since it was last emptied (those kept for the next
    // flush not counted): an empty document cannot tell "no line" from "one
    // empty line".
    int m_lineCount = 0;
    QList<LogLine> m_pending; // appended, not yet in the log
    // The lines in the log that hold a message: only these read differently
    // after a language switch. Each by the blocks of the log it fills (an
    // agent's text may hold a line break of its own).
    struct SaidLine {
        int firstBlock = 0;
        int blocks = 1;
        LogLine line;
    };
    QList<SaidLine> m_said;
    void sayAgain();
    QTimer* m_flush = nullptr;
    bool m_running = false;
    bool m_stopping = false;
    bool m_ended = false;
    int m_total = 0;
    int m_done = 0;
    int m_ok = 0;
    int m_failed = 0;
    QElapsedTimer m_clock;
    qint64 m_elapsedMs = 0;
    QDateTime m_startedAt;
    // Each control's place at the design size.
    QList<QPair<QWidget*, QRect>> m_designPlaces;
    QSize m_designSize;
};

} // namespace zelmora
