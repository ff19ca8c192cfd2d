#include "batch/ui/MacroPrompt.h"

#include "base/ProgramState.h"
#include "batch/BatchCaptions.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zelmora {

TFormMacro::TFormMacro(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMacro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaledSize(this, 243, 86));

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scaledRect(this, 8, 8, 225, 16));

    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setGeometry(scaledRect(this, 8, 24, 225, 24));
    sEdit1->setAccessibleDescription(QStringLiteral("sEdit1"));
    sLabel1->setBuddy(sEdit1);

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaledRect(this, 48, 56, 91, 25));
    sButton1->setDefault(true);

    sButton2 = new QPushButton(this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(scaledRect(this, 144, 56, 91, 25));
    sButton2->setAutoDefault(false);

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sButton2, &QPushButton::clicked, this, guarded([this] { sButton2Click(); }));
    registerCaptions(objectName(), formMacroCaptions());
    FormCreate();
}

void TFormMacro::FormCreate()
{
    if (isRussian())
        RussianLang_FormMacro();
    else
        EnglishLang_FormMacro();
}

void TFormMacro::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormMacro::FormShow() { sEdit1->setFocus(); }

void TFormMacro::sButton1Click()
{
    if (sEdit1->text().isEmpty())
        return;
    m_result = sEdit1->text();
    sEdit1->clear();
    accept();
}

void TFormMacro::sButton2Click()
{
    m_result.reset();
    sEdit1->clear();
    reject();
}

std::optional<QString> TFormMacro::askName()
{
    // Any way of closing other than "Ok" (Cancel, the close box, Escape) gives no name.
    m_result.reset();
    sEdit1->clear();
    const int answer = exec();
    sEdit1->clear();
    if (answer != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}

void TFormMacro::EnglishLang_FormMacro() { applyCaptions(this, false); }
void TFormMacro::RussianLang_FormMacro() { applyCaptions(this, true); }

} // namespace zelmora
