#include "audit/ui/JournalWindow.h"

#include "audit/ui/JournalCaptions.h"
#include "audit/ui/JournalModel.h"
#include "base/Errors.h"
#include "base/ProgramState.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"
#include "widgets/Skin.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zelmora {

JournalWindow::JournalWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormJournal"));
    setModal(true);
    registerCaptions(objectName(), journalCaptions());

    auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    lblComputer = named(new QLabel(this), "lblComputer");
    edComputer = named(new QLineEdit(this), "edComputer");
    lblComputer->setBuddy(edComputer);
    lblUser = named(new QLabel(this), "lblUser");
    edUser = named(new QLineEdit(this), "edUser");
    lblUser->setBuddy(edUser);
    chkSince = named(new QCheckBox(this), "chkSince");
    dtSince = named(new QDateEdit(QDate::currentDate().addDays(-7), this), "dtSince");
    chkUntil = named(new QCheckBox(this), "chkUntil");
    dtUntil = named(new QDateEdit(QDate::currentDate(), this), "dtUntil");
    for (QDateEdit* d : {dtSince, dtUntil}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(false);
    }
    dtSince->setAccessibleName(QStringLiteral("From date"));
    dtUntil->setAccessibleName(QStringLiteral("To date"));
    btnShow = named(new QPushButton(this), "btnShow");
    btnShow->setDefault(true);
    btnClose = named(new QPushButton(this), "btnClose");
    lblCount = named(new QLabel(this), "lblCount");

    m_model = new JournalModel(this);
    JournalTable = named(new QTableView(this), "JournalTable");
    JournalTable->setModel(m_model);
    JournalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    JournalTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JournalTable->verticalHeader()->hide();
    JournalTable->horizontalHeader()->setStretchLastSection(true);
    JournalTable->setAlternatingRowColors(true);
    JournalTable->setAccessibleName(QStringLiteral("Audit journal entries"));

    auto* filters = new QGridLayout;
    filters->addWidget(lblComputer, 0, 0);
    filters->addWidget(edComputer, 0, 1);
    filters->addWidget(lblUser, 0, 2);
    filters->addWidget(edUser, 0, 3);
    filters->addWidget(chkSince, 1, 0);
    filters->addWidget(dtSince, 1, 1);
    filters->addWidget(chkUntil, 1, 2);
    filters->addWidget(dtUntil, 1, 3);
    filters->addWidget(btnShow, 0, 4);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount, 1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(JournalTable, 1);
    layout->addLayout(bottom);
    resize(scaledSize(this, 980, 520));

    connect(chkSince, &QCheckBox::toggled, dtSince, &QWidget::setEnabled);
    connect(chkUntil, &QCheckBox::toggled, dtUntil, &QWidget::setEnabled);
    connect(btnShow, &QPushButton::clicked, this, guarded([this] { btnShowClick(); }));
    connect(btnClose, &QPushButton::clicked, this, guarded([this] { btnCloseClick(); }));
    connect(edComputer, &QLineEdit::returnPressed, this, guarded([this] { btnShowClick(); }));
    connect(edUser, &QLineEdit::returnPressed, this, guarded([this] { btnShowClick(); }));

    applyLanguage(isRussian());
}

AuditFilter JournalWindow::filter() const
{
    AuditFilter f;
    f.computer = edComputer->text().trimmed();
    f.user = edUser->text().trimmed();
    if (chkSince->isChecked())
        f.since = QDateTime(dtSince->date(), QTime(0, 0), Qt::LocalTime);
    if (chkUntil->isChecked())
        f.until = QDateTime(dtUntil->date().addDays(1), QTime(0, 0), Qt::LocalTime);
    return f;
}

void JournalWindow::FormShow() { btnShowClick(); }

void JournalWindow::btnShowClick()
{
    const QString folder = m_folder.isEmpty() ? DataDir() : m_folder;
    QList<AuditEntry> entries;
    try {
        entries = readAuditEntries(folder, filter());
    } catch (const IoError& e) {
        m_model->setEntries({});
        lblCount->setText(journalCountText(0, m_russian));
        ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    m_model->setEntries(std::move(entries));
    lblCount->setText(journalCountText(m_model->rowCount(), m_russian));
    JournalTable->resizeColumnsToContents();
}

void JournalWindow::btnCloseClick() { accept(); }

void JournalWindow::applyLanguage(bool russian)
{
    m_russian = russian;
    applyCaptions(this, russian);
    m_model->setRussian(russian);
    lblCount->setText(journalCountText(m_model->rowCount(), russian));
}

void JournalWindow::EnglishLang_FormJournal() { applyLanguage(false); }
void JournalWindow::RussianLang_FormJournal() { applyLanguage(true); }

void JournalWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyLanguage(isRussian());
    runGuarded([this] { FormShow(); });
}

} // namespace zelmora
