#include "enrol/ui/ScanWindow.h"

#include "base/Messages.h"
#include "base/ProgramState.h"
#include "base/UiPost.h"
#include "enrol/EnrolCaptions.h"
#include "enrol/ScanRange.h"
#include "records/ComputerDialogRules.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/FieldInputFilter.h"
#include "widgets/MessageBox.h"
#include "widgets/Skin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace zelmora {
namespace {

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

ScanWindow::ScanWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(kFormScanObjectName));
    setModal(true);
    applySkin(this);

    LabelRange = named(new QLabel(this), "LabelRange");
    EditRange = named(new QLineEdit(this), "EditRange");
    EditRange->setPlaceholderText(QStringLiteral("10.1.2.0/24"));
    LabelRange->setBuddy(EditRange);
    LabelPort = named(new QLabel(this), "LabelPort");
    EditPort = named(new QLineEdit(DefaultPortText, this), "EditPort");
    EditPort->setMaxLength(5);
    new FieldInputFilter(
        EditPort, [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }, 5);
    EditPort->setFixedWidth(scaled(this, 60));
    LabelPort->setBuddy(EditPort);
    ButtonStart = named(new QPushButton(this), "ButtonStart");
    ButtonStart->setDefault(true);
    ButtonStop = named(new QPushButton(this), "ButtonStop");
    ButtonStop->setAutoDefault(false);
    Progress = named(new QProgressBar(this), "Progress");
    Progress->setRange(0, 1);
    Progress->setValue(0);

    GroupFound = named(new QGroupBox(this), "GroupFound");
    ListFound = named(new QTableView(GroupFound), "ListFound");
    m_model = new QStandardItemModel(0, 4, ListFound);
    ListFound->setModel(m_model);
    ListFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFound->verticalHeader()->hide();
    ListFound->verticalHeader()->setDefaultSectionSize(scaled(this, 20));
    ListFound->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {120, 60, 200};
    for (int c = 0; c < 3; ++c)
        ListFound->setColumnWidth(c, scaled(this, widths[c]));
    auto* g = new QVBoxLayout(GroupFound);
    g->addWidget(ListFound);

    LabelSummary = named(new QLabel(this), "LabelSummary");
    LabelSummary->setWordWrap(true);
    ButtonImport = named(new QPushButton(this), "ButtonImport");
    ButtonImport->setAutoDefault(false);
    ButtonClose = named(new QPushButton(this), "ButtonClose");
    ButtonClose->setAutoDefault(false);
    for (QPushButton* b : {ButtonStart, ButtonStop, ButtonImport, ButtonClose})
        b->setMinimumSize(scaled(this, 91), scaled(this, 25));

    auto* top = new QGridLayout;
    top->addWidget(LabelRange, 0, 0);
    top->addWidget(EditRange, 0, 1);
    top->addWidget(LabelPort, 0, 2);
    top->addWidget(EditPort, 0, 3);
    top->addWidget(ButtonStart, 0, 4);
    top->addWidget(ButtonStop, 0, 5);
    top->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LabelSummary, 1);
    bottom->addWidget(ButtonImport);
    bottom->addWidget(ButtonClose);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(Progress);
    outer->addWidget(GroupFound, 1);
    outer->addLayout(bottom);
    resize(scaledSize(this, 640, 420));

    connect(ButtonStart, &QPushButton::clicked, this, guarded([this] { ButtonStartClick(); }));
    connect(ButtonStop, &QPushButton::clicked, this, guarded([this] { ButtonStopClick(); }));
    connect(ButtonImport, &QPushButton::clicked, this, guarded([this] { accept(); }));
    connect(ButtonClose, &QPushButton::clicked, this, guarded([this] { reject(); }));

    registerCaptions(objectName(), formScanCaptions());
    applyLanguage(isRussian());
    updateButtons();
}

ScanWindow::~ScanWindow()
{
    m_stop = true;
    join();
}

void ScanWindow::EnglishLang_FormScan() { applyLanguage(false); }
void ScanWindow::RussianLang_FormScan() { applyLanguage(true); }

void ScanWindow::applyLanguage(bool russian)
{
    applyCaptions(this, russian);
    ListFound->setAccessibleName(GroupFound->title());
    Progress->setAccessibleName(windowTitle());
}

void ScanWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
    EditRange->setFocus();
}

void ScanWindow::updateButtons()
{
    const bool busy = running();
    ButtonStart->setEnabled(!busy);
    ButtonStop->setEnabled(busy);
    EditRange->setEnabled(!busy);
    EditPort->setEnabled(!busy);
    ButtonImport->setEnabled(!busy && !m_found.isEmpty());
}

void ScanWindow::ButtonStartClick()
{
    if (running())
        return;
    const ScanRange range = parseScanRange(EditRange->text());
    if (!range.error.isEmpty()) {
        ShowMessage(range.error, MsgKind::Warning, MsgButtons::Ok, this);
        EditRange->setFocus();
        return;
    }
    bool ok = false;
    const int port = EditPort->text().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        ShowMessage(extraMessage(ExtraMsg::ScanBadPort), MsgKind::Warning, MsgButtons::Ok, this);
        EditPort->setFocus();
        return;
    }
    join();
    m_found.clear();
    m_model->removeRows(0, m_model->rowCount());
    m_last.reset();
    LabelSummary->clear();
    Progress->setRange(0, static_cast<int>(range.addresses.size()));
    Progress->setValue(0);
    m_stop = false;
    m_finished = false;
    m_worker = std::thread([this, addresses = range.addresses, port] {
        AgentScan scan;
        ScanResult result = scan.run(
            addresses, port, [this](int done, int) { UiPost::post(this, [this, done] { Progress->setValue(done); }); },
            [this](const ScanFound& f) { UiPost::post(this, [this, f] { addFound(f); }); }, &m_stop);
        UiPost::post(this, [this, result = std::move(result)] { scanEnded(result); });
    });
    updateButtons();
}

void ScanWindow::ButtonStopClick()
{
    m_stop = true;
    LabelSummary->setText(extraMessage(ExtraMsg::RunStopping));
}

void ScanWindow::addFound(const ScanFound& f)
{
    m_found.append(f);
    QList<QStandardItem*> row{new QStandardItem(f.address), new QStandardItem(QString::number(f.port)),
                              new QStandardItem(f.name),
                              new QStandardItem(f.password ? QStringLiteral("\u2713") : QString())};
    m_model->appendRow(row);
    updateButtons();
}

void ScanWindow::scanEnded(const ScanResult& result)
{
    join();
    m_last = std::make_unique<ScanResult>(result);
    QString summary = extraMessage(ExtraMsg::ScanSummary)
                          .arg(result.found.size())
                          .arg(result.refused)
                          .arg(result.noAnswer)
                          .arg(result.noGreeting);
    if (result.stopped)
        summary += QStringLiteral("; ") + extraMessage(ExtraMsg::ScanNotTried).arg(result.notTried);
    LabelSummary->setText(summary);
    LabelSummary->setAccessibleName(summary);
    updateButtons();
    emit searchEnded();
}

void ScanWindow::join()
{
    if (m_worker.joinable())
        m_worker.join();
    m_finished = true;
}

void ScanWindow::done(int result)
{
    // Closing stops the search; those under way end within their time limits.
    m_stop = true;
    join();
    updateButtons();
    QDialog::done(result);
}

QList<ImportRow> ScanWindow::chosenRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : ListFound->selectionModel()->selectedRows())
        rows.append(i.row());
    if (rows.isEmpty())
        for (int i = 0; i < m_found.size(); ++i)
            rows.append(i);
    std::sort(rows.begin(), rows.end());
    QList<ImportRow> out;
    for (int r : rows) {
        const ScanFound& f = m_found.at(r);
        ImportRow row;
        row.line = r + 1;
        row.entry.byAddress = true;
        row.entry.ip = f.address;
        row.entry.port = QString::number(f.port);
        row.entry.comment = f.name;
        out.append(row);
    }
    return out;
}

} // namespace zelmora
