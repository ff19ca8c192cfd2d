#include "agent/ui/CommandNotice.h"

#include "agent/ConnectCaptions.h"
#include "base/ProgramState.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace zelmora {

TFormWaitCom::TFormWaitCom(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormWaitCom"));
    // No caption and no title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaled(this, 272), scaled(this, 59));

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scaled(this, 8), scaled(this, 6), scaled(this, 256), scaled(this, 20));
    sLabel1->setAlignment(Qt::AlignCenter);

    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setGeometry(scaled(this, 8), scaled(this, 32), scaled(this, 256), scaled(this, 17));
    sProgressBar1->setRange(0, 100);
    sProgressBar1->setTextVisible(false);
    sProgressBar1->setAccessibleName(QStringLiteral("Command progress"));
    sProgressBar1->setAccessibleDescription(QStringLiteral("sProgressBar1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    registerCaptions(objectName(), formWaitComCaptions());
    FormCreate();
}

void TFormWaitCom::FormCreate()
{
    if (isRussian())
        RussianLang_FormWaitCom();
    else
        EnglishLang_FormWaitCom();
}

void TFormWaitCom::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormWaitCom::FormShow()
{
    m_closingItself = false;
    sProgressBar1->setValue(0);
    m_counter = 1;
    Timer1->start();
}

void TFormWaitCom::Timer1Timer()
{
    if (m_counter == 10) {
        Timer1->stop();
        m_closingItself = true;
        accept();
        return;
    }
    sProgressBar1->setValue(m_counter * 10);
    ++m_counter;
}

// Escape and the window manager's close request are refused: the notice ends
// only by its own timer.
void TFormWaitCom::closeEvent(QCloseEvent* event)
{
    if (m_closingItself)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TFormWaitCom::reject()
{
    if (m_closingItself)
        QDialog::reject();
}

void TFormWaitCom::EnglishLang_FormWaitCom() { applyCaptions(this, false); }
void TFormWaitCom::RussianLang_FormWaitCom() { applyCaptions(this, true); }

} // namespace zelmora
