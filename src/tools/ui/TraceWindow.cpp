#include "tools/ui/TraceWindow.h"

#include "base/ProgramState.h"
#include "platform/IcmpEngine.h"
#include "tools/ToolCaptions.h"
#include "tools/ui/TraceWorker.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextCursor>

namespace zelmora {

TFormTracert::TFormTracert(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormTracert"));
    setWindowTitle(QStringLiteral("Tracert"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(scaledSize(this, 523, 440));
    applySkin(this);
    setWindowIcon(QIcon(QStringLiteral(":/tools/icons/tracert.svg")));
    registerCaptions(objectName(), tracertCaptions());

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(scaledRect(this, 12, 8, 280, 20));
    edAddr = new QLineEdit(this);
    edAddr->setObjectName(QStringLiteral("edAddr"));
    edAddr->setGeometry(scaledRect(this, 12, 30, 290, 24));
    edAddr->setAccessibleDescription(QStringLiteral("edAddr"));
    Label1->setBuddy(edAddr);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(scaledRect(this, 316, 8, 120, 20));
    sedCount = new QSpinBox(this);
    sedCount->setObjectName(QStringLiteral("sedCount"));
    sedCount->setGeometry(scaledRect(this, 316, 30, 70, 24));
    sedCount->setRange(1, 255);
    sedCount->setValue(30);
    // Not typed into, but the arrows and the wheel move it.
    if (auto* text = sedCount->findChild<QLineEdit*>())
        text->setReadOnly(true);
    sedCount->setAccessibleDescription(QStringLiteral("sedCount"));
    Label3->setBuddy(sedCount);

    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setGeometry(scaledRect(this, 400, 29, 111, 27));
    btnStart->setDefault(true);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(scaledRect(this, 12, 62, 300, 20));
    memShowTracert = new QPlainTextEdit(this);
    memShowTracert->setObjectName(QStringLiteral("memShowTracert"));
    memShowTracert->setGeometry(scaledRect(this, 12, 84, 499, 310));
    memShowTracert->setReadOnly(true);
    memShowTracert->setLineWrapMode(QPlainTextEdit::NoWrap);
    memShowTracert->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memShowTracert->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    memShowTracert->setFont(mono);
    memShowTracert->setAccessibleName(QStringLiteral("Tracert log"));
    memShowTracert->setAccessibleDescription(QStringLiteral("memShowTracert"));
    Label2->setBuddy(memShowTracert);

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaledRect(this, 391, 404, 120, 27));
    sButton1->setAutoDefault(false);

    setNameResolver(nullptr);

    connect(btnStart, &QPushButton::clicked, this, guarded([this] { btnStartClick(); }));
    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    FormCreate();
}

TFormTracert::~TFormTracert()
{
    // At exit a trace still going is abandoned before its next probe.
    m_abandon->store(true);
    waitForTraces(TraceEngine::ProbeTimeoutMs + 3000);
}

void TFormTracert::FormCreate()
{
    if (isRussian())
        RussianLang_FormTracert();
    else
        EnglishLang_FormTracert();
}

void TFormTracert::applyLanguage(bool russian)
{
    applyCaptions(this, russian);
    m_closeText = toolCloseText(russian);
    m_waitText = toolWaitText(russian);
    sButton1->setText(m_closeText);
}

void TFormTracert::EnglishLang_FormTracert() { applyLanguage(false); }
void TFormTracert::RussianLang_FormTracert() { applyLanguage(true); }

void TFormTracert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
}

bool TFormTracert::traceInProgress() const { return !m_waitText.isEmpty() && sButton1->text() == m_waitText; }

void TFormTracert::setPartsFactory(std::function<Parts()> factory) { m_parts = std::move(factory); }

void TFormTracert::setNameResolver(std::shared_ptr<INameResolver> resolver)
{
    m_parts = [resolver = std::move(resolver)] {
        return Parts{std::make_shared<IcmpEngine>(), resolver, defaultClock()};
    };
}

bool TFormTracert::waitForTraces(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_tracesLeft->load() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void TFormTracert::appendPiece(const QString& piece)
{
    QString text = piece;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor = memShowTracert->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    memShowTracert->setTextCursor(cursor);
    memShowTracert->verticalScrollBar()->setValue(memShowTracert->verticalScrollBar()->maximum());
}

void TFormTracert::btnStartClick()
{
    if (!btnStart->isEnabled())
        return;
    appendPiece(QStringLiteral("\r\n"));
    sButton1->setText(m_waitText);
    btnStart->setEnabled(false);
    // The engine drops a leading "http://" itself; dropping it here as well
    // would turn "http://http://name" into "name".
    auto* thread = new TTraceThread(m_parts(), edAddr->text(), std::uint8_t(sedCount->value()), ++m_generation, this,
                                    m_abandon, m_tracesLeft);
    thread->start();
}

void TFormTracert::traceEnded(std::uint64_t generation, TraceEngine::Outcome outcome)
{
    // A trace left running when the window closed must not reset the buttons
    // of a newer one.
    if (generation != m_generation || !traceInProgress())
        return;
    sButton1->setText(m_closeText);
    btnStart->setEnabled(true);
    if (outcome == TraceEngine::Outcome::ResolveFailed || outcome == TraceEngine::Outcome::SendFailed)
        appendPiece(QStringLiteral("\r\n"));
}

void TFormTracert::sButton1Click() { done(QDialog::Rejected); }

// Every way of closing ends here. A trace in progress runs on; its output goes
// to the emptied log.
void TFormTracert::done(int result)
{
    if (traceInProgress()) {
        sButton1->setText(m_closeText);
        btnStart->setEnabled(true);
    }
    QDialog::done(result);
    emit mainWindowRequested();
    edAddr->clear();
    memShowTracert->clear();
}

} // namespace zelmora
