#include "enrol/ui/ImportWindow.h"

#include "base/Messages.h"
#include "base/ProgramState.h"
#include "enrol/EnrolCaptions.h"
#include "enrol/ui/ImportPreviewModel.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmora {

ImportWindow::ImportWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(kFormImportObjectName));
    setModal(true);
    applySkin(this);

    LabelFile = new QLabel(this);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelFile->setTextFormat(Qt::PlainText);
    GroupRows = new QGroupBox(this);
    GroupRows->setObjectName(QStringLiteral("GroupRows"));
    ListRows = new QTableView(GroupRows);
    ListRows->setObjectName(QStringLiteral("ListRows"));
    m_model = new ImportPreviewModel(ListRows);
    ListRows->setModel(m_model);
    ListRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListRows->verticalHeader()->hide();
    ListRows->verticalHeader()->setDefaultSectionSize(scaled(this, 20));
    ListRows->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {50, 130, 150, 60, 150, 60};
    for (int c = 0; c < 6; ++c)
        ListRows->setColumnWidth(c, scaled(this, widths[c]));
    auto* g = new QVBoxLayout(GroupRows);
    g->addWidget(ListRows);

    BoxUpdate = new QCheckBox(this);
    BoxUpdate->setObjectName(QStringLiteral("BoxUpdate"));
    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    LabelSummary->setWordWrap(true);
    ButtonImport = new QPushButton(this);
    ButtonImport->setObjectName(QStringLiteral("ButtonImport"));
    ButtonImport->setDefault(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);
    for (QPushButton* b : {ButtonImport, ButtonCancel})
        b->setMinimumSize(scaled(this, 91), scaled(this, 25));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LabelSummary, 1);
    buttons->addWidget(ButtonImport);
    buttons->addWidget(ButtonCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(LabelFile);
    outer->addWidget(GroupRows, 1);
    outer->addWidget(BoxUpdate);
    outer->addLayout(buttons);
    resize(scaledSize(this, 1000, 460)); // a 50-character name, a comment and the reason side by side

    connect(BoxUpdate, &QCheckBox::toggled, this, guarded([this] { judge(); }));
    connect(ButtonImport, &QPushButton::clicked, this, guarded([this] { accept(); }));
    connect(ButtonCancel, &QPushButton::clicked, this, guarded([this] { reject(); }));

    registerCaptions(objectName(), formImportCaptions());
    if (isRussian())
        RussianLang_FormImport();
    else
        EnglishLang_FormImport();
}

void ImportWindow::setRows(const QString& fileName, QList<ImportRow> rows, QList<ComputerRecord> list)
{
    LabelFile->setText(fileName);
    LabelFile->setAccessibleName(fileName);
    m_rows = std::move(rows);
    m_list = std::move(list);
    judge();
}

Duplicates ImportWindow::duplicates() const { return BoxUpdate->isChecked() ? Duplicates::Update : Duplicates::Skip; }

void ImportWindow::judge()
{
    m_plan = planImport(m_rows, m_list, duplicates());
    m_model->setPlan(m_plan);
    // Verdicts and reasons differ in length by language: every column as
    // wide as its texts (the view measures the rows on screen only).
    for (int column = 0; column + 1 < ImportPreviewModel::Columns; ++column)
        ListRows->resizeColumnToContents(column);
    // A long comment (up to 255 characters) must not push the reason of an
    // error out of sight: it is cut at 180 points, its tooltip holds it whole.
    constexpr int kCommentColumn = 4;
    ListRows->setColumnWidth(kCommentColumn, std::min(ListRows->columnWidth(kCommentColumn), scaled(this, 180)));
    const QString summary = extraMessage(ExtraMsg::ImportSummary)
                                .arg(m_plan.added)
                                .arg(m_plan.updated)
                                .arg(m_plan.skipped)
                                .arg(m_plan.errors);
    LabelSummary->setText(summary);
    LabelSummary->setAccessibleName(summary);
    // Nothing to write: only Cancel makes sense.
    ButtonImport->setEnabled(m_plan.added + m_plan.updated > 0);
}

void ImportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
    ListRows->setFocus();
}

void ImportWindow::EnglishLang_FormImport()
{
    applyCaptions(this, false);
    ListRows->setAccessibleName(GroupRows->title());
    judge();
}

void ImportWindow::RussianLang_FormImport()
{
    applyCaptions(this, true);
    ListRows->setAccessibleName(GroupRows->title());
    judge();
}

} // namespace zelmora
