#include "fleet/ui/FleetWindow.h"

#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "base/UiPost.h"
#include "batch/BatchCommand.h"
#include "batch/SelectionFile.h"
#include "fleet/FleetCaptions.h"
#include "fleet/FleetCsv.h"
#include "fleet/ui/ClassBar.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/ui/FleetWorker.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"
#include "widgets/Skin.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace zelmora {
namespace {

constexpr int kDrainMs = 100;
constexpr int kAutoMaxSeconds = 86400;

QPushButton* button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFormFleet::TFormFleet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormFleet"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(true);
    applySkin(this);
    buildControls();
    connectHandlers();
    registerCaptions(objectName(), formFleetCaptions());
    resize(scaledSize(this, 1000, 560));
    FormCreate();
}

TFormFleet::~TFormFleet()
{
    if (m_sweep)
        m_sweep->requestStop();
    waitForSweep(30000);
}

void TFormFleet::buildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* summary = new QHBoxLayout;
    sLabelSummary = new QLabel(this);
    sLabelSummary->setObjectName(QStringLiteral("sLabelSummary"));
    sLabelSummary->setTextFormat(Qt::PlainText);
    sLabelSummary->setWordWrap(true);
    sLabelSummary->setMinimumWidth(scaled(this, 220));
    summary->addWidget(sLabelSummary, 1);
    for (int i = 0; i < kDeviceClassCount; ++i) {
        bars[i] = new ClassBar(kDeviceClasses[i].id, this);
        bars[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        summary->addWidget(bars[i], 1);
    }
    top->addLayout(summary);

    auto* filterRow = new QHBoxLayout;
    sLabelFilter = new QLabel(this);
    sLabelFilter->setObjectName(QStringLiteral("sLabelFilter"));
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setClearButtonEnabled(true);
    edFilter->setAccessibleDescription(QStringLiteral("edFilter"));
    sLabelFilter->setBuddy(edFilter);
    chkProblems = new QCheckBox(this);
    chkProblems->setObjectName(QStringLiteral("chkProblems"));
    chkDrifted = new QCheckBox(this);
    chkDrifted->setObjectName(QStringLiteral("chkDrifted"));
    filterRow->addWidget(sLabelFilter);
    filterRow->addWidget(edFilter, 1);
    filterRow->addWidget(chkProblems);
    filterRow->addWidget(chkDrifted);
    top->addLayout(filterRow);

    ListFleet = new QTableView(this);
    ListFleet->setObjectName(QStringLiteral("ListFleet"));
    m_model = new FleetTableModel(ListFleet);
    m_filter = new FleetFilterModel(ListFleet);
    m_filter->setSourceModel(m_model);
    ListFleet->setModel(m_filter);
    ListFleet->setSortingEnabled(true);
    ListFleet->sortByColumn(-1, Qt::AscendingOrder);
    ListFleet->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListFleet->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListFleet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFleet->verticalHeader()->hide();
    ListFleet->verticalHeader()->setDefaultSectionSize(scaled(this, 20));
    ListFleet->horizontalHeader()->setStretchLastSection(true);
    ListFleet->setAccessibleDescription(QStringLiteral("ListFleet"));
    top->addWidget(ListFleet, 1);

    auto* runRow = new QHBoxLayout;
    btnRefresh = button(this, "btnRefresh");
    btnRefresh->setShortcut(QKeySequence::Refresh);
    btnRefreshSelected = button(this, "btnRefreshSelected");
    btnStop = button(this, "btnStop");
    btnStop->setEnabled(false);
    sProgress = new QProgressBar(this);
    sProgress->setObjectName(QStringLiteral("sProgress"));
    sProgress->setAccessibleDescription(QStringLiteral("sProgress"));
    sProgress->setRange(0, 1);
    sProgress->setValue(0);
    sLabelProgress = new QLabel(this);
    sLabelProgress->setObjectName(QStringLiteral("sLabelProgress"));
    sLabelAuto = new QLabel(this);
    sLabelAuto->setObjectName(QStringLiteral("sLabelAuto"));
    spnAuto = new QSpinBox(this);
    spnAuto->setObjectName(QStringLiteral("spnAuto"));
    spnAuto->setRange(0, kAutoMaxSeconds);
    spnAuto->setAccessibleDescription(QStringLiteral("spnAuto"));
    sLabelAuto->setBuddy(spnAuto);
    runRow->addWidget(btnRefresh);
    runRow->addWidget(btnRefreshSelected);
    runRow->addWidget(btnStop);
    runRow->addWidget(sProgress, 1);
    runRow->addWidget(sLabelProgress);
    runRow->addWidget(sLabelAuto);
    runRow->addWidget(spnAuto);
    top->addLayout(runRow);

    auto* wantedRow = new QHBoxLayout;
    btnWanted = button(this, "btnWanted");
    sLabelWanted = new QLabel(this);
    sLabelWanted->setObjectName(QStringLiteral("sLabelWanted"));
    sLabelWanted->setTextFormat(Qt::PlainText);
    btnApply = button(this, "btnApply");
    btnApply->setEnabled(false);
    btnExport = button(this, "btnExport");
    btnClose = button(this, "btnClose");
    wantedRow->addWidget(btnWanted);
    wantedRow->addWidget(sLabelWanted, 1);
    wantedRow->addWidget(btnApply);
    wantedRow->addWidget(btnExport);
    wantedRow->addWidget(btnClose);
    top->addLayout(wantedRow);

    m_drain = new QTimer(this);
    m_drain->setSingleShot(true);
    m_auto = new QTimer(this);
}

void TFormFleet::connectHandlers()
{
    connect(btnRefresh, &QPushButton::clicked, this, guarded([this] { btnRefreshClick(); }));
    connect(btnRefreshSelected, &QPushButton::clicked, this, guarded([this] { btnRefreshSelectedClick(); }));
    connect(btnStop, &QPushButton::clicked, this, guarded([this] { btnStopClick(); }));
    connect(btnWanted, &QPushButton::clicked, this, guarded([this] { btnWantedClick(); }));
    connect(btnApply, &QPushButton::clicked, this, guarded([this] { btnApplyClick(); }));
    connect(btnExport, &QPushButton::clicked, this, guarded([this] { btnExportClick(); }));
    connect(btnClose, &QPushButton::clicked, this, guarded([this] { done(QDialog::Accepted); }));
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& text) { m_filter->setText(text); });
    connect(chkProblems, &QCheckBox::toggled, this, [this](bool on) { m_filter->setOnlyProblems(on); });
    connect(chkDrifted, &QCheckBox::toggled, this, [this](bool on) { m_filter->setOnlyDrifted(on); });
    for (ClassBar* bar : bars) {
        connect(bar, &ClassBar::segmentClicked, this, [this](DeviceClass c, FleetFilterModel::Segment s) {
            // A second click on the same segment shows every row again.
            const auto wanted = std::make_pair(c, s);
            m_filter->setSegment(m_filter->segment() == wanted ? std::nullopt : std::optional(wanted));
        });
    }
    connect(m_drain, &QTimer::timeout, this, guarded([this] { drainFeed(); }));
    connect(m_auto, &QTimer::timeout, this, guarded([this] {
                if (!sweepRunning())
                    btnRefreshClick();
            }));
    connect(spnAuto, &QSpinBox::valueChanged, this, [this](int seconds) { autoRefreshChanged(seconds); });
}

void TFormFleet::FormCreate()
{
    if (isRussian())
        RussianLang_FormFleet();
    else
        EnglishLang_FormFleet();
}

void TFormFleet::EnglishLang_FormFleet() { applyLanguage(false); }
void TFormFleet::RussianLang_FormFleet() { applyLanguage(true); }

void TFormFleet::applyLanguage(bool russian)
{
    m_russian = russian;
    applyCaptions(this, russian);
    m_model->setRussian(russian);
    for (ClassBar* bar : bars)
        bar->setRussian(russian);
    ListFleet->setAccessibleName(fleetText(FleetText::Summary, russian).arg(m_model->rowCount()));
    // The bar is named even before the first sweep, and what the label says
    // after one follows the language too.
    const QString progress = fleetText(FleetText::Progress, russian).arg(sProgress->value()).arg(m_sweepRows.size());
    if (!sLabelProgress->text().isEmpty())
        sLabelProgress->setText(progress);
    sProgress->setAccessibleName(progress);
    fitColumns();
    sLabelWanted->setText(m_wantedName.isEmpty() ? fleetText(FleetText::NoWanted, russian)
                                                 : fleetText(FleetText::Wanted, russian).arg(m_wantedName));
    updateSummary();
}

// Each column as wide as its caption or the longest text it can hold in
// this language, whatever the rows: no state or class word is cut short.
void TFormFleet::fitColumns()
{
    const QFontMetrics fm = ListFleet->fontMetrics();
    const int pad = scaled(this, 16);
    const int icon = scaled(this, 22);
    QStringList states;
    for (const FleetStateInfo& s : kFleetStates)
        states << fleetStateText(s.id, m_russian);
    const QStringList classWords = m_russian ? QStringList{QStringLiteral("включено"), QStringLiteral("заблокировано")}
                                             : QStringList{QStringLiteral("enabled"), QStringLiteral("blocked")};
    const int minimum[] = {120, 50, 130, 0, 0, 0, 0, 0, 110, 110, 130, 130};
    static_assert(std::size(minimum) == FleetTableModel::Columns);
    for (int c = 0; c < FleetTableModel::Columns; ++c) {
        int w =
            std::max(scaled(this, minimum[c]),
                     fm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + pad);
        const QStringList& longest = c == FleetTableModel::State ? states
                                     : c >= FleetTableModel::FirstClass && c < FleetTableModel::DriftColumn
                                         ? classWords
                                         : QStringList{};
        for (const QString& t : longest)
            w = std::max(w, fm.horizontalAdvance(t) + pad + (c == FleetTableModel::State ? icon : 0));
        // Long names that differ only at their end (ws-...-017.branch.example.org)
        // must not be cut to the same text: the column takes the longest of
        // the list (a name holds at most 50 characters).
        if (c == FleetTableModel::Who) {
            int widest = 0;
            for (int r = 0; r < m_model->rowCount(); ++r) {
                const PackRow& who = m_model->row(r).computer;
                widest = std::max(widest, fm.horizontalAdvance(who.address.isEmpty() ? who.name : who.address));
            }
            w = std::max(w, widest + pad);
        }
        ListFleet->setColumnWidth(c, w);
    }
}

void TFormFleet::FormShow()
{
    loadList();
    int seconds = 0;
    try {
        ISettingsStore& store = settingsStore();
        if (store.contains(QStringLiteral("FleetRefreshSeconds")))
            seconds = std::clamp<int>(store.readInteger(QStringLiteral("FleetRefreshSeconds")), 0, kAutoMaxSeconds);
    } catch (const Error&) {
        // An unreadable value leaves the timer off, its default.
    }
    spnAuto->setValue(seconds);
    autoRefreshChanged(seconds);
}

void TFormFleet::loadList()
{
    if (sweepRunning())
        return;
    QList<FleetRow> rows;
    const ComputerFile file(ListFilePath());
    if (file.exists()) {
        QList<ComputerRecord> records;
        try {
            records = file.readAll();
        } catch (const Error& e) {
            ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
        }
        rows.reserve(records.size());
        for (const ComputerRecord& r : records)
            rows.append(FleetRow{
                PackRow{true, r.IpAddress, r.ComputerName, r.PortText, passwordOf(r)}, r.Comment, std::nullopt, {}});
    }
    m_model->setRows(std::move(rows));
    fitColumns();
    ListFleet->setAccessibleName(fleetText(FleetText::Summary, m_russian).arg(m_model->rowCount()));
    updateSummary();
}

void TFormFleet::autoRefreshChanged(int seconds)
{
    if (seconds > 0)
        m_auto->start(seconds * 1000);
    else
        m_auto->stop();
}

bool TFormFleet::sweepRunning() const { return m_feed && !m_feed->finished.load(); }

bool TFormFleet::waitForSweep(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (sweepRunning() && timer.elapsed() < timeoutMs)
        QThread::msleep(10);
    return !sweepRunning();
}

void TFormFleet::btnRefreshClick()
{
    QList<int> all;
    for (int i = 0; i < m_model->rowCount(); ++i)
        all << i;
    startSweep(all);
}

void TFormFleet::btnRefreshSelectedClick()
{
    std::set<int> chosen;
    for (const QModelIndex& i : ListFleet->selectionModel()->selectedRows())
        chosen.insert(m_filter->mapToSource(i).row());
    startSweep(QList<int>(chosen.begin(), chosen.end()));
}

void TFormFleet::startSweep(const QList<int>& rows)
{
    if (sweepRunning() || rows.isEmpty() || !m_factory)
        return;
    QList<PackRow> computers;
    computers.reserve(rows.size());
    for (int r : rows)
        computers << m_model->row(r).computer;
    if (!m_clock)
        m_clock = defaultClock();
    if (!m_sleeper)
        m_sleeper = defaultSleeper();
    // The sweep keeps what it was handed alive for as long as it runs.
    auto clock = m_clock;
    auto sleeper = m_sleeper;
    m_sweep = std::shared_ptr<FleetSweep>(new FleetSweep(m_factory, *sleeper, *clock),
                                          [clock, sleeper](FleetSweep* s) { delete s; });
    m_sweep->setParallel(BatchParallel());
    m_feed = std::make_shared<FleetFeed>();
    m_sweepRows = rows;
    sProgress->setRange(0, static_cast<int>(rows.size()));
    sProgress->setValue(0);
    sLabelProgress->setText(fleetText(FleetText::Checking, m_russian));
    sProgress->setAccessibleName(sLabelProgress->text());
    btnStop->setEnabled(true);
    btnRefresh->setEnabled(false);
    btnRefreshSelected->setEnabled(false);
    // The worker wakes the window through the UI thread's queue; a wake for
    // a window that is gone, or for a sweep that is over, does nothing.
    m_feed->wake = [this, feed = std::weak_ptr<FleetFeed>(m_feed)] {
        UiPost::post(this, [this, feed] {
            if (feed.lock() == m_feed)
                drainSoon();
        });
    };
    m_lastDrain.start();
    auto* worker = new FleetWorker(m_sweep, computers, m_feed);
    worker->start(QThread::LowPriority);
}

void TFormFleet::drainSoon()
{
    if (m_drain->isActive())
        return;
    // The first news at once, then at most one drain per interval.
    const qint64 since = m_lastDrain.isValid() ? m_lastDrain.elapsed() : kDrainMs;
    if (m_drained && since < kDrainMs)
        m_drain->start(static_cast<int>(kDrainMs - since));
    else
        drainFeed();
}

void TFormFleet::drainFeed()
{
    if (!m_feed)
        return;
    const bool finished = m_feed->finished.load();
    std::vector<std::pair<int, FleetStatus>> found = m_feed->take();
    m_lastDrain.start();
    m_drained = m_drained || !found.empty();
    for (auto& [index, status] : found)
        index = m_sweepRows.value(index, -1);
    if (!found.empty()) {
        m_model->applyStatuses(found);
        updateSummary();
    }
    const int done = m_feed->done.load();
    sProgress->setValue(done);
    sLabelProgress->setText(fleetText(FleetText::Progress, m_russian).arg(done).arg(m_sweepRows.size()));
    sProgress->setAccessibleName(sLabelProgress->text());
    if (!finished)
        return;
    m_drain->stop();
    m_drained = false;
    m_feed.reset();
    m_sweep.reset();
    btnStop->setEnabled(false);
    btnRefresh->setEnabled(true);
    btnRefreshSelected->setEnabled(true);
}

void TFormFleet::btnStopClick()
{
    if (m_sweep)
        m_sweep->requestStop();
    btnStop->setEnabled(false);
}

void TFormFleet::updateSummary()
{
    const auto states = m_model->stateCounts();
    QStringList parts{fleetText(FleetText::Summary, m_russian).arg(m_model->rowCount())};
    for (const FleetStateInfo& s : kFleetStates)
        parts << fleetStateText(s.id, m_russian) + QStringLiteral(": ") +
                     QString::number(states[fleetStateIndex(s.id)]);
    sLabelSummary->setText(parts.join(QLatin1Char('\n')));
    sLabelSummary->setAccessibleName(parts.join(QStringLiteral(", ")));
    const auto classes = m_model->classCounts();
    for (int i = 0; i < kDeviceClassCount; ++i)
        bars[i]->setCounts(classes[i].enabled, classes[i].blocked, classes[i].drifted);
    bool anyDrifted = false;
    for (const auto& c : classes)
        anyDrifted = anyDrifted || c.drifted > 0;
    btnApply->setEnabled(anyDrifted && !m_wantedName.isEmpty());
}

bool TFormFleet::setWantedFile(const QString& path)
{
    QString why;
    std::optional<LoadedSelection> loaded;
    try {
        const QByteArray bytes = SafeFile::readAll(path, SelectionFile::MaxBytes);
        why = BatchCommand::damage(bytes);
        if (why.isEmpty())
            loaded = SelectionFile::decode(bytes);
    } catch (const Error& e) {
        why = e.text();
    }
    if (loaded && !WantedState::fromOptions(loaded->options.value_or(PackOptions{})).wantsAnything())
        why = extraMessage(ExtraMsg::WantsNothing);
    if (!loaded || !why.isEmpty()) {
        ShowMessage(path + QStringLiteral("\r\r") + why, MsgKind::Warning, MsgButtons::Ok, this);
        return false;
    }
    m_wantedOptions = loaded->options.value_or(PackOptions{});
    m_wantedName = QFileInfo(path).completeBaseName();
    m_model->setWanted(WantedState::fromOptions(m_wantedOptions));
    sLabelWanted->setText(fleetText(FleetText::Wanted, m_russian).arg(m_wantedName));
    updateSummary();
    return true;
}

void TFormFleet::btnWantedClick()
{
    const QString path =
        PackFileDialog::getOpenFileName(this, DataDir() + QStringLiteral("/FILES/"), QStringLiteral("*.pac"));
    if (!path.isEmpty())
        setWantedFile(path);
}

void TFormFleet::btnApplyClick()
{
    QList<PackRow> drifted;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (!m_model->row(i).drift.isEmpty())
            drifted << m_model->row(i).computer;
    }
    if (drifted.isEmpty()) {
        ShowMessage(fleetText(FleetText::NothingDrifted, m_russian), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    if (m_applyRun)
        m_applyRun(drifted, m_wantedOptions);
}

void TFormFleet::btnExportClick()
{
    const QString path = PackFileDialog::getSaveFileName(this, QDir::homePath(), QStringLiteral("fleet-status.csv"),
                                                         QStringLiteral("*.csv"));
    if (path.isEmpty())
        return;
    if (SafeFile::exists(path) && ShowMessage(path + QStringLiteral("\r\r") + MessageTable::text(Msg::FileExists),
                                              MsgKind::Confirmation, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        SafeFile::write(path, FleetCsv::document(m_model->rows()));
    } catch (const Error& e) {
        ShowMessage(path + QStringLiteral("\r\r") + e.text(), MsgKind::Error, MsgButtons::Ok, this);
    }
}

void TFormFleet::done(int result)
{
    m_auto->stop();
    if (m_sweep)
        m_sweep->requestStop();
    QDialog::done(result);
    emit mainWindowRequested();
}

} // namespace zelmora
