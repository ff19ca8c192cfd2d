#pragma once
// The batch log window: the run's lines, read-only, and a Close button that
// empties the log. Closing by the frame keeps the lines (the next run appends
// after them). A run may go on after the window is closed; its lines still
// arrive here.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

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

    // Appends one line at the end of the log (UI thread).
    void appendLine(const QString& line);
    // The log's lines in order.
    QStringList lines() const;

    QPlainTextEdit* sMemo1 = nullptr;
    QPushButton* sButton1 = nullptr;

private:
    // Lines appended since the log was last emptied: an empty document cannot
    // tell "no line" from "one empty line".
    int m_lineCount = 0;
};

} // namespace zelmora
