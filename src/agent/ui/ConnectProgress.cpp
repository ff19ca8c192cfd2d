#include "agent/ui/ConnectProgress.h"

#include "agent/ConnectCaptions.h"
#include "base/ProgramState.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace zelmora {

TFormZastav::TFormZastav(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZastav"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaled(this, 279), scaled(this, 87));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    ProgressBar1->setGeometry(scaled(this, 15), scaled(this, 14), scaled(this, 249), scaled(this, 17));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("Connection progress"));
    ProgressBar1->setAccessibleDescription(QStringLiteral("sProgressBar1"));

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaled(this, (279 - 75) / 2), scaled(this, 47), scaled(this, 75), scaled(this, 25));
    sButton1->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    Timer1->setTimerType(Qt::PreciseTimer);

    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    registerCaptions(objectName(), formZastavCaptions());
    FormCreate();
}

void TFormZastav::FormCreate()
{
    if (isRussian())
        RussianLang_FormZas();
    else
        EnglishLang_FormZas();
}

void TFormZastav::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormZastav::FormShow()
{
    m_cancelled = false;
    Timer1->start();
    if (m_finishPending)
        QTimer::singleShot(0, this, [this] { finishedByWorker(); });
}

void TFormZastav::Timer1Timer()
{
    if (ProgressBar1->value() >= 100)
        ProgressBar1->setValue(0);
    else
        ProgressBar1->setValue(ProgressBar1->value() + 10);
}

void TFormZastav::FormClose()
{
    Timer1->stop();
    ProgressBar1->setValue(0);
}

void TFormZastav::sButton1Click() { reject(); }

void TFormZastav::prepare() { m_finishPending = false; }

void TFormZastav::finishedByWorker()
{
    if (isVisible()) {
        m_finishPending = false;
        accept();
    } else {
        m_finishPending = true;
    }
}

// Every way of closing passes here: the worker's accept, Cancel, Escape and the
// window's close command (both reject).
void TFormZastav::done(int result)
{
    m_cancelled = (result != QDialog::Accepted);
    FormClose();
    QDialog::done(result);
}

void TFormZastav::EnglishLang_FormZas() { applyCaptions(this, false); }
void TFormZastav::RussianLang_FormZas() { applyCaptions(this, true); }

} // namespace zelmora
