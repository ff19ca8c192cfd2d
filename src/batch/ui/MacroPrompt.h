#pragma once
// The macro name prompt. Gives the typed name (used unchanged) or no name;
// "Ok" with an empty field does nothing. The field is empty each time.

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmora {

class TFormMacro : public QDialog {
    Q_OBJECT
public:
    explicit TFormMacro(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void sButton1Click();
    void sButton2Click();
    void EnglishLang_FormMacro();
    void RussianLang_FormMacro();

    // Shows the prompt modally and gives its result.
    std::optional<QString> askName();

    QLabel* sLabel1 = nullptr;
    QLineEdit* sEdit1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<QString> m_result;
};

} // namespace zelmora
