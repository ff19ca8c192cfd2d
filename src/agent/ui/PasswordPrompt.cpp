#include "agent/ui/PasswordPrompt.h"

#include "agent/ConnectCaptions.h"
#include "base/ProgramState.h"
#include "base/SecureClear.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace zelmora {
namespace {

// Draws the password field's mask with a chosen character (the filled circle of
// the symbol font) instead of the style's own.
class MaskCharStyle : public QProxyStyle {
public:
    explicit MaskCharStyle(QChar mask) : m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_mask;
};

} // namespace

TFormPas::TFormPas(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPas"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaled(this, 280), scaled(this, 111));

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scaled(this, 15), scaled(this, 8), scaled(this, 250), scaled(this, 20));

    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setGeometry(scaled(this, 15), scaled(this, 32), scaled(this, 249), scaled(this, 24));
    sEdit1->setEchoMode(QLineEdit::Password);
    sEdit1->setAccessibleName(QStringLiteral("Password"));
    sEdit1->setAccessibleDescription(QStringLiteral("sEdit1"));
    sLabel1->setBuddy(sEdit1);

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaled(this, 55), scaled(this, 70), scaled(this, 75), scaled(this, 25));
    sButton1->setDefault(true);

    sButton2 = new QPushButton(this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(scaled(this, 150), scaled(this, 70), scaled(this, 75), scaled(this, 25));
    sButton2->setAutoDefault(false);

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sButton2, &QPushButton::clicked, this, guarded([this] { sButton2Click(); }));
    registerCaptions(objectName(), formPasCaptions());
    FormCreate();
}

void TFormPas::FormCreate()
{
    // With the symbol font the mask is its filled circle (code 108), else '*'.
    const bool wingdings = WingdingsAvailable();
    if (wingdings) {
        QFont font(QStringLiteral("Wingdings"));
        font.setPointSize(sEdit1->font().pointSize());
        sEdit1->setFont(font);
    }
    auto* style = new MaskCharStyle(wingdings ? QChar(108) : QLatin1Char('*'));
    style->setParent(sEdit1);
    sEdit1->setStyle(style);
    if (isRussian())
        RussianLang_FormPass();
    else
        EnglishLang_FormPass();
}

void TFormPas::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormPas::FormShow() { sEdit1->setFocus(); }

void TFormPas::sButton1Click()
{
    // The exchange waits in a nested loop; a second press meanwhile would send a
    // second password line on the same connection.
    if (m_testing)
        return;
    m_testing = true;
    sButton1->setEnabled(false);
    sButton2->setEnabled(false);
    // Once the edit is cleared this is the only copy of the typed text, and it
    // is wiped when the handler ends however it ends.
    QString typed = sEdit1->text();
    const WipeOnExit wipeTyped(typed);
    sEdit1->clear();
    bool accepted = false;
    try {
        if (m_tester)
            accepted = m_tester(typed);
    } catch (...) {
        m_testing = false;
        sButton1->setEnabled(true);
        sButton2->setEnabled(true);
        throw;
    }
    m_testing = false;
    sButton1->setEnabled(true);
    sButton2->setEnabled(true);
    if (accepted) {
        accept();
    } else {
        sEdit1->setFocus();
    }
}

// While a password is being tested the prompt stays up: closing it then would
// end its modal wait in the middle of the exchange.
void TFormPas::reject()
{
    if (!m_testing)
        QDialog::reject();
}

void TFormPas::sButton2Click()
{
    if (m_testing)
        return;
    ConnectionState::update([](ConnectionValues& v) { v.PasswordCancelled = true; });
    sEdit1->clear();
    reject();
}

void TFormPas::EnglishLang_FormPass() { applyCaptions(this, false); }
void TFormPas::RussianLang_FormPass() { applyCaptions(this, true); }

} // namespace zelmora
