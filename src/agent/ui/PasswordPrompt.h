#pragma once
// The server password prompt: asks until the agent accepts a password or the
// user presses Cancel; closing it by the window's close command gives neither,
// and the connection sequence shows it again.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmora {

class TFormPas : public QDialog {
    Q_OBJECT
public:
    explicit TFormPas(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void sButton1Click();
    void sButton2Click();

    void EnglishLang_FormPass();
    void RussianLang_FormPass();

    // Tests a typed password on the open connection and tells whether it was
    // accepted: the device window's PasTest_Connect, handed in by the start-up
    // wiring (tests give their own). Without one nothing is accepted.
    using PasswordTester = std::function<bool(const QString&)>;
    void setPasswordTester(PasswordTester tester) { m_tester = std::move(tester); }

    QLabel* sLabel1 = nullptr;
    QLineEdit* sEdit1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    PasswordTester m_tester;
    bool m_testing = false;
};

} // namespace zelmora
