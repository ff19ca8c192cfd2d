#pragma once
// The short command notice: shown modally for about a second after a CD-ROM or
// floppy command succeeded; it has no close button and closes only by itself.

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace zelmora {

class TFormWaitCom : public QDialog {
    Q_OBJECT
public:
    explicit TFormWaitCom(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void Timer1Timer();

    void EnglishLang_FormWaitCom();
    void RussianLang_FormWaitCom();

    int counter() const { return m_counter; }

    QLabel* sLabel1 = nullptr;
    QProgressBar* sProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    int m_counter = 0;
    bool m_closingItself = false;
};

} // namespace zelmora
