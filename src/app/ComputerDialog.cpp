#include "app/ComputerDialog.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "platform/FontProbe.h"
#include "records/ComputerDialogCaptions.h"
#include "records/ComputerDialogRules.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/FieldInputFilter.h"
#include "widgets/MessageBox.h"
#include "widgets/Skin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelmora {
namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void describe(QWidget* w, const QString& accessibleName)
{
    w->setAccessibleName(accessibleName);
    w->setAccessibleDescription(w->objectName());
}

// Only typed characters are filtered; editing and navigation keys (arrows,
// Delete, shortcuts with Ctrl) carry no printable text and pass.
bool discardTyped(const QKeyEvent* key, bool allowDot)
{
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c == QLatin1Char('\b') || c == QLatin1Char('\t') || c.unicode() < 0x20)
            continue;
        if (isAsciiDigit(c))
            continue;
        if (allowDot && c == QLatin1Char('.'))
            continue;
        return true;
    }
    return false;
}

} // namespace

TFormAdd::TFormAdd(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QString::fromLatin1(kFormAddObjectName));
    setWindowTitle(QString::fromLatin1(kFormAddCaptionAdd));
    setModal(true);
    applySkin(this);
    registerCaptions(objectName(), formAddCaptions());
    buildControls();

    reserveCaptionSpace(this, formAddCaptions());
    setMinimumSize(minimumSizeHint().expandedTo(QSize(scaled(this, 431), scaled(this, 277))));
    setFixedSize(minimumSize().expandedTo(sizeHint()));

    connect(sRadioIP, &QRadioButton::clicked, this, guarded([this] { sRadioIPClick(); }));
    connect(sRadioName, &QRadioButton::clicked, this, guarded([this] { sRadioNameClick(); }));
    connect(BoxPasser, &QCheckBox::clicked, this, guarded([this] { BoxPasserClick(); }));
    connect(sBitBtn1, &QPushButton::clicked, this, guarded([this] { sBitBtn1Click(); }));
    connect(sBitBtn2, &QPushButton::clicked, this, guarded([this] { sBitBtn2Click(); }));
    sEditIP->installEventFilter(this);
    sEditPort->installEventFilter(this);
    // Pasted and dropped text obeys the same rules as typed keys; the length
    // limits apply to what comes in, so an edited record's texts stay whole.
    new FieldInputFilter(
        sEditIP, [](QChar c) { return isAsciiDigit(c) || c == QLatin1Char('.'); }, IpFieldLength);
    new FieldInputFilter(sEditPort, isAsciiDigit, PortFieldLength);

    FormCreate();
}

void TFormAdd::buildControls()
{
    sGroupBox1 = named(new QGroupBox(this), "sGroupBox1");
    sRadioIP = named(new QRadioButton(QStringLiteral("IP"), sGroupBox1), "sRadioIP");
    sRadioName = named(new QRadioButton(sGroupBox1), "sRadioName");
    sEditIP = named(new QLineEdit(sGroupBox1), "sEditIP");
    describe(sEditIP, QStringLiteral("IP address"));
    sEditName = named(new QLineEdit(sGroupBox1), "sEditName");
    describe(sEditName, QStringLiteral("Computer name"));
    sLabel1 = named(new QLabel(sGroupBox1), "sLabel1");
    sEditPort = named(new QLineEdit(sGroupBox1), "sEditPort");
    sLabel1->setBuddy(sEditPort);
    sLabel2 = named(new QLabel(sGroupBox1), "sLabel2");
    sEditCom = named(new QLineEdit(sGroupBox1), "sEditCom");
    sLabel2->setBuddy(sEditCom);

    auto* g1 = new QGridLayout(sGroupBox1);
    g1->addWidget(sRadioIP, 0, 0);
    g1->addWidget(sEditIP, 0, 1);
    g1->addWidget(sRadioName, 1, 0);
    g1->addWidget(sEditName, 1, 1);
    g1->addWidget(sLabel1, 2, 0);
    g1->addWidget(sEditPort, 2, 1);
    g1->addWidget(sLabel2, 3, 0);
    g1->addWidget(sEditCom, 3, 1);
    g1->setColumnStretch(1, 1);

    sGroupBox2 = named(new QGroupBox(this), "sGroupBox2");
    BoxPasser = named(new QCheckBox(sGroupBox2), "BoxPasser");
    sLps1 = named(new QLabel(sGroupBox2), "sLps1");
    sEditPS = named(new QLineEdit(sGroupBox2), "sEditPS");
    sLps2 = named(new QLabel(sGroupBox2), "sLps2");
    sEditCon = named(new QLineEdit(sGroupBox2), "sEditCon");
    for (QLineEdit* e : {sEditPS, sEditCon})
        e->setEchoMode(QLineEdit::Password);
    describe(sEditPS, QStringLiteral("Server password"));
    describe(sEditCon, QStringLiteral("Confirm server password"));
    sLps1->setBuddy(sEditPS);
    sLps2->setBuddy(sEditCon);
    auto* g2 = new QGridLayout(sGroupBox2);
    g2->addWidget(BoxPasser, 0, 0, 1, 2);
    g2->addWidget(sLps1, 1, 0);
    g2->addWidget(sEditPS, 1, 1);
    g2->addWidget(sLps2, 2, 0);
    g2->addWidget(sEditCon, 2, 1);
    g2->setColumnStretch(1, 1);

    sBitBtn1 = named(new QPushButton(this), "sBitBtn1");
    sBitBtn2 = named(new QPushButton(this), "sBitBtn2");
    for (QPushButton* b : {sBitBtn1, sBitBtn2})
        b->setMinimumSize(scaled(this, 91), scaled(this, 25));
    sBitBtn1->setDefault(true);
    LabelNumZ = named(new QLabel(QStringLiteral("0"), this), "LabelNumZ");
    LabelNumZ->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(sGroupBox1);
    outer->addWidget(sGroupBox2);
    outer->addStretch(1);
    outer->addLayout(buttons);
}

void TFormAdd::FormCreate()
{
    F_Clear();
    TestFont();
    if (isRussian())
        RussianLang_FormAdd();
    else
        EnglishLang_FormAdd();
}

void TFormAdd::FormShow()
{
    if (sRadioIP->isChecked())
        sEditIP->setFocus();
    else
        sEditName->setFocus();
}

void TFormAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
    FormShow();
}

void TFormAdd::sRadioIPClick()
{
    if (!sRadioIP->isChecked())
        return;
    sEditIP->setEnabled(true);
    sEditName->setEnabled(false);
    sEditName->clear();
}

void TFormAdd::sRadioNameClick()
{
    if (!sRadioName->isChecked())
        return;
    sEditIP->setEnabled(false);
    sEditIP->clear();
    sEditName->setEnabled(true);
    // The record's own name, now shown where the user can change it.
    if (!m_hiddenName.isEmpty() && sEditName->text().isEmpty())
        sEditName->setText(m_hiddenName);
    m_hiddenName.clear();
}

void TFormAdd::setPasswordControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(sLps1), static_cast<QWidget*>(sLps2), static_cast<QWidget*>(sEditPS),
                       static_cast<QWidget*>(sEditCon)})
        w->setEnabled(enabled);
}

void TFormAdd::BoxPasserClick()
{
    const bool on = BoxPasser->isChecked();
    setPasswordControlsEnabled(on);
    if (!on) {
        sEditPS->clear();
        sEditCon->clear();
    }
}

bool TFormAdd::sEditIPKeyPress(const QKeyEvent* key) const { return discardTyped(key, true); }
bool TFormAdd::sEditPortKeyPress(const QKeyEvent* key) const { return discardTyped(key, false); }

bool TFormAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (watched == sEditIP && sEditIPKeyPress(key))
            return true;
        if (watched == sEditPort && sEditPortKeyPress(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormAdd::TestIP(const QString& text) { return zelmora::TestIP(text); }

void TFormAdd::sBitBtn1Click()
{
    // The same rules as every other way into the list (an import): only what
    // to clear and where the focus goes belong to the window.
    const ComputerEntry entry = enteredComputer();
    const EntryProblem problem = checkComputerEntry(entry);
    if (problem != EntryProblem::None) {
        ShowMessage(entryProblemText(problem), MsgKind::Warning, MsgButtons::Ok, this);
        switch (problem) {
        case EntryProblem::BadIp:
            sEditIP->clear();
            sEditIP->setFocus();
            break;
        case EntryProblem::BadPort:
            sEditPort->setFocus();
            break;
        case EntryProblem::PasswordMismatch:
            sEditPS->clear();
            sEditCon->clear();
            break;
        case EntryProblem::PasswordTooLong:
        case EntryProblem::PasswordUnstorable:
            sEditPS->clear();
            sEditCon->clear();
            sEditPS->setFocus();
            break;
        case EntryProblem::NoName:
        case EntryProblem::None:
            break;
        }
        return;
    }

    const QString ip = sEditIP->text();
    // A name the dialog did not show stays with the record.
    const QString name = sEditName->isEnabled() ? sEditName->text() : m_hiddenName;
    const QString port = sEditPort->text();
    const QString comment = sEditCom->text();
    int row = 0;
    if (windowTitle() != QLatin1String(kFormAddCaptionAdd)) {
        bool ok = false;
        row = LabelNumZ->text().toInt(&ok);
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(LabelNumZ->text()));
        Vantor->setRowTexts(row, ip, name, port, comment);
        if (!Vantor->write_EDITDATA(row)) {
            // Another console changed that record: the list was loaded again
            // and the user told; nothing was written.
            F_Clear();
            reject();
            return;
        }
    } else {
        Vantor->appendRow(ip, name, port, comment);
        row = Vantor->write_NEWDATA();
    }
    Vantor->setRowImage(row);
    F_Clear();
    accept();
    Vantor->selectRow(row);
}

void TFormAdd::sBitBtn2Click()
{
    F_Clear();
    reject();
}

void TFormAdd::F_Clear()
{
    sRadioIP->setChecked(true);
    sRadioName->setChecked(false);
    sEditIP->setEnabled(true);
    sEditIP->clear();
    sEditName->clear();
    sEditName->setEnabled(false);
    sEditPort->setText(DefaultPortText);
    sEditCom->clear();
    LabelNumZ->setText(QStringLiteral("0"));
    m_hiddenName.clear();
    BoxPasser->setChecked(false);
    sEditPS->clear();
    sEditCon->clear();
    setPasswordControlsEnabled(false);
}

void TFormAdd::TestFont()
{
    const bool wingdings = fontProbe().hasScalableFamily(QStringLiteral("Wingdings"));
    for (QLineEdit* e : {sEditPS, sEditCon}) {
        if (wingdings) {
            e->setFont(QFont(QStringLiteral("Wingdings")));
            e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 108; }"));
        } else {
            e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        }
    }
    setWingdingsAvailable(wingdings);
}

void TFormAdd::EnglishLang_FormAdd() { applyCaptions(this, false); }
void TFormAdd::RussianLang_FormAdd() { applyCaptions(this, true); }

bool TFormAdd::passwordOption() const { return BoxPasser->isChecked(); }

ComputerEntry TFormAdd::enteredComputer() const
{
    ComputerEntry entry;
    entry.byAddress = sEditIP->isEnabled();
    entry.ip = sEditIP->text();
    entry.name = sEditName->text();
    entry.port = sEditPort->text();
    entry.comment = sEditCom->text();
    entry.passwordOption = BoxPasser->isChecked();
    entry.password = sEditPS->text();
    entry.confirmation = sEditCon->text();
    return entry;
}
QString TFormAdd::passwordText() const { return sEditPS->text(); }

void TFormAdd::setIpMode(bool ip)
{
    sRadioIP->setChecked(ip);
    sRadioName->setChecked(!ip);
    if (ip)
        sRadioIPClick();
    else
        sRadioNameClick();
}

void TFormAdd::setHiddenName(const QString& name) { m_hiddenName = name; }

void TFormAdd::setStoredPassword(const QString& password)
{
    if (!password.isEmpty()) {
        sEditPS->setText(password);
        sEditCon->setText(password);
        BoxPasser->setChecked(true);
        setPasswordControlsEnabled(true);
    } else {
        BoxPasser->setChecked(false);
        setPasswordControlsEnabled(false);
        sEditPS->clear();
        sEditCon->clear();
    }
}

} // namespace zelmora
