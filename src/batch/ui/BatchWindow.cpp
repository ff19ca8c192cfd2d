#include "batch/ui/BatchWindow.h"

#include "agent/ConnectionOwner.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/NextStep.h"
#include "base/ProgramState.h"
#include "batch/BatchCaptions.h"
#include "batch/MacroName.h"
#include "batch/SelectionFile.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/BatchWorker.h"
#include "batch/ui/MacroPrompt.h"
#include "batch/ui/PackListModel.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"
#include "widgets/CaptionApply.h"
#include "widgets/ColumnWidth.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/RowListKeys.h"
#include "widgets/Skin.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>

namespace zelmora {
namespace {

const QString kFilter = QStringLiteral("*.pac");
const QString kSaveFileName = QStringLiteral("vantorpack1.pac");

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(scaledRect(parent, x, y, w, 25));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFormPack::TFormPack(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPack"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaledSize(this, 748, 317));
    // The form's 8-point text: the Russian captions need every pixel of the
    // fixed layout.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    buildControls();
    connectHandlers();
    registerCaptions(objectName(), formPackCaptions());
    FormCreate();
}

TFormPack::~TFormPack() = default;

void TFormPack::buildControls()
{
    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1->setGeometry(scaledRect(this, 8, 0, 417, 275));

    ListPack = new QTableView(sGroupBox1);
    m_list = new PackListModel(ListPack);
    ListPack->setModel(m_list);
    ListPack->setObjectName(QStringLiteral("ListPack"));
    ListPack->setGeometry(scaledRect(this, 8, 24, 401, 241));
    ListPack->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListPack->setSelectionMode(QAbstractItemView::SingleSelection);
    ListPack->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListPack->setShowGrid(true);
    ListPack->setWordWrap(false);
    useRowListKeys(ListPack, 0);
    ListPack->verticalHeader()->hide();
    ListPack->verticalHeader()->setDefaultSectionSize(scaled(this, 20));
    ListPack->horizontalHeader()->setHighlightSections(false);
    ListPack->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The design's widths, the address column grown (as the main list's) to
    // the widest dotted address beside its check box. The last column takes
    // what the list has left beside its scroll bar, and where the columns
    // need more than the list is wide it scrolls sideways.
    const int widths[] = {100, 140, 60, 100};
    for (int c = 0; c < 4; ++c)
        ListPack->setColumnWidth(c, scaled(this, widths[c]));
    ListPack->setColumnWidth(0, std::max(ListPack->columnWidth(0),
                                         cellWidthFor(ListPack, QStringLiteral("255.255.255.255"), QIcon(), true)));
    ListPack->horizontalHeader()->setStretchLastSection(true);
    ListPack->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListPack->setAccessibleName(QStringLiteral("Computers of the batch"));
    ListPack->setAccessibleDescription(QStringLiteral("ListPack"));

    struct Group {
        QGroupBox*& box;
        const char* name;
        int x, y;
    };
    Group groups[] = {{sGroupBox2, "sGroupBox2", 432, 0},
                      {sGroupBox3, "sGroupBox3", 432, 88},
                      {sGroupBox4, "sGroupBox4", 432, 176},
                      {sGroupBox5, "sGroupBox5", 592, 0},
                      {sGroupBox6, "sGroupBox6", 592, 88}};
    QCheckBox** boxes[] = {&sCheckBox1, &sCheckBox2, &sCheckBox3, &sCheckBox4, &sCheckBox5};
    QRadioButton** radios[] = {&sRadioButton1, &sRadioButton2, &sRadioButton3, &sRadioButton4, &sRadioButton5,
                               &sRadioButton6, &sRadioButton7, &sRadioButton8, &sRadioButton9, &sRadioButton10};
    for (int i = 0; i < 5; ++i) {
        Group& g = groups[i];
        g.box = new QGroupBox(this);
        g.box->setObjectName(QString::fromLatin1(g.name));
        g.box->setGeometry(scaledRect(this, g.x, g.y, 145, 89));
        *boxes[i] = new QCheckBox(g.box);
        (*boxes[i])->setObjectName(QStringLiteral("sCheckBox%1").arg(i + 1));
        (*boxes[i])->setGeometry(scaledRect(this, 4, 8, 139, 20));
        for (int k = 0; k < 2; ++k) {
            QRadioButton*& r = *radios[2 * i + k];
            r = new QRadioButton(g.box);
            r->setObjectName(QStringLiteral("sRadioButton%1").arg(2 * i + k + 1));
            r->setGeometry(scaledRect(this, 20, 34 + 24 * k, 123, 20));
            r->setEnabled(false);
        }
        (*radios[2 * i])->setChecked(true);
    }

    sCheckBox6 = new QCheckBox(this);
    sCheckBox6->setObjectName(QStringLiteral("sCheckBox6"));
    sCheckBox6->setGeometry(scaledRect(this, 584, 192, 162, 20));

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scaledRect(this, 584, 215, 96, 20));
    sSpinEdit1 = new QSpinBox(this);
    sSpinEdit1->setObjectName(QStringLiteral("sSpinEdit1"));
    sSpinEdit1->setGeometry(scaledRect(this, 684, 214, 53, 22));
    sSpinEdit1->setRange(1, BatchParallelMax);
    sSpinEdit1->setValue(BatchParallel());
    sLabel1->setBuddy(sSpinEdit1);
    sSpinEdit1->setAccessibleName(QStringLiteral("Computers at once"));

    sBevel1 = new QFrame(this);
    sBevel1->setObjectName(QStringLiteral("sBevel1"));
    sBevel1->setFrameShape(QFrame::HLine);
    sBevel1->setFrameShadow(QFrame::Sunken);
    sBevel1->setGeometry(scaledRect(this, 432, 270, 308, 4));

    sBitBtn1 = button(this, "sBitBtn1", 8, 282, 129);
    sBitBtn2 = button(this, "sBitBtn2", 152, 282, 129);
    sBitBtn3 = button(this, "sBitBtn3", 296, 282, 129);
    sBitBtn4 = button(this, "sBitBtn4", 600, 240, 137);
    sBitBtn5 = button(this, "sBitBtn5", 600, 282, 137);
    sBitBtn6 = button(this, "sBitBtn6", 432, 282, 161);
    sBitBtn6->setEnabled(false);
    sBitBtn6->setAccessibleDescription(QStringLiteral("sBitBtn6"));

    actTickFailed = new QAction(this);
    actTickFailed->setObjectName(QStringLiteral("actTickFailed"));
    actTickFailed->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actTickFailed->setShortcutContext(Qt::WindowShortcut);
    actTickFailed->setEnabled(false);
    addAction(actTickFailed);
    ListPack->addAction(actTickFailed);
    ListPack->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TFormPack::connectHandlers()
{
    connect(sCheckBox1, &QCheckBox::clicked, this, guarded([this] { sCheckBox1Click(); }));
    connect(sCheckBox2, &QCheckBox::clicked, this, guarded([this] { sCheckBox2Click(); }));
    connect(sCheckBox3, &QCheckBox::clicked, this, guarded([this] { sCheckBox3Click(); }));
    connect(sCheckBox4, &QCheckBox::clicked, this, guarded([this] { sCheckBox4Click(); }));
    connect(sCheckBox5, &QCheckBox::clicked, this, guarded([this] { sCheckBox5Click(); }));
    connect(sBitBtn1, &QPushButton::clicked, this, guarded([this] { sBitBtn1Click(); }));
    connect(sBitBtn2, &QPushButton::clicked, this, guarded([this] { sBitBtn2Click(); }));
    connect(sBitBtn3, &QPushButton::clicked, this, guarded([this] { sBitBtn3Click(); }));
    connect(sBitBtn4, &QPushButton::clicked, this, guarded([this] { sBitBtn4Click(); }));
    connect(sBitBtn5, &QPushButton::clicked, this, guarded([this] { sBitBtn5Click(); }));
    connect(sBitBtn6, &QPushButton::clicked, this, guarded([this] { sBitBtn6Click(); }));
    connect(actTickFailed, &QAction::triggered, this, guarded([this] { sBitBtn6Click(); }));
}

void TFormPack::FormCreate()
{
    if (isRussian())
        RussianLang_FormPack();
    else
        EnglishLang_FormPack();
}

void TFormPack::EnglishLang_FormPack()
{
    applyCaptions(this, false);
    fitCaptions();
}

void TFormPack::RussianLang_FormPack()
{
    applyCaptions(this, true);
    fitCaptions();
}

// The layout is fixed; a caption longer than its control (a few Russian ones
// in a wide font) gets a slightly smaller type rather than being cut off.
void TFormPack::fitCaptions()
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        b->setFont(QFont());
        QFont f = b->font();
        while (b->sizeHint().width() > b->width() && f.pointSizeF() > 6.0) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            b->setFont(f);
        }
    }
}

QString TFormPack::passwordMask() { return PackListModel::passwordMask(); }

// ---- options

std::array<TFormPack::OptionControls, 5> TFormPack::optionControls() const
{
    return {{{sCheckBox1, sRadioButton1, sRadioButton2},
             {sCheckBox2, sRadioButton3, sRadioButton4},
             {sCheckBox3, sRadioButton5, sRadioButton6},
             {sCheckBox4, sRadioButton7, sRadioButton8},
             {sCheckBox5, sRadioButton9, sRadioButton10}}};
}

void TFormPack::optionClicked(int index)
{
    const OptionControls c = optionControls()[index];
    c.first->setEnabled(c.box->isChecked());
    c.second->setEnabled(c.box->isChecked());
}

void TFormPack::sCheckBox1Click() { optionClicked(0); }
void TFormPack::sCheckBox2Click() { optionClicked(1); }
void TFormPack::sCheckBox3Click() { optionClicked(2); }
void TFormPack::sCheckBox4Click() { optionClicked(3); }
void TFormPack::sCheckBox5Click() { optionClicked(4); }

PackOptions TFormPack::options() const
{
    PackOptions o;
    // The class options in the table's order (sCheckBox1..4), then Computer.
    DeviceOption* fields[] = {&o.devices[0], &o.devices[1], &o.devices[2], &o.devices[3], &o.computer};
    static_assert(kDeviceClassCount == 4, "one option box per device class");
    const auto controls = optionControls();
    for (int i = 0; i < 5; ++i)
        *fields[i] = DeviceOption{controls[i].box->isChecked(), controls[i].first->isChecked()};
    o.syncTime = sCheckBox6->isChecked();
    return o;
}

void TFormPack::setOptions(const PackOptions& o)
{
    const DeviceOption* fields[] = {&o.devices[0], &o.devices[1], &o.devices[2], &o.devices[3], &o.computer};
    const auto controls = optionControls();
    for (int i = 0; i < 5; ++i) {
        const OptionControls& c = controls[i];
        c.box->setChecked(fields[i]->ticked);
        c.first->setEnabled(fields[i]->ticked);
        c.second->setEnabled(fields[i]->ticked);
        (fields[i]->first ? c.first : c.second)->setChecked(true);
    }
    sCheckBox6->setChecked(o.syncTime);
}

// ---- the list

QList<PackRow> TFormPack::rows() const { return m_list->rows(); }

void TFormPack::appendRow(const PackRow& row) { m_list->appendRows({row}); }

void TFormPack::clearRows() { m_list->clear(); }

bool TFormPack::anyTicked() const { return m_list->anyTicked(); }

bool TFormPack::hasTickedRowsOrTell()
{
    if (m_list->rowCount() == 0) {
        ShowMessage(MessageTable::text(Msg::ListEmpty), MsgKind::Warning, MsgButtons::Ok, this);
        return false;
    }
    if (!anyTicked()) {
        ShowMessage(MessageTable::text(Msg::NoneSelected), MsgKind::Warning, MsgButtons::Ok, this);
        return false;
    }
    return true;
}

// ---- files

void TFormPack::pack_readfile()
{
    const ComputerFile file(ListFilePath());
    if (!file.exists()) {
        ShowMessage(missingListText(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    QList<ComputerRecord> records;
    try {
        records = file.readAll();
    } catch (const IoError& e) {
        ShowMessage(withNextStep(e.text(), e.code()), MsgKind::Error, MsgButtons::Ok, this);
        return;
    } catch (const Error& e) {
        ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    QList<PackRow> rows;
    rows.reserve(records.size());
    for (const ComputerRecord& record : records)
        rows.append(PackRow{false, record.IpAddress, record.ComputerName, record.PortText, passwordOf(record)});
    m_list->appendRows(rows);
}

void TFormPack::loadSelection(const QString& path)
{
    std::optional<LoadedSelection> loaded;
    QString why;
    try {
        loaded = SelectionFile::open(path);
    } catch (const RefusedFileError& e) {
        // A FIFO, a device, a planted link or a runaway file: say why.
        why = e.text();
        loaded.reset();
    } catch (const Error&) {
        loaded.reset();
    }
    if (!loaded) {
        const QString text = extraMessage(ExtraMsg::ErrorOpenFile);
        PlainMessageBox::show(why.isEmpty() ? text : text + QLatin1Char('\r') + why, this);
        return;
    }
    clearRows();
    m_list->appendRows(loaded->rows);
    if (loaded->options)
        setOptions(*loaded->options);
}

void TFormPack::writeSelection(const QString& path)
{
    try {
        SelectionFile::save(path, rows(), options());
    } catch (const Error& e) {
        ShowMessage(path + QStringLiteral("\r\r") + e.text(), MsgKind::Error, MsgButtons::Ok, this);
        throw;
    }
}

void TFormPack::ReadFileMacros(const QString& name) { loadSelection(MacroName::filePath(name)); }

void TFormPack::sBitBtn1Click()
{
    if (!hasTickedRowsOrTell())
        return;
    const QString path = PackFileDialog::getSaveFileName(this, FilesDirPath(), kSaveFileName, kFilter);
    if (path.isEmpty())
        return;
    if (QFile::exists(path) && ShowMessage(path + QStringLiteral("\r\r") + MessageTable::text(Msg::FileExists),
                                           MsgKind::Confirmation, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        writeSelection(path);
    } catch (const Error&) {
        // Reported by writeSelection; the save ends here.
    }
}

void TFormPack::sBitBtn2Click()
{
    const QString path = PackFileDialog::getOpenFileName(this, FilesDirPath(), kFilter);
    if (path.isEmpty())
        return;
    loadSelection(path);
}

void TFormPack::sBitBtn3Click()
{
    if (m_links.macroMenuFull && m_links.macroMenuFull()) {
        ShowMessage(MessageTable::text(Msg::MacroLimit), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    if (!hasTickedRowsOrTell())
        return;
    if (!m_links.macroPrompt)
        throw Error(QStringLiteral("The macro name prompt does not exist"));
    const std::optional<QString> name = m_links.macroPrompt->askName();
    if (!name)
        return;
    // The name becomes part of a path: one that could leave the macro folder
    // or that no file system takes is refused before anything is written.
    if (MacroName::check(*name) != MacroNameCheck::Ok) {
        ShowMessage(extraMessage(ExtraMsg::MacroNameRefused), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    const QString path = MacroName::filePath(*name);
    if (QFile::exists(path) && ShowMessage(path + QStringLiteral("\r\r") + MessageTable::text(Msg::FileExists),
                                           MsgKind::Confirmation, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        writeSelection(path);
    } catch (const Error&) {
        return; // reported; no entry for a macro that was not written
    }
    emit macroCreated(*name);
}

void TFormPack::sBitBtn4Click() { startRun(); }

void TFormPack::startRun()
{
    // One user of the agent connection at a time: a run that goes on after its
    // log window was closed keeps it until its FINISH line.
    if (ConnectionOwner::holder() == ConnectionUser::BatchRun) {
        ShowMessage(extraMessage(ExtraMsg::RunInProgress), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    std::shared_ptr<IPackAgent> agent = m_agent;
    if (!agent && m_links.agent)
        agent = m_links.agent();
    if (!agent)
        throw Error(QStringLiteral("The agent connection does not exist"));
    TFormPackCom* log = m_links.log;
    if (!log)
        throw Error(QStringLiteral("The package work log window does not exist"));
    takeParallelSetting();
    const int parallel = BatchParallel();
    // A test's own agent goes with its own workers, the console's with its own.
    PackRun::AgentFactory workers = m_agent ? m_workers : m_links.workers;
    const QList<PackRow> input = rows();
    auto ended = [self = QPointer<TFormPack>(this), input](const PackRunResult& result) {
        if (self)
            self->runEnded(input, result);
    };
    if (!PackThread::startRun(PackInput{input, options()}, agent, defaultSleeper(), log, ended, parallel, workers)) {
        ShowMessage(extraMessage(ExtraMsg::RunInProgress), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    log->exec();
}

void TFormPack::takeParallelSetting()
{
    const int value = sSpinEdit1->value();
    if (value == BatchParallel())
        return;
    setBatchParallel(value);
    // Kept for the next start of the console and for the batch command; a
    // store that cannot be written is reported and the run goes on with it.
    try {
        settingsStore().writeInteger(QStringLiteral("BatchParallel"), value);
    } catch (const Error& e) {
        ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
    }
}

void TFormPack::runEnded(const QList<PackRow>& rows, const PackRunResult& result)
{
    m_lastFailed.clear();
    for (const PackComputerResult& pc : result.computers) {
        if (pc.outcome != PackComputerResult::Outcome::Failed || pc.row < 0 || pc.row >= rows.size())
            continue;
        const PackRow& r = rows[pc.row];
        m_lastFailed.append(RowKey{r.address, r.name, r.port});
    }
    sBitBtn6->setEnabled(!m_lastFailed.isEmpty());
    actTickFailed->setEnabled(!m_lastFailed.isEmpty());
}

void TFormPack::sBitBtn6Click()
{
    if (m_lastFailed.isEmpty())
        return;
    QList<bool> failed;
    bool any = false;
    for (const PackRow& row : m_list->rows()) {
        failed << m_lastFailed.contains(RowKey{row.address, row.name, row.port});
        any = any || failed.last();
    }
    // A list that holds none of them keeps its ticks.
    if (!any) {
        ShowMessage(extraMessage(ExtraMsg::NoFailedRows), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    for (int r = 0; r < failed.size(); ++r)
        m_list->setData(m_list->index(r, 0), failed[r] ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TFormPack::sBitBtn5Click() { reject(); }

// A dialog takes Escape for its close, and closing empties the list: one key
// would throw away every tick. The window closes by its button, the close box
// and Alt+F4 only.
void TFormPack::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Close, the close box and Alt+F4 all end here.
void TFormPack::reject()
{
    clearRows();
    QDialog::reject();
    emit mainWindowRequested();
}

} // namespace zelmora
