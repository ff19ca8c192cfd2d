#include "batch/ui/BatchLogWindow.h"

#include "base/ControlText.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/BatchCaptions.h"
#include "batch/RunProgressText.h"
#include "batch/ui/BatchWorker.h"
#include "records/SafeFile.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"
#include "widgets/Skin.h"
#include "widgets/WindowSize.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace zelmora {
namespace {

// The panel's column, right of the log and Close.
constexpr int kPanelX = TFormPackCom::LogPartWidth + 8;
constexpr int kPanelW = TFormPackCom::PanelWidth - 16;

QLabel* label(QWidget* parent, const char* name, int y, int h = 17)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(scaledRect(parent, kPanelX, y, kPanelW, h));
    return l;
}

void describe(QWidget* w, const char* accessibleName)
{
    w->setAccessibleName(QString::fromLatin1(accessibleName));
    w->setAccessibleDescription(w->objectName());
}

// A line of the log stays one line on screen and in a saved log whatever an
// agent put in its name: a CR or a paragraph mark there would otherwise start
// a line of the agent's choosing, one that reads as the console's own. So
// control characters are shown as the text log of zelmora-batch shows them,
// and the separators the log's document breaks a line at as \uHHHH.
QString shownLine(const LogLine& line)
{
    const QString text = visibleControls(line.text());
    const auto breaks = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
    };
    if (std::none_of(text.begin(), text.end(), breaks))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (breaks(c))
            shown += QLatin1String("\\u") + QString::number(c.unicode(), 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace

TFormPackCom::TFormPackCom(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPackCom"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    applySkin(this);
    m_designSize = scaledSize(this, LogPartWidth + PanelWidth, 375);
    setMinimumSize(m_designSize);
    resize(m_designSize);

    sMemo1 = new QPlainTextEdit(this);
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    sMemo1->setGeometry(scaledRect(this, 8, 8, 321, 329));
    sMemo1->setReadOnly(true);
    sMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette white = sMemo1->palette();
    white.setColor(QPalette::Base, Qt::white);
    sMemo1->setPalette(white);
    sMemo1->setAccessibleName(QStringLiteral("Package work log"));
    sMemo1->setAccessibleDescription(QStringLiteral("sMemo1"));

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaledRect(this, 232, 344, 97, 25));

    buildPanel();

    m_flush = new QTimer(this);
    m_flush->setSingleShot(true);
    m_flush->setInterval(FlushIntervalMs);
    connect(m_flush, &QTimer::timeout, this, guarded([this] { flushLines(); }));

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sButton2, &QPushButton::clicked, this, guarded([this] { sButton2Click(); }));
    connect(sButton3, &QPushButton::clicked, this, guarded([this] { sButton3Click(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { showElapsed(); }));
    registerCaptions(objectName(), formPackComCaptions());
    FormCreate();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        m_designPlaces.append({w, w->geometry()});
    restoreWindowSize(this, QStringLiteral("BatchLogSize"));
}

void TFormPackCom::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int dx = std::max(0, width() - m_designSize.width());
    const int dy = std::max(0, height() - m_designSize.height());
    for (const auto& [w, place] : m_designPlaces) {
        if (w == sMemo1)
            w->setGeometry(place.adjusted(0, 0, dx, dy));
        else if (w == sButton1 || w == sButton3)
            w->setGeometry(place.translated(dx, dy));
        else
            w->setGeometry(place.translated(dx, 0));
    }
}

void TFormPackCom::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    keepWindowSize(this, QStringLiteral("BatchLogSize"));
}

TFormPackCom::~TFormPackCom() { PackThread::stopRunningAndWait(); }

void TFormPackCom::buildPanel()
{
    sLabel1 = label(this, "sLabel1", 8);
    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setGeometry(scaledRect(this, kPanelX, 28, kPanelW, 20));
    sProgressBar1->setTextVisible(false);
    sProgressBar1->setRange(0, 1);
    sProgressBar1->setValue(0);
    describe(sProgressBar1, "Computers done of the run");
    sLabel2 = label(this, "sLabel2", 50);
    describe(sLabel2, "Computers done, of all computers of the run");
    sLabel1->setBuddy(sProgressBar1);

    sLabel3 = label(this, "sLabel3", 80);
    sLabel4 = label(this, "sLabel4", 100);
    describe(sLabel4, "Time the run has taken");

    sButton2 = new QPushButton(this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(scaledRect(this, kPanelX, 128, 120, 25));
    sButton2->setAutoDefault(false);
    sButton2->setEnabled(false);
    describe(sButton2, "Stop the run after the computers under way");

    sLabel5 = label(this, "sLabel5", 166);
    sLabel6 = label(this, "sLabel6", 186, 100);
    sLabel6->setWordWrap(true);
    sLabel6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    describe(sLabel6, "Computers with and without an error");

    sButton3 = new QPushButton(this);
    sButton3->setObjectName(QStringLiteral("sButton3"));
    sButton3->setGeometry(scaledRect(this, kPanelX, 344, 140, 25));
    sButton3->setAutoDefault(false);
    describe(sButton3, "Save the log to a file");

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
}

void TFormPackCom::FormCreate()
{
    if (isRussian())
        RussianLang_FormPackCom();
    else
        EnglishLang_FormPackCom();
}

bool TFormPackCom::russian() const { return isRussian(); }

void TFormPackCom::sButton1Click()
{
    sMemo1->clear();
    m_pending.clear();
    m_said.clear();
    m_flush->stop();
    m_lineCount = 0;
    reject();
}

void TFormPackCom::EnglishLang_FormPackCom()
{
    applyCaptions(this, false);
    sayAgain();
    showProgress();
    showElapsed();
    showSummary();
}

void TFormPackCom::RussianLang_FormPackCom()
{
    applyCaptions(this, true);
    sayAgain();
    showProgress();
    showElapsed();
    showSummary();
}

void TFormPackCom::appendLine(const LogLine& line)
{
    m_pending.append(line);
    if (!m_flush->isActive())
        m_flush->start();
}

void TFormPackCom::flushLines()
{
    m_flush->stop();
    if (m_pending.isEmpty())
        return;
    QScrollBar* bar = sMemo1->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(sMemo1->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // After the lines there are a new block; the log that holds one empty
    // line (a run going on after Close emptied the log can write one first)
    // gets one too, or the first line would fill it and the empty line would
    // be lost. insertText makes a block of every line.
    if (m_lineCount > 0)
        cursor.insertBlock();
    // Each line is put into words now and fills one block, the one after
    // the last; all go in as one text.
    const QTextDocument* doc = sMemo1->document();
    QStringList said;
    said.reserve(m_pending.size());
    const int first = doc->blockCount() - 1;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        said << shownLine(m_pending[i]);
        if (m_pending[i].followsLanguage())
            m_said.append({first + static_cast<int>(i), 1, m_pending[i]});
    }
    cursor.insertText(said.join(QLatin1Char('\n')));
    cursor.endEditBlock();
    m_lineCount += static_cast<int>(m_pending.size());
    m_pending.clear();
    // As appending a line does: a log shown at its end stays at its end.
    if (atEnd)
        bar->setValue(bar->maximum());
}

QStringList TFormPackCom::lines() const
{
    QStringList out;
    if (m_lineCount > 0) {
        for (QTextBlock b = sMemo1->document()->begin(); b.isValid(); b = b.next())
            out << b.text();
    }
    for (const LogLine& line : m_pending)
        out << shownLine(line);
    return out;
}

void TFormPackCom::sayAgain()
{
    // Lines still waiting are put into words when they go in; those in the
    // log that hold a message are replaced, each in its own block, so the
    // log keeps its length and the place the user scrolled to.
    if (m_said.isEmpty())
        return;
    QScrollBar* vertical = sMemo1->verticalScrollBar();
    QScrollBar* horizontal = sMemo1->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    QTextDocument* doc = sMemo1->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int shift = 0; // blocks the lines replaced so far have gained
    for (SaidLine& said : m_said) {
        said.firstBlock += shift;
        const QTextBlock first = doc->findBlockByNumber(said.firstBlock);
        const QTextBlock last = doc->findBlockByNumber(said.firstBlock + said.blocks - 1);
        if (!first.isValid() || !last.isValid())
            continue;
        cursor.setPosition(first.position());
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        const int before = doc->blockCount();
        cursor.insertText(shownLine(said.line));
        const int gained = doc->blockCount() - before;
        said.blocks += gained;
        shift += gained;
    }
    cursor.endEditBlock();
    vertical->setValue(top);
    horizontal->setValue(left);
}

QByteArray TFormPackCom::logText() const
{
    QByteArray out;
    // Saved as shown, which is as zelmora-batch prints it: agent text with
    // its control characters escaped, never acting on whoever reads the file.
    for (const QString& line : lines()) {
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

// ---- progress

void TFormPackCom::runStarted(int total)
{
    m_running = true;
    m_stopping = false;
    m_ended = false;
    m_total = total;
    m_done = m_ok = m_failed = 0;
    m_elapsedMs = 0;
    m_clock.start();
    m_startedAt = QDateTime::currentDateTime();
    Timer1->start();
    sButton2->setEnabled(true);
    showProgress();
    showElapsed();
    showSummary();
}

void TFormPackCom::computerEnded(int done, int total, bool failed)
{
    m_done = done;
    m_total = total;
    ++(failed ? m_failed : m_ok);
    showProgress();
}

void TFormPackCom::runEnded()
{
    flushLines(); // the run's last lines shown with its summary
    if (m_running)
        m_elapsedMs = m_clock.elapsed();
    m_running = false;
    m_stopping = false;
    m_ended = true;
    Timer1->stop();
    sButton2->setEnabled(false);
    showProgress();
    showElapsed();
    showSummary();
}

void TFormPackCom::showProgress()
{
    // An empty run is complete when it ends; a bar of 0 to 0 would show busy.
    sProgressBar1->setRange(0, qMax(m_total, 1));
    sProgressBar1->setValue(m_total == 0 ? (m_ended ? 1 : 0) : m_done);
    sLabel2->setText(progressText(m_done, m_total, russian()));
}

void TFormPackCom::showElapsed() { sLabel4->setText(elapsedText(m_running ? m_clock.elapsed() : m_elapsedMs)); }

void TFormPackCom::showSummary()
{
    if (m_stopping)
        sLabel6->setText(extraMessage(ExtraMsg::RunStopping, russian()));
    else if (m_ended)
        sLabel6->setText(summaryText(m_ok, m_failed, m_total - m_done, russian()));
    else
        sLabel6->clear();
}

// ---- Stop and Save log

void TFormPackCom::sButton2Click()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    PackThread::finishCurrentRun();
    sButton2->setEnabled(false);
    showSummary();
}

void TFormPackCom::sButton3Click()
{
    const QDateTime when = m_startedAt.isValid() ? m_startedAt : QDateTime::currentDateTime();
    const QString path =
        PackFileDialog::getSaveFileName(this, QDir::homePath(), logFileName(when), QStringLiteral("*.log"));
    if (path.isEmpty())
        return;
    if (SafeFile::exists(path) && ShowMessage(path + QStringLiteral("\r\r") + MessageTable::text(Msg::FileExists),
                                              MsgKind::Confirmation, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        SafeFile::write(path, logText());
    } catch (const Error& e) {
        ShowMessage(path + QStringLiteral("\r\r") + e.text(), MsgKind::Error, MsgButtons::Ok, this);
    }
}

} // namespace zelmora
