#include "tools/ui/PingWindow.h"

#include "base/ProgramState.h"
#include "base/UiPost.h"
#include "platform/IcmpEngine.h"
#include "platform/ShellOpener.h"
#include "tools/HostText.h"
#include "tools/PingEngine.h"
#include "tools/ToolCaptions.h"
#include "tools/ui/PingWorker.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>
#include <QUrl>

namespace zelmora {

namespace {

// The count field: digits only; an empty text counts as 1 and a value outside
// 1..12 is brought into range when the field is left.
class PingCountBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int&) const override
    {
        for (QChar c : text)
            if (!c.isDigit())
                return QValidator::Invalid;
        return text.size() <= 4 ? QValidator::Intermediate : QValidator::Invalid;
    }
    void fixup(QString& text) const override { text = QString::number(pingCountFromText(text)); }
    int valueFromText(const QString& text) const override { return pingCountFromText(text); }
    void focusOutEvent(QFocusEvent* event) override
    {
        setValue(pingCountFromText(lineEdit()->text()));
        QSpinBox::focusOutEvent(event);
    }
};

} // namespace

QString TFormPing::initialHost()
{
    const QString host = homePageUrl().host();
    return host.isEmpty() ? QStringLiteral("zelmora.example.org") : host;
}

TFormPing::TFormPing(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPing"));
    setWindowTitle(QStringLiteral("PING"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(scaledSize(this, 435, 350));
    applySkin(this);
    registerCaptions(objectName(), pingCaptions());

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scaledRect(this, 12, 8, 260, 20));
    edtHost = new QLineEdit(initialHost(), this);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtHost->setGeometry(scaledRect(this, 12, 30, 270, 24));
    edtHost->setAccessibleDescription(QStringLiteral("edtHost"));
    sLabel1->setBuddy(edtHost);

    sLabel2 = new QLabel(this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    sLabel2->setGeometry(scaledRect(this, 296, 8, 127, 20));
    spnPing = new PingCountBox(this);
    spnPing->setObjectName(QStringLiteral("spnPing"));
    spnPing->setGeometry(scaledRect(this, 296, 30, 60, 24));
    spnPing->setRange(1, 12);
    spnPing->setValue(4);
    spnPing->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spnPing->setAccessibleDescription(QStringLiteral("spnPing"));
    sLabel2->setBuddy(spnPing);

    btnPing = new QPushButton(this);
    btnPing->setObjectName(QStringLiteral("btnPing"));
    btnPing->setGeometry(scaledRect(this, 12, 62, 120, 27));
    btnPing->setDefault(true);

    lstReplies = new QListWidget(this);
    lstReplies->setObjectName(QStringLiteral("lstReplies"));
    lstReplies->setGeometry(scaledRect(this, 12, 96, 411, 208));
    lstReplies->setAccessibleName(QStringLiteral("Ping replies"));
    lstReplies->setAccessibleDescription(QStringLiteral("lstReplies"));

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaledRect(this, 303, 314, 120, 27));
    sButton1->setAutoDefault(false);

    // The name resolver comes from the start-up wiring (setNameResolver).
    ICMP = std::make_shared<PingEngine>(std::make_shared<IcmpEngine>(), nullptr);

    connect(btnPing, &QPushButton::clicked, this, guarded([this] { btnPingClick(); }));
    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    FormCreate();
}

TFormPing::~TFormPing()
{
    // A run still going would post to a window that is gone; stop it first.
    if (m_stop)
        m_stop->store(true);
    waitForRuns(5000);
}

void TFormPing::FormCreate()
{
    if (isRussian())
        RussianLang_FormPing();
    else
        EnglishLang_FormPing();
}

void TFormPing::applyLanguage(bool russian)
{
    const bool running = runInProgress();
    applyCaptions(this, russian);
    m_closeText = toolCloseText(russian);
    m_waitText = toolWaitText(russian);
    sButton1->setText(running ? m_waitText : m_closeText);
}

void TFormPing::EnglishLang_FormPing() { applyLanguage(false); }
void TFormPing::RussianLang_FormPing() { applyLanguage(true); }

void TFormPing::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
    FormShow();
}

void TFormPing::FormShow()
{
    if (!runInProgress())
        sButton1->setText(m_closeText);
}

bool TFormPing::runInProgress() const { return !m_waitText.isEmpty() && sButton1->text() == m_waitText; }

void TFormPing::setEngine(std::shared_ptr<PingEngine> engine) { ICMP = std::move(engine); }

void TFormPing::setNameResolver(std::shared_ptr<INameResolver> resolver)
{
    ICMP = std::make_shared<PingEngine>(std::make_shared<IcmpEngine>(), std::move(resolver));
}

bool TFormPing::waitForRuns(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_runsLeft->load() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void TFormPing::btnPingClick()
{
    if (!btnPing->isEnabled())
        return;
    btnPing->setEnabled(false);
    sButton1->setText(m_waitText);
    const int count = pingCountFromText(spnPing->text());
    spnPing->setValue(count);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    auto* thread = new PingThread(ICMP, edtHost->text(), count, m_stop, ++m_generation, this, m_runsLeft);
    thread->startRun();
}

void TFormPing::PingStart(PingEngine& engine, const QString& host, int count, std::shared_ptr<std::atomic<bool>> stop,
                          TFormPing* window)
{
    engine.run(host, count, *stop, [window, stop](const QString& line) {
        // Lines of a run stopped by Close are dropped even if already on
        // their way, so the emptied list stays empty.
        UiPost::post(window, [window, stop, line] {
            if (!stop->load())
                window->ICMPReply(line);
        });
    });
}

void TFormPing::ICMPReply(const QString& line)
{
    lstReplies->addItem(line);
    lstReplies->scrollToBottom();
}

void TFormPing::runEnded(std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    btnPing->setEnabled(true);
    sButton1->setText(m_closeText);
}

void TFormPing::sButton1Click() { done(QDialog::Rejected); }

// Every way of closing (the Close button, the system close command, Escape)
// ends here.
void TFormPing::done(int result)
{
    if (runInProgress()) {
        if (m_stop)
            m_stop->store(true);
        btnPing->setEnabled(true);
        sButton1->setText(m_closeText);
    }
    QDialog::done(result);
    emit mainWindowRequested();
    lstReplies->clear();
}

} // namespace zelmora
