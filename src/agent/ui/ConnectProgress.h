#pragma once
// The connect progress window: a bar that keeps moving while the connect worker
// runs, and a Cancel button. It closes when the worker asks (finishedByWorker)
// or when the user cancels or closes it; wasCancelled() tells which.

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTimer;

namespace zelmora {

class TFormZastav : public QDialog {
    Q_OBJECT
public:
    explicit TFormZastav(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void FormClose();
    void sButton1Click();

    void EnglishLang_FormZas();
    void RussianLang_FormZas();

    // Called before a worker starts: forgets a finish left from an earlier attempt.
    void prepare();
    // Called (queued, on the UI thread) by the worker when its attempt is done;
    // a finish that arrives before the window is up closes it as soon as it shows.
    void finishedByWorker();
    // True when the last showing ended by Cancel or the close command.
    bool wasCancelled() const { return m_cancelled; }

    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool m_cancelled = false;
    bool m_finishPending = false;
};

} // namespace zelmora
