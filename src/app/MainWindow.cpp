#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/AppWindows.h"
#include "app/ComputerDialog.h"
#include "app/ComputerListModel.h"
#include "app/MainWindowCaptions.h"
#include "audit/AuditTrail.h"
#include "audit/ListAudit.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/NextStep.h"
#include "base/ProgramState.h"
#include "batch/RunSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpener.h"
#include "records/ComputerDialogCaptions.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "widgets/CaptionApply.h"
#include "widgets/ColumnWidth.h"
#include "widgets/ErrorReport.h"
#include "widgets/HelpKey.h"
#include "widgets/LastColumnFill.h"
#include "widgets/MessageBox.h"
#include "widgets/QtTranslations.h"
#include "widgets/RowListKeys.h"
#include "widgets/Skin.h"
#include "widgets/WindowSize.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmora {
namespace {

constexpr int kColumns = ComputerListModel::Columns;

QIcon computerIcon()
{
    static const QIcon icon(QStringLiteral(":/app/icons/computer.svg"));
    return icon;
}

QString missingFileText() { return missingListText(); }

// A menu shows "&" only when it is doubled; a single one would become an
// accelerator and vanish from the caption.
QString menuText(const QString& plain)
{
    QString text = plain;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int width, int height)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(scaled(parent, width), scaled(parent, height));
    b->setAutoDefault(false);
    return b;
}

QFrame* makeSeparator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QAction* makeAction(QMenu* menu, const char* name, const QString& text)
{
    auto* a = new QAction(text, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

// A change of the list goes into the audit journal; when the journal cannot
// take it now, the entry is kept and the user told.
void auditListChange(const AuditEntry& entry, QWidget* parent)
{
    const AuditTrail::Recorded recorded = AuditTrail::programWide().record(entry);
    if (!recorded.written)
        ShowMessage(auditTroubleText(recorded), MsgKind::Warning, MsgButtons::Ok, parent);
}

} // namespace

TVantor::TVantor(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    m_macroNames.fill(QStringLiteral(" "));
    setObjectName(QString::fromLatin1(kVantorObjectName));
    setWindowTitle(QString::fromLatin1(kVantorTitle));
    setWindowIcon(QIcon(QStringLiteral(":/app/icons/app.svg")));
    applySkin(this);
    // The design's 8-point text (a point size follows the screen's dpi), for
    // which the list's column widths were chosen.
    QFont eightPoint = font();
    eightPoint.setPointSize(8);
    setFont(eightPoint);
    registerCaptions(objectName(), vantorCaptions());

    buildMenu();
    buildControls();
    connectHandlers();

    // At least the design's client area, grown where a caption of either
    // language would not fit; larger, the list grows with the window. The
    // size the user gave it is kept between runs.
    reserveCaptionSpace(this, vantorCaptions());
    QWidget* client = centralWidget();
    client->setMinimumSize(client->minimumSizeHint().expandedTo(QSize(scaled(this, 727), scaled(this, 310))));
    EnglishLang_GLForm();
    setMinimumSize(sizeHint());
    resize(sizeHint());
    // Resizable by its edges, but (as designed) no maximise box, which Qt
    // would otherwise add to a window that can grow.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    FormCreate();
    restoreWindowSize(this, QStringLiteral("MainWindowSize"));
    show();
}

TVantor::~TVantor() = default;

void TVantor::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    ools1 = bar->addMenu(QString());
    ools1->setObjectName(QStringLiteral("ools1"));
    Ping1 = makeAction(ools1, "Ping1", QString());
    racert1 = makeAction(ools1, "racert1", QString());
    TrustComputer1 = makeAction(ools1, "TrustComputer1", QString());
    Journal1 = makeAction(ools1, "Journal1", QString());
    Fleet1 = makeAction(ools1, "Fleet1", QString());
    Fleet1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ools1->addSeparator();
    Import1 = makeAction(ools1, "Import1", QString());
    Export1 = makeAction(ools1, "Export1", QString());
    Find1 = makeAction(ools1, "Find1", QString());
    ools1->addSeparator();
    Language1 = ools1->addMenu(QString());
    Language1->setObjectName(QStringLiteral("Language1"));
    English1 = makeAction(Language1, "English1", QString());
    Russian1 = makeAction(Language1, "Russian1", QString());
    English1->setCheckable(true);
    Russian1->setCheckable(true);

    Macrocommand1 = bar->addMenu(QString());
    Macrocommand1->setObjectName(QStringLiteral("Macrocommand1"));
    const char* names[MacroEntryCount] = {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10"};
    QAction** entries[MacroEntryCount] = {&N1, &N2, &N3, &N4, &N5, &N6, &N7, &N8, &N9, &N10};
    for (int i = 0; i < MacroEntryCount; ++i) {
        *entries[i] = makeAction(Macrocommand1, names[i], QStringLiteral(" "));
        (*entries[i])->setVisible(false);
    }

    About1 = bar->addMenu(QString());
    About1->setObjectName(QStringLiteral("About1"));
    Help1 = makeAction(About1, "Help1", QString());
    Homepage1 = makeAction(About1, "Homepage1", QString());
    About2 = makeAction(About1, "About2", QString());
}

void TVantor::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("VantorClient"));
    setCentralWidget(client);

    BoxComp = new QGroupBox(client);
    BoxComp->setObjectName(QStringLiteral("BoxComp"));
    BoxComp->setMinimumSize(scaled(this, 545), scaled(this, 265));
    sListView1 = new QTableView(BoxComp);
    m_list = new ComputerListModel(computerIcon(), sListView1);
    sListView1->setModel(m_list);
    sListView1->setObjectName(QStringLiteral("sListView1"));
    sListView1->setAccessibleName(QStringLiteral("Computer list"));
    sListView1->setAccessibleDescription(QStringLiteral("sListView1"));
    sListView1->setShowGrid(true);
    sListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    sListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sListView1->setSortingEnabled(false);
    sListView1->setWordWrap(false);
    useRowListKeys(sListView1);
    sListView1->setIconSize(QSize(scaled(this, 16), scaled(this, 16)));
    sListView1->verticalHeader()->hide();
    sListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + scaled(this, 6));
    sListView1->horizontalHeader()->setHighlightSections(false);
    sListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The design's widths, each grown where the font at hand needs more for
    // the widest text its column must show whole: a dotted address beside the
    // row's picture, a five-digit port.
    const int widths[kColumns] = {100, 140, 60, 270};
    const QString widest[kColumns] = {QStringLiteral("255.255.255.255"), QString(), QStringLiteral("65535"), QString()};
    for (int c = 0; c < kColumns; ++c) {
        int width = scaled(this, widths[c]);
        if (!widest[c].isEmpty())
            width = std::max(width, cellWidthFor(sListView1, widest[c], c == 0 ? computerIcon() : QIcon()));
        sListView1->setColumnWidth(c, width);
    }
    fillWithLastColumn(sListView1);
    sListView1->setMinimumSize(scaled(this, 513), scaled(this, 225));
    // The selection shows only while the list has the focus.
    QPalette listPalette = sListView1->palette();
    listPalette.setColor(QPalette::Inactive, QPalette::Highlight, listPalette.color(QPalette::Active, QPalette::Base));
    listPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         listPalette.color(QPalette::Active, QPalette::Text));
    sListView1->setPalette(listPalette);
    auto* compLayout = new QVBoxLayout(BoxComp);
    compLayout->addWidget(sListView1);

    BoxEdit = new QGroupBox(client);
    BoxEdit->setObjectName(QStringLiteral("BoxEdit"));
    BoxEdit->setMinimumSize(scaled(this, 161), scaled(this, 265));
    sbAdd = makeButton(BoxEdit, "sbAdd", QString(), 129, 25);
    sbEdit = makeButton(BoxEdit, "sbEdit", QString(), 129, 25);
    sbDel = makeButton(BoxEdit, "sbDel", QString(), 129, 25);
    sSeparator1 = makeSeparator(BoxEdit, "sSeparator1");
    sBPack = makeButton(BoxEdit, "sBPack", QString(), 129, 25);
    sSeparator2 = makeSeparator(BoxEdit, "sSeparator2");
    sbCon = makeButton(BoxEdit, "sbCon", QString(), 129, 41);
    sbCon->setIcon(QIcon(QStringLiteral(":/app/icons/connect.svg")));
    sbCon->setIconSize(QSize(scaled(this, 32), scaled(this, 32)));
    auto* editLayout = new QVBoxLayout(BoxEdit);
    editLayout->setSpacing(scaled(this, 8));
    for (QWidget* w : {static_cast<QWidget*>(sbAdd), static_cast<QWidget*>(sbEdit), static_cast<QWidget*>(sbDel),
                       static_cast<QWidget*>(sSeparator1), static_cast<QWidget*>(sBPack),
                       static_cast<QWidget*>(sSeparator2), static_cast<QWidget*>(sbCon)})
        editLayout->addWidget(w);
    editLayout->addStretch(1);

    sButton1 = makeButton(client, "sButton1", QString(), 75, 25);
    sWebLabel1 = new QLabel(client);
    sWebLabel1->setObjectName(QStringLiteral("sWebLabel1"));
    sWebLabel1->setTextFormat(Qt::RichText);
    sWebLabel1->setOpenExternalLinks(false);
    sWebLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    const QString home = homePageAddress();
    sWebLabel1->setText(QStringLiteral("<a href=\"home\">%1</a>").arg(home.toHtmlEscaped()));
    sWebLabel1->setAccessibleName(home);
    sWebLabel1->setAccessibleDescription(QStringLiteral("sWebLabel1"));

    auto* top = new QHBoxLayout;
    top->addWidget(BoxComp, 1);
    top->addWidget(BoxEdit);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(sWebLabel1);
    bottom->addStretch(1);
    bottom->addWidget(sButton1);
    auto* outer = new QVBoxLayout(client);
    outer->addLayout(top, 1);
    outer->addLayout(bottom);
}

void TVantor::connectHandlers()
{
    connect(sbAdd, &QPushButton::clicked, this, guarded([this] { sbAddClick(); }));
    connect(sbEdit, &QPushButton::clicked, this, guarded([this] { sbEditClick(); }));
    connect(sbDel, &QPushButton::clicked, this, guarded([this] { sbDelClick(); }));
    connect(sBPack, &QPushButton::clicked, this, guarded([this] { sBPackClick(); }));
    connect(sbCon, &QPushButton::clicked, this, guarded([this] { sbConClick(); }));
    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sWebLabel1, &QLabel::linkActivated, this, guarded([this] { Homepage1Click(); }));
    connect(Ping1, &QAction::triggered, this, guarded([this] { Ping1Click(); }));
    connect(racert1, &QAction::triggered, this, guarded([this] { racert1Click(); }));
    connect(Import1, &QAction::triggered, this, guarded([this] { Import1Click(); }));
    connect(Export1, &QAction::triggered, this, guarded([this] { Export1Click(); }));
    connect(Find1, &QAction::triggered, this, guarded([this] { Find1Click(); }));
    connect(TrustComputer1, &QAction::triggered, this, guarded([this] { TrustComputer1Click(); }));
    // The computer's own menu offers what works on the selected computer.
    sListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    sListView1->addAction(TrustComputer1);
    connect(Journal1, &QAction::triggered, this, guarded([this] { Journal1Click(); }));
    connect(Fleet1, &QAction::triggered, this, guarded([this] { Fleet1Click(); }));
    connect(English1, &QAction::triggered, this, guarded([this] { English1Click(); }));
    connect(Russian1, &QAction::triggered, this, guarded([this] { Russian1Click(); }));
    connect(Help1, &QAction::triggered, this, guarded([this] { Help1Click(); }));
    connect(Homepage1, &QAction::triggered, this, guarded([this] { Homepage1Click(); }));
    connect(About2, &QAction::triggered, this, guarded([this] { About2Click(); }));
    void (TVantor::*handlers[MacroEntryCount])() = {
        &TVantor::N1Click, &TVantor::N2Click, &TVantor::N3Click, &TVantor::N4Click, &TVantor::N5Click,
        &TVantor::N6Click, &TVantor::N7Click, &TVantor::N8Click, &TVantor::N9Click, &TVantor::N10Click};
    const auto actions = macroActions();
    for (int i = 0; i < MacroEntryCount; ++i) {
        auto handler = handlers[i];
        connect(actions[i], &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
    }
}

// ---------------------------------------------------------------- start-up

void TVantor::FormCreate()
{
    // Any failure (a settings value that cannot be read, an unreadable list
    // file) ends the start-up steps where it happens and is reported; the
    // window opens with whatever was done so far.
    runGuarded([this] {
        ConnectionState::reset();
        // English until the stored language is known, so that a report of a
        // failed start-up and every box after it has its text.
        MessageTable::fill(MessageLanguage::English);
        ReadMenu_Reestr();
        if (isRussian()) {
            RussianLang_GLFormMessage();
            RussianLang_GLForm();
        } else {
            EnglishLang_GLFormMessage();
        }
        watchList();
        read_full_file();
        if (rowCount() > 0)
            selectRow(0);
        // Only regular files (and links the data folder's rule allows) are
        // macros; a folder that is missing has none.
        QStringList macros;
        try {
            macros = SafeFile::listFiles(MacroDirPath(), QStringLiteral(".pac"));
        } catch (const RefusedFileError& e) {
            ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
        } catch (const IoError&) {
        }
        for (const QString& name : macros)
            ADD_macro(name);
    });
}

void TVantor::ReadMenu_Reestr()
{
    ISettingsStore& store = settingsStore();
    setDataDir(QString());
    setLanguageIndex(0);
    setDataDir(store.readString(QStringLiteral("DirAdmin")));
    std::int32_t language = 0;
    try {
        language = store.readInteger(QStringLiteral("LangAdmin"));
    } catch (const SettingsError& e) {
        // Neither value: the set-up step never ran for this account. No
        // language is known yet, so the advice comes in both.
        if (DataDir().isEmpty())
            throw SettingsError(e.text() + QLatin1Char('\r') + notSetUpInBothLanguages());
        throw;
    }
    setLanguageIndex(static_cast<std::uint8_t>(static_cast<std::uint32_t>(language) & 0xFFu));
    readRunSettings(store);
    AuditTrail::programWide().readSettings(store);
}

// ---------------------------------------------------------------- list file

void TVantor::read_full_file()
{
    const ComputerFile file(ListFilePath());
    if (!file.exists()) {
        ShowMessage(missingFileText(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    ListContents contents = file.readAllStamped();
    fillRows(std::move(contents.records));
    m_listStamp = contents.stamp;
}

QString TVantor::read_pass_file(int index)
{
    const ComputerFile file(ListFilePath());
    if (!file.exists()) {
        ShowMessage(missingFileText(), MsgKind::Error, MsgButtons::Ok, this);
        return {};
    }
    return passwordOf(file.read(index));
}

ComputerRecord TVantor::recordFromRow(int row) const
{
    if (row < 0 || row >= rowCount())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(row));
    ComputerRecord record;
    record.IpAddress = rowText(row, 0);
    record.ComputerName = rowText(row, 1);
    record.PortText = rowText(row, 2);
    record.Comment = rowText(row, 3);
    if (FormAdd && FormAdd->passwordOption())
        record.Password = encipherPassword(FormAdd->passwordText());
    return record;
}

void TVantor::showListAfterFailedWrite(const IoError& e)
{
    // The rows must not claim what the file does not hold: they show it as
    // it is (empty when it cannot be read either), and the report says so.
    try {
        reloadList();
    } catch (const Error&) {
        clearRows();
    }
    throw IoError(e.text() + QLatin1Char('\r') + extraMessage(ExtraMsg::NotSaved), e.code());
}

int TVantor::write_NEWDATA()
{
    ComputerFile file(ListFilePath());
    const int row = rowCount() - 1;
    m_unstoredRows = true; // until the write is through
    ListChange change;
    try {
        change = file.append(recordFromRow(row));
    } catch (const IoError& e) {
        showListAfterFailedWrite(e);
    }
    m_unstoredRows = false;
    auditListChange(listAuditEntry(AuditAction::ListAdd, change.stored), this);
    m_list->setStored(row, change.stored);
    if (change.before != m_listStamp || change.index != row)
        reloadList(); // the rows were not the file any more: show it as it is
    else
        m_listStamp = change.after;
    return change.index;
}

bool TVantor::write_EDITDATA(int index)
{
    std::optional<ComputerRecord> expected;
    if (m_editShown && m_editShown->first == index)
        expected = m_editShown->second;
    ComputerFile file(ListFilePath());
    m_unstoredRows = true; // until the write is through
    ListChange change;
    try {
        change = file.rewrite(index, recordFromRow(index), expected);
    } catch (const IoError& e) {
        showListAfterFailedWrite(e);
    }
    m_unstoredRows = false;
    if (!change.done) {
        listChangedElsewhere();
        return false;
    }
    auditListChange(listAuditEntry(AuditAction::ListEdit, change.stored, change.previous), this);
    m_list->setStored(index, change.stored);
    followOwnChange(change);
    return true;
}

void TVantor::Del_zap(int index, const std::optional<ComputerRecord>& shown)
{
    std::optional<ComputerRecord> expected = shown;
    if (!expected && index >= 0 && index < rowCount())
        expected = shownRecord(index);
    ComputerFile file(ListFilePath());
    ListChange change;
    try {
        change = file.remove(index, expected);
    } catch (const IoError& e) {
        showListAfterFailedWrite(e);
    }
    if (!change.done) {
        listChangedElsewhere();
        return;
    }
    if (change.previous)
        auditListChange(listAuditEntry(AuditAction::ListDelete, *change.previous), this);
    // The rows are the records as this window last read or wrote them, so
    // the list follows the file without reading it again: the row goes, and
    // rows the dialog wrote show what their records hold, as a reload would.
    // When another console wrote meanwhile (or a write of ours failed) the
    // rows are not the records: the list is loaded again.
    if (change.before == m_listStamp && !m_unstoredRows && index >= 0 && index < rowCount()) {
        sListView1->selectionModel()->clear();
        m_list->removeRecordRow(index);
        m_list->showStored();
        m_listStamp = change.after;
    } else {
        ListContents contents = file.readAllStamped();
        clearRows();
        fillRows(std::move(contents.records));
        m_listStamp = contents.stamp;
    }
    sListView1->selectionModel()->clear();
}

// ---------------------------------------------------------------- other consoles

void TVantor::watchList()
{
    if (!m_listCheck) {
        // Changes come in bursts (a temporary name, then the rename): one
        // look a moment after the last of them.
        m_listCheck = new QTimer(this);
        m_listCheck->setSingleShot(true);
        m_listCheck->setInterval(150);
        connect(m_listCheck, &QTimer::timeout, this, guarded([this] { checkListChanged(); }));
        m_listWatcher = new QFileSystemWatcher(this);
        auto later = [this] { m_listCheck->start(); };
        connect(m_listWatcher, &QFileSystemWatcher::directoryChanged, this, later);
        connect(m_listWatcher, &QFileSystemWatcher::fileChanged, this, later);
    }
    if (!m_listWatcher->directories().isEmpty())
        m_listWatcher->removePaths(m_listWatcher->directories());
    // Every replacement of the list is a rename into its folder, which the
    // folder's watch sees; the window's activation is a second chance.
    if (!DataDir().isEmpty())
        m_listWatcher->addPath(DataDir());
}

void TVantor::checkListChanged()
{
    if (QApplication::activeModalWidget()) {
        // Rows must not move under an open dialog or question; look again
        // once it is closed.
        if (m_listCheck)
            m_listCheck->start(500);
        return;
    }
    if (ComputerFile(ListFilePath()).stamp() != m_listStamp)
        reloadList();
}

void TVantor::reloadList()
{
    // The row an open Edit began on may show the dialog's texts already; the
    // computer is the one it showed before.
    const int selected = selectedRow();
    std::optional<ComputerRecord> chosen;
    if (selected >= 0)
        chosen = m_editShown && m_editShown->first == selected ? m_editShown->second : shownRecord(selected);
    const ComputerFile file(ListFilePath());
    m_listStamp = {}; // a file that cannot be read is not read again and again
    clearRows();
    if (!file.exists())
        return;
    ListContents contents = file.readAllStamped();
    const int reselect = chosen ? findShownRecord(contents.records, *chosen, selected) : -1;
    fillRows(std::move(contents.records));
    m_listStamp = contents.stamp;
    selectRow(reselect);
}

ComputerRecord TVantor::shownRecord(int row) const
{
    ComputerRecord record;
    record.IpAddress = rowText(row, 0);
    record.ComputerName = rowText(row, 1);
    record.PortText = rowText(row, 2);
    record.Comment = rowText(row, 3);
    return record;
}

bool TVantor::rowStillShown(int row)
{
    // A missing file is reported as such by the steps that read it.
    const ComputerFile file(ListFilePath());
    if (!file.exists() || (row < file.count() && file.read(row).showsSameAs(shownRecord(row))))
        return true;
    listChangedElsewhere();
    return false;
}

void TVantor::listChangedElsewhere()
{
    reloadList();
    ShowMessage(extraMessage(ExtraMsg::ListChanged), MsgKind::Warning, MsgButtons::Ok, this);
}

void TVantor::followOwnChange(const ListChange& change)
{
    if (change.before == m_listStamp)
        m_listStamp = change.after;
    else
        reloadList();
}

// ---------------------------------------------------------------- list rows

void TVantor::fillRows(QList<ComputerRecord>&& records) { m_list->appendRecords(std::move(records)); }

int TVantor::rowCount() const { return m_list->rowCount(); }

QString TVantor::rowText(int row, int column) const { return m_list->text(row, column); }

void TVantor::setRowTexts(int row, const QString& ip, const QString& name, const QString& port, const QString& comment)
{
    if (row < 0 || row >= rowCount())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(row));
    m_list->setTexts(row, {ip, name, port, comment});
}

int TVantor::appendRow(const QString& ip, const QString& name, const QString& port, const QString& comment)
{
    return m_list->appendRow({ip, name, port, comment});
}

void TVantor::setRowImage(int row) { m_list->showImage(row); }

int TVantor::selectedRow() const
{
    int first = -1;
    for (const QModelIndex& index : sListView1->selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void TVantor::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const QModelIndex index = m_list->index(row, 0);
    sListView1->selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sListView1->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TVantor::clearRows()
{
    sListView1->selectionModel()->clear();
    m_list->clear();
    m_unstoredRows = false;
}

// ---------------------------------------------------------------- macros

std::array<QAction*, TVantor::MacroEntryCount> TVantor::macroActions() const
{
    return {N1, N2, N3, N4, N5, N6, N7, N8, N9, N10};
}

void TVantor::ADD_macro(const QString& fileName) { addMacroEntry(fileName.left(fileName.size() - 4)); }

bool TVantor::addMacroEntry(const QString& name)
{
    const auto actions = macroActions();
    for (int i = 0; i < MacroEntryCount; ++i) {
        if (actions[i]->isVisible())
            continue;
        m_macroNames[i] = name;
        actions[i]->setText(menuText(name));
        actions[i]->setVisible(true);
        return true;
    }
    return false;
}

bool TVantor::macroMenuFull() const { return N10->isVisible(); }

QString TVantor::macroName(int index) const
{
    return index >= 0 && index < MacroEntryCount ? m_macroNames[index] : QString();
}

QAction* TVantor::macroAction(int index) const
{
    return index >= 0 && index < MacroEntryCount ? macroActions()[index] : nullptr;
}

// ---------------------------------------------------------------- languages

void TVantor::EnglishLang_GLForm() { applyCaptions(this, false); }
void TVantor::RussianLang_GLForm() { applyCaptions(this, true); }

void TVantor::EnglishLang_GLFormMessage()
{
    English1->setChecked(true);
    Russian1->setChecked(false);
    MessageTable::fill(MessageLanguage::English);
    useQtTranslations(false);
}

void TVantor::RussianLang_GLFormMessage()
{
    English1->setChecked(false);
    Russian1->setChecked(true);
    MessageTable::fill(MessageLanguage::Russian);
    useQtTranslations(true);
}

namespace {
void repaintAllWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
}
} // namespace

void TVantor::English1Click()
{
    setLanguageIndex(0);
    EnglishLang_GLForm();
    EnglishLang_GLFormMessage();
    applyLanguageToSecondaryWindows(false);
    repaintAllWindows();
    settingsStore().writeInteger(QStringLiteral("LangAdmin"), 0);
}

void TVantor::Russian1Click()
{
    setLanguageIndex(1);
    RussianLang_GLForm();
    RussianLang_GLFormMessage();
    applyLanguageToSecondaryWindows(true);
    repaintAllWindows();
    settingsStore().writeInteger(QStringLiteral("LangAdmin"), 1);
}

// ---------------------------------------------------------------- buttons

int TVantor::rowToWorkOn()
{
    if (rowCount() == 0) {
        ShowMessage(MessageTable::text(Msg::NoRecords), MsgKind::Information, MsgButtons::Ok, this);
        sListView1->setFocus();
        return -1;
    }
    const int row = selectedRow();
    if (row < 0)
        ShowMessage(MessageTable::text(Msg::NotSelected), MsgKind::Information, MsgButtons::Ok, this);
    return row;
}

void TVantor::sbAddClick()
{
    FormAdd->setWindowTitle(QString::fromLatin1(kFormAddCaptionAdd));
    FormAdd->setHiddenName(QString());
    FormAdd->exec();
    sListView1->setFocus();
}

void TVantor::sbEditClick()
{
    const int row = rowToWorkOn();
    if (row < 0 || !rowStillShown(row))
        return;
    m_editShown.emplace(row, shownRecord(row));
    const auto done = qScopeGuard([this] { m_editShown.reset(); });
    const QString ip = rowText(row, 0);
    if (!ip.isEmpty()) {
        FormAdd->setIpMode(true);
        FormAdd->sEditIP->setText(ip);
        FormAdd->setHiddenName(rowText(row, 1));
    } else {
        FormAdd->setHiddenName(QString());
        FormAdd->setIpMode(false);
        FormAdd->sEditName->setText(rowText(row, 1));
    }
    FormAdd->sEditPort->setText(rowText(row, 2));
    FormAdd->sEditCom->setText(rowText(row, 3));
    FormAdd->setWindowTitle(QString::fromLatin1(kFormAddCaptionEdit));
    FormAdd->LabelNumZ->setText(QString::number(row));
    FormAdd->setStoredPassword(read_pass_file(row));
    FormAdd->exec();
    sListView1->setFocus();
}

void TVantor::sbDelClick()
{
    const int row = rowToWorkOn();
    if (row < 0)
        return;
    // What the user confirms is the computer the row shows now.
    const ComputerRecord shown = shownRecord(row);
    if (ShowMessage(MessageTable::text(Msg::ConfirmDelete), MsgKind::Confirmation, MsgButtons::YesNo, this) !=
        MsgResult::Yes) {
        sListView1->setFocus();
        return;
    }
    Del_zap(row, shown);
}

void TVantor::sButton1Click() { close(); }

void TVantor::Help1Click() { openHelp(this); }

void TVantor::Homepage1Click() { shellOpener().openUrl(homePageUrl()); }

void TVantor::About2Click() { FormAbout->exec(); }

void TVantor::N1Click() { macroClick(0); }
void TVantor::N2Click() { macroClick(1); }
void TVantor::N3Click() { macroClick(2); }
void TVantor::N4Click() { macroClick(3); }
void TVantor::N5Click() { macroClick(4); }
void TVantor::N6Click() { macroClick(5); }
void TVantor::N7Click() { macroClick(6); }
void TVantor::N8Click() { macroClick(7); }
void TVantor::N9Click() { macroClick(8); }
void TVantor::N10Click() { macroClick(9); }

void TVantor::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_listCheck)
        m_listCheck->start();
}

void TVantor::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
}

void TVantor::closeEvent(QCloseEvent* event)
{
    // The main window's close ends the program; nothing is saved but the
    // window's size.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        keepWindowSize(this, QStringLiteral("MainWindowSize"));
        QCoreApplication::exit(0);
    }
}

} // namespace zelmora
