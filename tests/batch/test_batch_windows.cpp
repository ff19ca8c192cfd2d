// The batch work window, the log window, the macro prompt and the macro menu
// entries, as real windows under the offscreen platform, with a scripted agent.
#include "BatchFixture.h"
#include "app/MainWindow.h"
#include "base/Messages.h"
#include "batch/BatchCaptions.h"
#include "batch/RunProgressText.h"
#include "batch/SelectionFile.h"
#include "batch/SelectionRecord.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/MacroPrompt.h"
#include "widgets/CaptionApply.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocument>

#include <sys/stat.h>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const QStringList kBanner = {QString(31, '*'), "PLEASE !!! WAIT FINISH !!!", QString(31, '*'), QString(38, '*'),
                             "************  FINISH !!!  ***********"};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tick(int row, bool on = true)
{
    QAbstractItemModel* list = FormPack->ListPack->model();
    list->setData(list->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Types a name into the macro prompt and presses Ok.
void answerMacroName(const QString& name)
{
    whenModal("FormMacro", [name](QWidget*) {
        FormMacro->sEdit1->setText(name);
        FormMacro->sButton1->click();
    });
}

// Waits for the run's last line, then closes the log window with its button.
void finishAndCloseLog(QStringList* seen = nullptr)
{
    whenModal("FormPackCom", [seen](QWidget*) {
        QVERIFY(waitUntil([] { return FormPackCom->lines().contains("************  FINISH !!!  ***********"); }));
        if (seen)
            *seen = FormPackCom->lines();
        FormPackCom->sButton1->click();
    });
}

// No caption or text of the log window is cut: one-line labels and buttons
// hold their text, the word-wrapped summary its lines.
void verifyNothingClipped(QWidget* window)
{
    for (QLabel* l : window->findChildren<QLabel*>()) {
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        QVERIFY2(l->wordWrap() || l->sizeHint().width() <= l->width(), qPrintable(l->objectName() + ": " + l->text()));
        QVERIFY2(needed <= l->height(), qPrintable(l->objectName() + ": " + l->text()));
    }
    for (QPushButton* b : window->findChildren<QPushButton*>())
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->objectName() + ": " + b->text()));
}

} // namespace

class TestBatchWindows : public QObject {
    Q_OBJECT
private slots:
    void captionsOfBothLanguages()
    {
        BatchFixture f;
        struct W {
            QWidget* window;
            QList<CaptionEntry> table;
            std::function<void(bool)> apply;
        };
        const W windows[] = {
            {FormPack, formPackCaptions(),
             [](bool ru) { ru ? FormPack->RussianLang_FormPack() : FormPack->EnglishLang_FormPack(); }},
            {FormPackCom, formPackComCaptions(),
             [](bool ru) { ru ? FormPackCom->RussianLang_FormPackCom() : FormPackCom->EnglishLang_FormPackCom(); }},
            {FormMacro, formMacroCaptions(),
             [](bool ru) { ru ? FormMacro->RussianLang_FormMacro() : FormMacro->EnglishLang_FormMacro(); }},
        };
        for (bool russian : {true, false}) {
            applyLanguageToSecondaryWindows(russian);
            for (const W& w : windows) {
                for (const CaptionEntry& c : w.table)
                    QCOMPARE(captionShown(w.window, c.control), c.text(russian));
            }
        }
    }

    // The forms' fixed layout: client sizes, and where each control sits
    // (x and y of -1: only the size is fixed).
    void fixedLayout()
    {
        BatchFixture f;
        struct Box {
            QWidget* window;
            const char* control; // empty: the window's client area
            int x, y, w, h;
        };
        const Box boxes[] = {
            {FormPack, "", -1, -1, 748, 317},           {FormPack, "sGroupBox1", 8, 0, 417, 275},
            {FormPack, "ListPack", -1, -1, 401, 241},   {FormPack, "sGroupBox2", 432, 0, 145, 89},
            {FormPack, "sGroupBox3", 432, 88, 145, 89}, {FormPack, "sGroupBox4", 432, 176, 145, 89},
            {FormPack, "sGroupBox5", 592, 0, 145, 89},  {FormPack, "sGroupBox6", 592, 88, 145, 89},
            {FormPack, "sBitBtn1", 8, 282, 129, 25},    {FormPack, "sBitBtn2", 152, 282, 129, 25},
            {FormPack, "sBitBtn3", 296, 282, 129, 25},  {FormPack, "sBitBtn4", 600, 240, 137, 25},
            {FormPack, "sBitBtn5", 600, 282, 137, 25},  {FormPack, "sLabel1", 584, 215, 96, 20},
            {FormPack, "sSpinEdit1", 684, 214, 53, 22}, {FormPackCom, "", -1, -1, 537, 375},
            {FormPackCom, "sMemo1", 8, 8, 321, 329},    {FormPackCom, "sButton1", 232, 344, 97, 25},
            {FormMacro, "", -1, -1, 243, 86},           {FormMacro, "sEdit1", 8, 24, 225, -1},
            {FormMacro, "sButton1", 48, 56, 91, 25},    {FormMacro, "sButton2", 144, 56, 91, 25},
        };
        for (const Box& b : boxes) {
            QWidget* w = *b.control ? b.window->findChild<QWidget*>(QString::fromLatin1(b.control)) : b.window;
            QVERIFY2(w, b.control);
            const QString where = b.window->objectName() + "/" + QString::fromLatin1(b.control);
            if (b.x >= 0)
                QCOMPARE(where + QString(" at %1,%2").arg(w->x()).arg(w->y()),
                         where + QString(" at %1,%2").arg(b.x).arg(b.y));
            QCOMPARE(where + QString(" width %1").arg(w->width()), where + QString(" width %1").arg(b.w));
            if (b.h >= 0)
                QCOMPARE(where + QString(" height %1").arg(w->height()), where + QString(" height %1").arg(b.h));
        }
        // The count of computers at once sits in the free space below
        // "Synchronize time", touching no control placed before it, and its
        // caption fits in both languages.
        for (QWidget* added : {static_cast<QWidget*>(FormPack->sLabel1), static_cast<QWidget*>(FormPack->sSpinEdit1)}) {
            for (QWidget* other : FormPack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == FormPack->sLabel1 || other == FormPack->sSpinEdit1 || other == FormPack->sCheckBox6)
                    continue;
                QVERIFY2(!added->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
            }
        }
        QVERIFY(FormPack->sLabel1->geometry().top() >= 212); // below sCheckBox6's 20 pixels
        // Tick failed ones sits below the separator between Creat macro
        // command and Close, touching nothing.
        QCOMPARE(FormPack->sBitBtn6->geometry(), QRect(432, 282, 161, 25));
        for (QWidget* other : FormPack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != FormPack->sBitBtn6)
                QVERIFY2(!FormPack->sBitBtn6->geometry().intersects(other->geometry()),
                         qPrintable(other->objectName()));
        }
        // The log window's panel lies right of the log and Close, whose part
        // of the window keeps its 337 x 375.
        for (QWidget* w : FormPackCom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == FormPackCom->sMemo1 || w == FormPackCom->sButton1)
                QVERIFY(w->geometry().right() < TFormPackCom::LogPartWidth);
            else
                QVERIFY2(w->geometry().left() >= TFormPackCom::LogPartWidth && w->geometry().right() < 537 &&
                             w->geometry().bottom() < 375,
                         qPrintable(w->objectName()));
        }
        for (bool russian : {false, true}) {
            applyLanguageToSecondaryWindows(russian);
            QVERIFY2(FormPack->sLabel1->sizeHint().width() <= FormPack->sLabel1->width(),
                     qPrintable(QString::number(FormPack->sLabel1->sizeHint().width())));
        }
        QCOMPARE(FormPack->sSpinEdit1->minimum(), 1);
        QCOMPARE(FormPack->sSpinEdit1->maximum(), BatchParallelMax);
        QVERIFY(FormPack->ListPack->columnWidth(0) >= 100); // grown for the widest address
        QCOMPARE(FormPack->ListPack->columnWidth(1), 140);
        QCOMPARE(FormPack->ListPack->columnWidth(2), 60);
        QVERIFY(FormPack->ListPack->columnWidth(3) >= 100); // takes what the list has left
        // The prompt's label stands at 8, 8 above its field, its text not cut.
        QCOMPARE(FormMacro->sLabel1->pos(), QPoint(8, 8));
        for (bool russian : {false, true}) {
            applyLanguageToSecondaryWindows(russian);
            QVERIFY(FormMacro->sLabel1->sizeHint().width() <= FormMacro->sLabel1->width());
            QVERIFY(FormMacro->sLabel1->geometry().bottom() < FormMacro->sEdit1->y());
            const QString dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
            QDir().mkpath(dir);
            FormMacro->show();
            QVERIFY(FormMacro->grab().save(dir + "/macro-prompt-" + (russian ? "ru" : "en") + ".png"));
            FormMacro->hide();
        }
    }

    void russianAtCreation()
    {
        BatchFixture f({}, 1);
        QCOMPARE(FormPack->sBitBtn4->text(), QString::fromUtf8("Выполнить"));
        QCOMPARE(FormPackCom->sButton1->text(), QString::fromUtf8("Закрыть"));
        QCOMPARE(FormMacro->sButton2->text(), QString::fromUtf8("Отмена"));
    }

    void listFromTheComputerFileUntickedWithMaskedPasswords()
    {
        BatchFixture f({{"10.77.0.2", "", "2046", "s3cret-pw"}, {"", "host-b", "2047", ""}});
        FormPack->pack_readfile();
        const QList<PackRow> rows = FormPack->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (PackRow{false, "10.77.0.2", "", "2046", "s3cret-pw"}));
        QCOMPARE(rows[1], (PackRow{false, "", "host-b", "2047", ""}));
        const QAbstractItemModel* list = FormPack->ListPack->model();
        QCOMPARE(list->index(0, 3).data().toString(), TFormPack::passwordMask());
        QCOMPARE(list->index(1, 3).data().toString(), QString());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                for (int role = 0; role < Qt::UserRole + 8; ++role)
                    QVERIFY(!list->index(r, c).data(role).toString().contains("s3cret"));
    }

    // A tick follows a click on its box and the space bar on its row, as in a
    // list with check boxes; assistive technology reads every cell and tick.
    void ticksByMouseKeyboardAndAssistiveTechnology()
    {
        BatchFixture f({{"10.77.0.2", "", "2046", "pw"}, {"", "host-b", "2047", ""}});
        FormPack->pack_readfile();
        FormPack->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormPack));
        QTableView* list = FormPack->ListPack;
        const QModelIndex first = list->model()->index(1, 0);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(first);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(FormPack->rows()[1].ticked, true);
        QCOMPARE(FormPack->rows()[0].ticked, false);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(FormPack->rows()[0].ticked, true);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(FormPack->rows()[0].ticked, false);

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        QVERIFY(a && a->tableInterface());
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Computers of the batch"));
        QAccessibleTableInterface* table = a->tableInterface();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 4);
        const QStringList captions{"IP", "Name", "Port", "Password"};
        const QStringList texts[] = {{"10.77.0.2", "", "2046", TFormPack::passwordMask()}, {"", "host-b", "2047", ""}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(table->columnDescription(c), captions[c]);
                QAccessibleInterface* cell = table->cellAt(r, c);
                QVERIFY(cell);
                QCOMPARE(cell->text(QAccessible::Name), texts[r][c]);
                QCOMPARE(bool(cell->state().checkable), c == 0);
                QCOMPARE(bool(cell->state().checked), c == 0 && r == 1);
            }
        FormPack->hide();
    }

    // The list's keyboard: Space ticks the current row from any cell, Home
    // and End go to the first and last row, Tab leaves the list.
    void listKeyboard()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}, {"10.0.0.2", "", "2046", ""}, {"10.0.0.3", "", "2046", ""}});
        FormPack->pack_readfile();
        FormPack->show();
        FormPack->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FormPack));
        QTableView* list = FormPack->ListPack;
        list->setFocus();
        for (int column : {0, 1, 2, 3}) {
            list->setCurrentIndex(list->model()->index(1, column));
            QTest::keyClick(list, Qt::Key_Space);
            QVERIFY2(FormPack->rows()[1].ticked, qPrintable(QString::number(column)));
            QTest::keyClick(list, Qt::Key_Space);
            QVERIFY(!FormPack->rows()[1].ticked);
        }
        QVERIFY(!FormPack->rows()[0].ticked && !FormPack->rows()[2].ticked);
        list->setCurrentIndex(list->model()->index(1, 2));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 2);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 0);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != list);
        QVERIFY(FormPack->isAncestorOf(QApplication::focusWidget()));
        FormPack->hide();
    }

    // The widest address shows whole beside its check box, the captions
    // stand left as in the main list, and the last column ends at the list's
    // edge, not under its scroll bar.
    void listColumnsFit()
    {
        QList<ListRow> rows;
        for (int i = 0; i < 40; ++i)
            rows.append({QStringLiteral("255.255.255.%1").arg(i + 200 > 255 ? 255 : i + 200), "", "65535", "pw"});
        BatchFixture f(rows);
        FormPack->pack_readfile();
        FormPack->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormPack));
        QTableView* list = FormPack->ListPack;
        QVERIFY(list->verticalScrollBar()->isVisible());
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
        const int text = list->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255"));
        QVERIFY2(list->columnWidth(0) >= text + indicator,
                 qPrintable(QStringLiteral("%1 < %2 + %3").arg(list->columnWidth(0)).arg(text).arg(indicator)));
        QVERIFY(list->horizontalHeader()->defaultAlignment() & Qt::AlignLeft);
        const QHeaderView* header = list->horizontalHeader();
        const int right = header->sectionViewportPosition(3) + header->sectionSize(3);
        QVERIFY2(right <= list->viewport()->width() || list->horizontalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right).arg(list->viewport()->width())));
        QVERIFY(header->sectionSize(3) >= list->fontMetrics().horizontalAdvance(TFormPack::passwordMask()));
        FormPack->hide();
    }

    // The log window: larger than its design size the log grows, Close keeps
    // its place under the log's right edge, the panel its place at the
    // window's right; the size is kept for the next start.
    void logWindowResizesAndKeepsItsSize()
    {
        BatchFixture f;
        FormPackCom->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormPackCom));
        const QSize design = FormPackCom->size();
        QCOMPARE(FormPackCom->minimumSize(), design);
        const QRect memo = FormPackCom->sMemo1->geometry();
        const QRect close = FormPackCom->sButton1->geometry();
        const QRect progress = FormPackCom->sProgressBar1->geometry();
        const QRect save = FormPackCom->sButton3->geometry();
        const QSize bigger = design + QSize(50, 150);
        FormPackCom->resize(bigger);
        QTRY_COMPARE(FormPackCom->size(), bigger);
        QCOMPARE(FormPackCom->sMemo1->geometry(), memo.adjusted(0, 0, 50, 150));
        QCOMPARE(FormPackCom->sButton1->geometry(), close.translated(50, 150));
        QCOMPARE(FormPackCom->sProgressBar1->geometry(), progress.translated(50, 0));
        QCOMPARE(FormPackCom->sButton3->geometry(), save.translated(50, 150));
        FormPackCom->hide();
        QCOMPARE(settingsStore().readString(QStringLiteral("BatchLogSize")),
                 QStringLiteral("%1x%2").arg(bigger.width()).arg(bigger.height()));
        destroyAllWindows();
        createAllWindows();
        QCOMPARE(FormPackCom->size(), bigger);
        FormPackCom->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormPackCom));
        QCOMPARE(FormPackCom->sMemo1->geometry(), memo.adjusted(0, 0, 50, 150));
        FormPackCom->hide();
    }

    void missingComputerFile()
    {
        BatchFixture f;
        QFile::remove(f.dataDir + "/pcdata.dt");
        f.messages.clear();
        FormPack->pack_readfile();
        QCOMPARE(f.texts(), QStringList{"The file with the data is not found\rReinstall the program"});
        QCOMPARE(f.messages.at(0).kind, MsgKind::Error);
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 0);
    }

    void radioPairFollowsItsCheckBox()
    {
        BatchFixture f;
        QVERIFY(!FormPack->sRadioButton1->isEnabled());
        QVERIFY(FormPack->sRadioButton9->isChecked());
        FormPack->sCheckBox5->click();
        QVERIFY(FormPack->sRadioButton9->isEnabled() && FormPack->sRadioButton10->isEnabled());
        FormPack->sRadioButton10->click();
        FormPack->sCheckBox5->click();
        QVERIFY(!FormPack->sRadioButton9->isEnabled() && !FormPack->sRadioButton10->isEnabled());
        QVERIFY(FormPack->sRadioButton10->isChecked()); // unticking keeps the radio
        QVERIFY(!FormPack->sRadioButton3->isEnabled()); // the other pairs are untouched
    }

    void optionsOutliveTheWindowAndCloseEmptiesTheList()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}});
        for (bool byFrame : {false, true}) {
            whenModal("FormPack", [byFrame](QWidget*) {
                QCOMPARE(FormPack->ListPack->model()->rowCount(), 1);
                QVERIFY(!Vantor->isVisible());
                if (!FormPack->sCheckBox2->isChecked())
                    FormPack->sCheckBox2->click();
                if (byFrame)
                    FormPack->close(); // the close box and Alt+F4
                else
                    FormPack->sBitBtn5->click();
            });
            Vantor->sBPack->click();
            QCOMPARE(FormPack->ListPack->model()->rowCount(), 0);
            QVERIFY(Vantor->isVisible());
            QVERIFY(FormPack->sCheckBox2->isChecked());
            QVERIFY(FormPack->sRadioButton3->isEnabled());
        }
    }

    // Escape, wherever the focus is, neither closes the window nor loses a tick.
    void escapeKeepsTheWindowAndItsTicks()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}, {"10.0.0.2", "", "2", ""}, {"10.0.0.3", "", "3", ""}});
        bool ran = false;
        whenModal("FormPack", [&ran](QWidget*) {
            for (int r = 0; r < 3; ++r)
                tick(r);
            for (QWidget* target : {static_cast<QWidget*>(FormPack), static_cast<QWidget*>(FormPack->ListPack),
                                    static_cast<QWidget*>(FormPack->sBitBtn5)}) {
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Escape);
                QCoreApplication::processEvents();
                QVERIFY(FormPack->isVisible());
            }
            QCOMPARE(FormPack->ListPack->model()->rowCount(), 3);
            for (int r = 0; r < 3; ++r)
                QCOMPARE(FormPack->rows()[r].ticked, true);
            ran = true;
            FormPack->sBitBtn5->click();
        });
        Vantor->sBPack->click();
        QVERIFY(ran);
        QVERIFY(!FormPack->isVisible());
        QVERIFY(Vantor->isVisible());
    }

    void saveRefusesWithoutRowsOrTicks()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}});
        FormPack->sBitBtn1->click();
        QCOMPARE(f.texts(), QStringList{"In the list there are no computers"});
        FormPack->pack_readfile();
        FormPack->sBitBtn1->click();
        QCOMPARE(f.texts().last(), QStringLiteral("There are no selected computers"));
        QCOMPARE(f.messages.last().kind, MsgKind::Warning);
        QVERIFY(PackFileDialog::lastFolder().isEmpty()); // no dialog was shown
    }

    void saveWritesTickedRowsAndAsksBeforeOverwriting()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}, {"", "pc-2", "2", "pw2"}, {"10.0.0.3", "", "3", ""}});
        FormPack->pack_readfile();
        tick(1);
        FormPack->setOptions(PackOptions::fromBytes({1, 1, 0, 1, 0, 1}));
        const QString path = f.filesPath("sel.pac");
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn1->click();
        QCOMPARE(PackFileDialog::lastFolder(), f.dataDir + "/FILES/");
        const QByteArray saved = fileBytes(path);
        QCOMPARE(saved.size(), 355);
        QCOMPARE(SelectionRecord::fromBytes(saved).Name, QStringLiteral("pc-2"));
        QCOMPARE(saved.mid(339, 6), QByteArray("\1\1\0\1\0\1", 6));

        // Saving onto it again: No leaves it as it was, Yes replaces it.
        tick(0);
        f.answers = {MsgResult::No};
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn1->click();
        QCOMPARE(f.texts().last(), path + "\r\rThe file exists");
        QCOMPARE(f.messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(fileBytes(path), saved);
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn1->click();
        QCOMPARE(fileBytes(path).size(), 2 * 355);

        // Cancel in the dialog writes nothing.
        PackFileDialog::setNextFileName(QString());
        FormPack->sBitBtn1->click();
        QVERIFY(!QFile::exists(f.filesPath("vantorpack1.pac")));
    }

    void saveIntoAMissingFolderIsReported()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}});
        FormPack->pack_readfile();
        tick(0);
        const QString path = f.dataDir + "/nowhere/sel.pac";
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn1->click();
        QCOMPARE(f.messages.last().kind, MsgKind::Error);
        QVERIFY(f.texts().last().startsWith(path + "\r\r"));
        QVERIFY(!QFile::exists(path));
    }

    void openTicksEveryRowAndAppliesTheOptions()
    {
        BatchFixture f({{"10.9.9.9", "", "9", ""}});
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, true};
        o.device(DeviceClass::Fdd) = {true, false};
        o.computer = {false, false};
        const QString path = f.filesPath("two.pac");
        SelectionFile::save(path, {{true, "10.0.0.1", "", "2046", "pw-one"}, {true, "", "pc-2", "7", ""}}, o);
        FormPack->pack_readfile();
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn2->click();
        const QList<PackRow> rows = FormPack->rows();
        QCOMPARE(rows, (QList<PackRow>{{true, "10.0.0.1", "", "2046", "pw-one"}, {true, "", "pc-2", "7", ""}}));
        QVERIFY(FormPack->sCheckBox1->isChecked() && FormPack->sRadioButton1->isChecked());
        QVERIFY(FormPack->sCheckBox2->isChecked() && FormPack->sRadioButton4->isChecked());
        QVERIFY(FormPack->sRadioButton4->isEnabled());
        QVERIFY(!FormPack->sCheckBox5->isChecked() && FormPack->sRadioButton9->isChecked());
        QVERIFY(!FormPack->sRadioButton9->isEnabled());
    }

    void openAFileWithoutRecordsKeepsTheOptions()
    {
        BatchFixture f({{"10.9.9.9", "", "9", ""}});
        FormPack->pack_readfile();
        FormPack->sCheckBox6->click();
        const QString path = f.filesPath("empty.pac");
        QFile(path).open(QIODevice::WriteOnly);
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn2->click();
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 0);
        QVERIFY(FormPack->sCheckBox6->isChecked());
    }

    // "Save file" under the longest name a file may have.
    void saveUnderTheLongestName()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}});
        FormPack->pack_readfile();
        tick(0);
        const QString path = f.filesPath(QString(251, 's') + ".pac");
        PackFileDialog::setNextFileName(path);
        FormPack->sBitBtn1->click();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.texts().join('|')));
        QCOMPARE(fileBytes(path).size(), 355);
        QCOMPARE(QDir(f.filesPath("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // A selection or macro file that is a FIFO or a link to a device is refused
    // at once, with the reason under "Error open file"; nothing changes.
    void openRefusesSpecialFiles_data()
    {
        QTest::addColumn<bool>("macro");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("says");
        QTest::newRow("selection FIFO") << false << true << "a named pipe";
        // Below the data folder no link is followed, whatever it points at.
        QTest::newRow("selection link to /dev/zero") << false << false << "a symbolic link";
        QTest::newRow("macro FIFO") << true << true << "a named pipe";
    }
    void openRefusesSpecialFiles()
    {
        QFETCH(bool, macro);
        QFETCH(bool, fifo);
        QFETCH(QString, says);
        BatchFixture f({{"10.9.9.9", "", "9", ""}});
        FormPack->pack_readfile();
        const QString path = macro ? f.macroPath("pipe.pac") : f.filesPath("odd.pac");
        if (fifo)
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0660) == 0);
        else
            QVERIFY(QFile::link("/dev/zero", path));
        if (macro) {
            FormPack->ReadFileMacros("pipe");
        } else {
            PackFileDialog::setNextFileName(path);
            FormPack->sBitBtn2->click();
        }
        QCOMPARE(f.plainMessages.size(), 1);
        QVERIFY2(f.plainMessages[0].startsWith("Error open file\r"), qPrintable(f.plainMessages[0]));
        QVERIFY2(f.plainMessages[0].contains(says), qPrintable(f.plainMessages[0]));
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 1);
    }

    void openAFileThatCannotBeOpened()
    {
        BatchFixture f({{"10.9.9.9", "", "9", ""}});
        FormPack->pack_readfile();
        PackFileDialog::setNextFileName(f.filesPath("gone.pac"));
        FormPack->sBitBtn2->click();
        QCOMPARE(f.plainMessages, QStringList{"Error open file"});
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 1);
        QVERIFY(f.messages.isEmpty());
    }

    void startRunsOverACopyAndLogsInOrder()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}, {"10.0.0.2", "", "2046", ""}});
        f.agent->computers["10.0.0.1"].agentName = "ONE";
        f.agent->computers["10.0.0.2"].agentName = "TWO";
        FormPack->pack_readfile();
        tick(0);
        tick(1);
        FormPack->sCheckBox1->click();
        QStringList seen;
        finishAndCloseLog(&seen);
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QCOMPARE(seen.size(), 5 + 2 * 5);
        QCOMPARE(seen.at(4), QStringLiteral("Ok: ONE - 10.0.0.1 - connect - Ok"));
        QCOMPARE(seen.at(7), QStringLiteral("PC - ONE - 10.0.0.1 - finish. Close connect."));
        QCOMPARE(seen.at(9), QStringLiteral("Ok: TWO - 10.0.0.2 - connect - Ok"));
        QCOMPARE(f.sleeper->pauses(), (QList<int>{500, 100, 2000, 100, 2000}));
        QVERIFY(FormPackCom->lines().isEmpty());              // the Close button empties the log
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 2); // the batch window is usable again
    }

    void parallelStartWritesTheOneAtATimeLog()
    {
        QList<ListRow> list;
        for (int i = 1; i <= 7; ++i)
            list.append({QStringLiteral("10.0.4.%1").arg(i), "", "2046", ""});
        BatchFixture f(list);
        for (int i = 1; i <= 6; ++i) // the seventh gives no MAC answer
            f.agent->computers[QStringLiteral("10.0.4.%1").arg(i)].agentName = QStringLiteral("PC%1").arg(i);
        f.agent->computers["10.0.4.3"].connects = false;
        std::atomic<bool> heldWhileRunning{true};
        FormPack->setWorkerAgents([&f, &heldWhileRunning]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<FakePackAgent>();
            agent->computers = f.agent->computers;
            agent->useOwnState();
            agent->onCall = [&heldWhileRunning](const QString&) {
                // Nothing else may take the connection while the workers run.
                if (ConnectionOwner::holder() != ConnectionUser::BatchRun ||
                    ConnectionOwner::tryClaim(ConnectionUser::Interactive))
                    heldWhileRunning = false;
            };
            return agent;
        });
        FormPack->pack_readfile();
        for (int i = 0; i < 7; ++i)
            tick(i);
        FormPack->sCheckBox6->click();

        QStringList one, many;
        finishAndCloseLog(&one);
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QVERIFY(!f.agent->calls.isEmpty());

        FormPack->sSpinEdit1->setValue(3);
        ConnectionState::update([](ConnectionValues& v) { v.CurrentIP = "10.9.9.9"; });
        const qsizetype callsBefore = f.agent->calls.size();
        finishAndCloseLog(&many);
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QCOMPARE(many, one);
        QVERIFY(heldWhileRunning);
        // The workers used their own agents: the device window's one saw nothing.
        QCOMPARE(f.agent->calls.size(), callsBefore);
        QCOMPARE(ConnectionState::snapshot().CurrentIP, QStringLiteral("10.9.9.9"));
        QCOMPARE(BatchParallel(), 3);
        QCOMPARE(f.store->readInteger("BatchParallel"), 3);
        FormPack->sSpinEdit1->setValue(1);
        setBatchParallel(1);
    }

    // Lines are put into words where they are shown. A language switch while
    // a parallel run goes on turns the whole log into the other language:
    // lines shown before the switch, lines the workers wrote before it and
    // showed after, and lines written after it. The log then reads as a run
    // made in that language from the start, and so does a saved log; a
    // switch back turns it back.
    void logLinesFollowTheLanguage()
    {
        BatchFixture f({{"10.0.8.2", "", "2046", ""}, // the server is unavailable: shown before the switch
                        {"10.0.8.1", "", "2046", ""}, // held in its connect until after the switch
                        {"10.0.8.3", "", "2046", "bad"},
                        {"10.0.8.4", "", "2046", ""}}); // no MAC answer: the computer is unavailable
        // A paragraph mark in one agent's name, a CR in another's: each
        // shown escaped on its one line, which a forged line cannot follow.
        f.agent->computers["10.0.8.1"].agentName = QStringLiteral("PC\u2029FORGED");
        f.agent->computers["10.0.8.2"].connects = false;
        f.agent->computers["10.0.8.3"].agentName = "PC\r3";
        f.agent->computers["10.0.8.3"].passwordRequired = true;
        f.agent->computers["10.0.8.3"].password = "good";
        std::atomic<bool> hold{false};
        FormPack->setWorkerAgents([&f, &hold]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<FakePackAgent>();
            agent->computers = f.agent->computers;
            agent->useOwnState();
            agent->onCall = [&hold](const QString& call) {
                if (call == "connect 10.0.8.1:2046")
                    while (hold.load())
                        QThread::msleep(1);
            };
            return agent;
        });
        FormPack->pack_readfile();
        for (int i = 0; i < 4; ++i)
            tick(i);

        // The same run made in each language, one computer at a time.
        QStringList english, russian;
        finishAndCloseLog(&english);
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        Vantor->Russian1Click();
        finishAndCloseLog(&russian);
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QVERIFY(russian.contains(QString::fromUtf8("ERROR:  - 10.0.8.2 - Сервер недоступен")));
        QVERIFY(russian.contains(QString::fromUtf8("ERROR: PC\\x0D3 - 10.0.8.3 - Пароль доступа к серверу не верен")));
        QVERIFY(std::any_of(russian.begin(), russian.end(),
                            [](const QString& l) { return l.contains(QLatin1String("PC\\u2029FORGED")); }));
        for (const QString& l : russian)
            QVERIFY2(!l.startsWith(QLatin1String("3 - ")) && !l.startsWith(QLatin1String("FORGED")), qPrintable(l));
        QVERIFY(russian.contains(QString::fromUtf8("ERROR:  - Компьютер недоступен")));
        QCOMPARE(russian.size(), english.size());
        QVERIFY(russian != english);

        // Begun in English, three at a time; switched while the second
        // computer is held and the others have ended.
        Vantor->English1Click();
        FormPack->sSpinEdit1->setValue(3);
        hold = true;
        whenModal("FormPackCom", [](QWidget*) {
            QVERIFY(waitUntil([] { return FormPackCom->sLabel2->text() == progressText(3, 4, false); }));
            FormPackCom->flushLines();
            QVERIFY(FormPackCom->lines().contains("ERROR:  - 10.0.8.2 - The server is unavailable"));
            FormPackCom->close(); // by the frame: the run goes on, its lines stay
        });
        FormPack->sBitBtn4->click();
        Vantor->Russian1Click();
        hold = false;
        QVERIFY(BatchFixture::waitRunEnded());
        QCOMPARE(FormPackCom->lines(), russian);

        // Saved now, the log is all Russian; after a switch back, all English.
        const QString path = f.dir.filePath("switched.log");
        for (const QStringList* expected : {&russian, &english}) {
            if (expected == &english)
                Vantor->English1Click();
            QCOMPARE(FormPackCom->lines(), *expected);
            PackFileDialog::setNextFileName(path);
            FormPackCom->sButton3Click(); // an existing file: replaced after Yes
            QCOMPARE(QString::fromUtf8(fileBytes(path)), expected->join('\n') + '\n');
        }
        FormPack->sSpinEdit1->setValue(1);
        setBatchParallel(1);
    }

    // A run that goes on after Close emptied the log may write an empty line
    // (an empty time reply tail) first; it must stay a line of its own.
    void logKeepsEveryLineAfterClose_data()
    {
        QTest::addColumn<QStringList>("appended");
        QTest::newRow("empty line first") << QStringList{"", "PC - A - 10.0.0.1 - finish. Close connect."};
        QTest::newRow("two empty lines") << QStringList{"", ""};
        QTest::newRow("only an empty line") << QStringList{""};
        QTest::newRow("empty line inside") << QStringList{"Ok: Synchronize TIME - Ok", "", "x"};
    }
    void logKeepsEveryLineAfterClose()
    {
        QFETCH(QStringList, appended);
        BatchFixture f;
        FormPackCom->appendLine("old line");
        FormPackCom->sButton1Click();
        QVERIFY(FormPackCom->lines().isEmpty());
        for (const QString& line : appended)
            FormPackCom->appendLine(line);
        QCOMPARE(FormPackCom->lines(), appended); // those not yet in the log count too
        FormPackCom->flushLines();
        QCOMPARE(FormPackCom->lines(), appended);
        QCOMPARE(FormPackCom->sMemo1->document()->blockCount(), appended.size());
        // A second batch after the first, put in the log by the window itself
        // within a frame or so.
        for (const QString& line : appended)
            FormPackCom->appendLine(line);
        QTRY_COMPARE(FormPackCom->sMemo1->document()->blockCount(), 2 * appended.size());
        QCOMPARE(FormPackCom->lines(), appended + appended);
    }

    void startWithNothingTickedLogsTheBanner()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}});
        FormPack->pack_readfile();
        QStringList seen;
        finishAndCloseLog(&seen);
        FormPack->sBitBtn4->click();
        QCOMPARE(seen, kBanner);
    }

    void logClosedEarlyRunGoesOnAndHoldsTheConnection()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}});
        f.agent->computers["10.0.0.1"] = FakeComputer{};
        std::atomic<bool> release{false};
        f.agent->onCall = [&release](const QString& call) {
            if (call.startsWith("connect"))
                while (!release.load())
                    QThread::msleep(1);
        };
        FormPack->pack_readfile();
        tick(0);
        whenModal("FormPackCom", [](QWidget*) {
            QVERIFY(waitUntil([] { return FormPackCom->lines().size() == 4; }));
            FormPackCom->close(); // by the frame: the lines stay
        });
        FormPack->sBitBtn4->click();
        QCOMPARE(ConnectionOwner::holder(), ConnectionUser::BatchRun);
        QCOMPARE(FormPackCom->lines().size(), 4);

        // Start, a macro entry: refused while the run still holds the connection.
        FormPack->sBitBtn4->click();
        QCOMPARE(f.texts(), QStringList{extraMessage(ExtraMsg::RunInProgress)});
        QVERIFY(Vantor->addMacroEntry("m"));
        Vantor->N1->trigger();
        QCOMPARE(f.texts().size(), 2);
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 1); // the macro was not loaded

        release = true;
        QVERIFY(BatchFixture::waitRunEnded());
        const QStringList lines = FormPackCom->lines();
        QCOMPARE(lines.size(), 5 + 4);
        QCOMPARE(lines.last(), kBanner.last());

        // The next run appends after the kept lines.
        whenModal("FormPackCom", [](QWidget*) {
            QVERIFY(waitUntil([] { return FormPackCom->lines().size() == 9 + 9; }));
            FormPackCom->sButton1->click();
        });
        QStringList before = FormPackCom->lines();
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QVERIFY(FormPackCom->lines().isEmpty());
        QCOMPARE(before, lines);
    }

    // Every caption fits its control in both languages; pictures of the two
    // windows after a run go to the build tree (docs/screenshots keeps copies).
    void captionsFitAfterARun_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Russian") << 1;
    }
    void captionsFitAfterARun()
    {
        QFETCH(int, language);
        BatchFixture f({{"10.77.0.2", "", "2046", "pw"}, {"", "host-b", "2046", ""}, {"10.77.0.99", "", "2046", ""}},
                       language);
        f.agent->computers["10.77.0.2"].agentName = "PC-12";
        f.agent->names["host-b"] = "10.77.0.3";
        f.agent->computers["10.77.0.3"].agentName = "HOST-B";
        f.agent->computers["10.77.0.3"].timeReply = "Command Time - Ok\rTime set";
        FormPack->pack_readfile();
        tick(0);
        tick(1);
        tick(2);
        FormPack->sCheckBox1->click();
        FormPack->sRadioButton2->click();
        FormPack->sCheckBox6->click();
        const QString dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        const QString suffix = language ? "ru" : "en";
        FormPack->show();
        for (QWidget* w : FormPack->findChildren<QAbstractButton*>()) {
            auto* b = static_cast<QAbstractButton*>(w);
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->objectName() + ": " + b->text()));
        }
        QVERIFY(FormPack->grab().save(dir + "/batch-window-" + suffix + ".png"));
        whenModal("FormPackCom", [dir, suffix](QWidget*) {
            QVERIFY(waitUntil([] { return FormPackCom->lines().contains("************  FINISH !!!  ***********"); }));
            QVERIFY(FormPackCom->sButton1->sizeHint().width() <= FormPackCom->sButton1->width());
            QVERIFY(waitUntil([] { return !FormPackCom->running(); }));
            QCOMPARE(FormPackCom->sLabel2->text(), progressText(3, 3, suffix == "ru"));
            QCOMPARE(FormPackCom->sLabel6->text(), summaryText(2, 1, 0, suffix == "ru"));
            QVERIFY(!FormPackCom->sButton2->isEnabled());
            verifyNothingClipped(FormPackCom);
            QVERIFY(FormPackCom->grab().save(dir + "/batch-log-" + suffix + ".png"));
            // Larger, the long lines show whole and the panel keeps its texts.
            const QSize design = FormPackCom->size();
            FormPackCom->resize(design + QSize(260, 120));
            QTRY_COMPARE(FormPackCom->size(), design + QSize(260, 120));
            verifyNothingClipped(FormPackCom);
            QVERIFY(FormPackCom->grab().save(dir + "/batch-log-resized-" + suffix + ".png"));
            FormPackCom->resize(design);
            FormPackCom->sButton1->click();
        });
        FormPack->sBitBtn4->click();
        FormPack->hide();
    }

    // A run with failures and a Stop: the panel shows how far it is, Stop
    // lets the computer under way finish and starts no further one, the
    // summary counts each kind, and Tick failed ones then picks exactly the
    // computer that failed. Pictures of the log window while it runs.
    void progressStopSummaryAndTheFailedOnesAgain_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Russian") << 1;
    }
    void progressStopSummaryAndTheFailedOnesAgain()
    {
        QFETCH(int, language);
        const bool ru = language == 1;
        QList<ListRow> list;
        for (int i = 1; i <= 6; ++i)
            list.append({QStringLiteral("10.0.6.%1").arg(i), "", "2046", ""});
        BatchFixture f(list, language);
        for (int i = 1; i <= 6; ++i)
            f.agent->computers[QStringLiteral("10.0.6.%1").arg(i)].agentName = QStringLiteral("PC-%1").arg(i);
        f.agent->computers["10.0.6.2"].connects = false;
        f.agent->computers["10.0.6.5"].connects = false; // would fail, but the Stop comes first
        std::atomic<bool> release{false};
        f.agent->onCall = [&release](const QString& call) {
            if (call == "connect 10.0.6.4:2046")
                while (!release.load())
                    QThread::msleep(1);
        };
        FormPack->pack_readfile();
        for (int i = 0; i < 6; ++i)
            tick(i);
        FormPack->sCheckBox1->click();
        QVERIFY(!FormPack->sBitBtn6->isEnabled());
        QVERIFY(!FormPack->actTickFailed->isEnabled());
        const QString dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        const QString suffix = ru ? "ru" : "en";

        QStringList seen;
        whenModal("FormPackCom", [&](QWidget*) {
            // Three computers have ended; the fourth is in its connect.
            QVERIFY(waitUntil([ru] { return FormPackCom->sLabel2->text() == progressText(3, 6, ru); }));
            QCOMPARE(FormPackCom->sProgressBar1->maximum(), 6);
            QCOMPARE(FormPackCom->sProgressBar1->value(), 3);
            QVERIFY(FormPackCom->running());
            QVERIFY(FormPackCom->sButton2->isEnabled());
            QVERIFY(FormPackCom->sLabel6->text().isEmpty());
            QVERIFY(QRegularExpression("^0:00:\\d\\d$").match(FormPackCom->sLabel4->text()).hasMatch());
            verifyNothingClipped(FormPackCom);
            QVERIFY(FormPackCom->grab().save(dir + "/batch-log-running-" + suffix + ".png"));

            FormPackCom->sButton2->click();
            QVERIFY(!FormPackCom->sButton2->isEnabled());
            QCOMPARE(FormPackCom->sLabel6->text(), extraMessage(ExtraMsg::RunStopping, ru));
            verifyNothingClipped(FormPackCom);
            release = true;
            QVERIFY(waitUntil([] { return !FormPackCom->running(); }));
            QCOMPARE(FormPackCom->sLabel2->text(), progressText(4, 6, ru));
            QCOMPARE(FormPackCom->sProgressBar1->value(), 4);
            QCOMPARE(FormPackCom->sLabel6->text(), summaryText(3, 1, 2, ru));
            QCOMPARE(FormPackCom->okCount(), 3);
            QCOMPARE(FormPackCom->failedCount(), 1);
            verifyNothingClipped(FormPackCom);
            seen = FormPackCom->lines();
            FormPackCom->sButton1->click();
        });
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        // The fourth computer went through its steps and was closed; the
        // fifth and sixth were never contacted; the log ends as every run's.
        QVERIFY(f.agent->calls.contains("device 0"));
        QCOMPARE(f.agent->calls.last(), QStringLiteral("quit"));
        QCOMPARE(f.agent->calls.filter("10.0.6.5").size() + f.agent->calls.filter("10.0.6.6").size(), 0);
        QCOMPARE(seen.filter("finish. Close connect.").size(), 3);
        QCOMPARE(seen.mid(seen.size() - 2), kBanner.mid(3));

        // Tick failed ones: only the computer that failed; those the Stop
        // left out did not fail.
        QVERIFY(FormPack->sBitBtn6->isEnabled());
        QVERIFY(FormPack->ListPack->actions().contains(FormPack->actTickFailed));
        QCOMPARE(FormPack->ListPack->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(FormPack->actTickFailed->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        FormPack->sBitBtn6->click();
        auto ticks = [] {
            QList<bool> out;
            for (const PackRow& r : FormPack->rows())
                out << r.ticked;
            return out;
        };
        QCOMPARE(ticks(), (QList<bool>{false, true, false, false, false, false}));

        // Start runs just that one.
        const qsizetype before = f.agent->calls.size();
        finishAndCloseLog();
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QCOMPARE(f.agent->calls.mid(before), (QStringList{"mac 10.0.6.2", "connect 10.0.6.2:2046"}));

        // The list loaded anew (the window closed and opened again): the same
        // computers by address, name and port, through the shortcut's action.
        FormPack->sBitBtn5->click();
        FormPack->pack_readfile();
        QCOMPARE(ticks(), QList<bool>(6, false));
        FormPack->actTickFailed->trigger();
        QCOMPARE(ticks(), (QList<bool>{false, true, false, false, false, false}));

        // A list without any of them keeps its ticks and says why.
        FormPack->clearRows();
        FormPack->appendRow(PackRow{true, "10.0.6.1", "", "2046", ""});
        FormPack->sBitBtn6->click();
        QCOMPARE(ticks(), QList<bool>{true});
        QCOMPARE(f.texts().last(), extraMessage(ExtraMsg::NoFailedRows));

        // A run without a failure leaves nothing to tick.
        finishAndCloseLog();
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QVERIFY(!FormPack->sBitBtn6->isEnabled());
        QVERIFY(!FormPack->actTickFailed->isEnabled());
    }

    // Save log: the lines as UTF-8, each ended by a newline, through the file
    // dialog with a name that carries the run's date and time; an existing
    // file is replaced only after Yes.
    void saveLogWritesTheLogByteForByte()
    {
        BatchFixture f({{"10.0.7.1", "", "2046", ""}, {"10.0.7.9", "", "2046", ""}}, 1);
        f.agent->computers["10.0.7.1"].agentName = QString::fromUtf8("ПК-1");
        f.agent->computers["10.0.7.1"].timeReply = "Command Time - Ok"; // no second part: an empty line
        FormPack->pack_readfile();
        tick(0);
        tick(1);
        FormPack->sCheckBox6->click();
        const QString path = f.dir.filePath("saved.log");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        whenModal("FormPackCom", [&](QWidget*) {
            QVERIFY(waitUntil([] { return FormPackCom->lines().contains("************  FINISH !!!  ***********"); }));
            f.answers = {MsgResult::No, MsgResult::Yes};
            PackFileDialog::setNextFileName(path);
            FormPackCom->sButton3->click(); // No: the old file stays
            QCOMPARE(fileBytes(path), QByteArray("old"));
            PackFileDialog::setNextFileName(path);
            FormPackCom->sButton3->click(); // Yes
            PackFileDialog::setNextFileName(QString());
            FormPackCom->sButton3->click(); // Cancel
            PackFileDialog::setNextFileName(f.dir.filePath("no-such-folder/saved.log"));
            FormPackCom->sButton3->click(); // reported
            FormPackCom->sButton1->click();
        });
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        const QByteArray expected = QByteArray("*******************************\n"
                                               "PLEASE !!! WAIT FINISH !!!\n"
                                               "*******************************\n"
                                               "-----------------------------------\n") +
                                    QString::fromUtf8("Ok: ПК-1 - 10.0.7.1 - connect - Ok\n").toUtf8() +
                                    QByteArray("MAC address - 02.77.0A.00.00.02\n"
                                               "Ok: Synchronize TIME - Ok\n"
                                               "\n") +
                                    QString::fromUtf8("PC - ПК-1 - 10.0.7.1 - finish. Close connect.\n"
                                                      "-----------------------------------\n"
                                                      "ERROR:  - Компьютер недоступен\n")
                                        .toUtf8() +
                                    QByteArray("**************************************\n"
                                               "************  FINISH !!!  ***********\n");
        QCOMPARE(fileBytes(path), expected);
        const QStringList texts = f.texts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0), path + "\r\r" + MessageTable::text(Msg::FileExists));
        QVERIFY(texts.at(2).startsWith(f.dir.filePath("no-such-folder/saved.log") + "\r\r"));
        QVERIFY(!QFile::exists(f.dir.filePath("no-such-folder")));
        // The name offered: the run's start, to the minute.
        const QString offered = PackFileDialog::lastFileName();
        const QRegularExpressionMatch m =
            QRegularExpression("^zelmora-batch-(\\d{4}-\\d\\d-\\d\\d-\\d{4})\\.log$").match(offered);
        QVERIFY2(m.hasMatch(), qPrintable(offered));
        const QDateTime when = QDateTime::fromString(m.captured(1), "yyyy-MM-dd-HHmm");
        QVERIFY(when >= before && when <= QDateTime::currentDateTime());
        QCOMPARE(PackFileDialog::lastFolder(), QDir::homePath());
    }

    void macroLimitComesFirst()
    {
        BatchFixture f({}, 0, 11);
        QVERIFY(Vantor->macroMenuFull());
        FormPack->sBitBtn3->click(); // empty list, yet the limit is what is said
        QCOMPARE(f.texts(), QStringList{"Maximum 10 macro command."});
        QCOMPARE(f.messages.at(0).kind, MsgKind::Information);
    }

    void macroChecksBeforeThePrompt()
    {
        BatchFixture f({{"10.0.0.1", "", "1", ""}});
        FormPack->sBitBtn3->click();
        FormPack->pack_readfile();
        FormPack->sBitBtn3->click();
        QCOMPARE(f.texts(), (QStringList{"In the list there are no computers", "There are no selected computers"}));
    }

    void createMacroNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // empty: refused, nothing written
        QTest::newRow("plain") << "Lab floor 2"
                               << "Lab floor 2.pac";
        QTest::newRow("kept unchanged") << " spaced "
                                        << " spaced .pac";
        QTest::newRow("ends in .pac") << "night.pac"
                                      << "night.pac.pac";
        QTest::newRow("cyrillic") << QString::fromUtf8("Отдел") << QString::fromUtf8("Отдел.pac");
        QTest::newRow("slash") << "../escape"
                               << "";
        QTest::newRow("inner slash") << "a/b"
                                     << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("nul") << QString("a") + QChar(0) + "b"
                             << "";
        QTest::newRow("too long") << QString(252, 'x') << "";
        // Every name the check accepts saves, the longest too: the file
        // written beside the target has a short name of its own.
        QTest::newRow("longest") << QString(251, 'x') << QString(251, 'x') + ".pac";
        QTest::newRow("longest cyrillic, 250 bytes")
            << QString(125, QChar(0x0416)) << QString(125, QChar(0x0416)) + ".pac";
        QTest::newRow("cyrillic, 252 bytes") << QString(126, QChar(0x0416)) << "";
    }
    void createMacroNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        BatchFixture f({{"10.0.0.1", "", "2046", "pw"}});
        FormPack->pack_readfile();
        tick(0);
        answerMacroName(name);
        FormPack->sBitBtn3->click();
        if (file.isEmpty()) {
            QCOMPARE(f.texts(), QStringList{extraMessage(ExtraMsg::MacroNameRefused)});
            QCOMPARE(QDir(f.dataDir).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1); // pcdata.dt only
            QCOMPARE(QDir(f.macroPath("")).entryList(QDir::Files).size(), 0);
            QVERIFY(!QFile::exists(f.dataDir + "/escape.pac"));
            QVERIFY(!Vantor->N1->isVisible());
        } else {
            QVERIFY(f.texts().isEmpty());
            QCOMPARE(fileBytes(f.macroPath(file)).size(), 355);
            QVERIFY(Vantor->N1->isVisible());
            QCOMPARE(Vantor->macroName(0), name);
        }
    }

    void duplicateMacroAsksAndAddsASecondEntry()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}, {"10.0.0.2", "", "2046", ""}});
        FormPack->pack_readfile();
        tick(0);
        answerMacroName("dup");
        FormPack->sBitBtn3->click();
        const QByteArray first = fileBytes(f.macroPath("dup.pac"));

        tick(1);
        f.answers = {MsgResult::No};
        answerMacroName("dup");
        FormPack->sBitBtn3->click();
        QCOMPARE(f.texts().last(), f.macroPath("dup.pac") + "\r\rThe file exists");
        QCOMPARE(fileBytes(f.macroPath("dup.pac")), first);
        QVERIFY(!Vantor->N2->isVisible());

        answerMacroName("dup");
        FormPack->sBitBtn3->click();
        QCOMPARE(fileBytes(f.macroPath("dup.pac")).size(), 2 * 355);
        QVERIFY(Vantor->N2->isVisible());
        QCOMPARE(Vantor->macroName(1), QStringLiteral("dup"));
    }

    void macroThatCannotBeWrittenGetsNoEntry()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}});
        QVERIFY(QDir(f.macroPath("")).removeRecursively());
        FormPack->pack_readfile();
        tick(0);
        answerMacroName("night");
        FormPack->sBitBtn3->click();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages.at(0).kind, MsgKind::Error);
        QVERIFY(f.texts().at(0).startsWith(f.macroPath("night.pac") + "\r\r"));
        QVERIFY(!QFile::exists(f.macroPath("night.pac")));
        QVERIFY(!Vantor->N1->isVisible());
    }

    void tenCreatedMacrosFillTheEntriesInOrderThenTheLimit()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}});
        FormPack->pack_readfile();
        tick(0);
        for (int i = 1; i <= 10; ++i) {
            answerMacroName(QString("m%1").arg(i));
            FormPack->sBitBtn3->click();
            QVERIFY(Vantor->macroAction(i - 1)->isVisible());
            QCOMPARE(Vantor->macroName(i - 1), QString("m%1").arg(i));
            QCOMPARE(Vantor->macroMenuFull(), i == 10);
        }
        QVERIFY(f.texts().isEmpty());
        const std::shared_ptr<bool> prompted = whenModal(
            "FormMacro", [](QWidget*) { FormMacro->close(); }, 300);
        FormPack->sBitBtn3->click();
        QCOMPARE(f.texts(), QStringList{"Maximum 10 macro command."});
        QVERIFY(!*prompted);
        QTest::qWait(350); // the watcher for a prompt runs out before the next test
    }

    void promptOkEmptyStaysOpenCancelCreatesNothing()
    {
        BatchFixture f({{"10.0.0.1", "", "2046", ""}});
        FormPack->pack_readfile();
        tick(0);
        whenModal("FormMacro", [](QWidget*) {
            QVERIFY(FormMacro->sEdit1->text().isEmpty());
            QCOMPARE(FormMacro->focusWidget(), FormMacro->sEdit1); // typing goes to the name at once
            FormMacro->sButton1->click();
            QVERIFY(FormMacro->isVisible());
            FormMacro->sEdit1->setText("typed");
            FormMacro->sButton2->click();
        });
        FormPack->sBitBtn3->click();
        whenModal("FormMacro", [](QWidget*) {
            QVERIFY(FormMacro->sEdit1->text().isEmpty()); // empty each time
            FormMacro->close();
        });
        FormPack->sBitBtn3->click();
        QVERIFY(f.texts().isEmpty());
        QCOMPARE(QDir(f.macroPath("")).entryList(QDir::Files).size(), 0);
        QVERIFY(!Vantor->N1->isVisible());
    }

    void runningAMacro()
    {
        BatchFixture f({{"10.9.9.9", "", "9", ""}});
        PackOptions o;
        o.syncTime = true;
        o.device(DeviceClass::Flash) = {true, false};
        SelectionFile::save(f.macroPath("three.pac"),
                            {{true, "10.0.0.1", "", "2046", ""},
                             {false, "10.0.0.5", "", "1", ""},
                             {true, "10.0.0.2", "", "2046", ""},
                             {true, "10.0.0.3", "", "2046", ""}},
                            o);
        for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
            f.agent->computers[ip].refusedCodes = {};
        QVERIFY(Vantor->addMacroEntry("three"));
        QStringList seen;
        finishAndCloseLog(&seen);
        Vantor->N1->trigger();
        QVERIFY(BatchFixture::waitRunEnded());
        QCOMPARE(seen.filter("finish. Close connect.").size(), 3);
        QCOMPARE(seen.filter("ERROR: FLASH DEVICE Disable").size(), 0);
        QCOMPARE(seen.filter("Ok: FLASH DEVICE Disable - Ok").size(), 3);
        QCOMPARE(FormPack->ListPack->model()->rowCount(), 0); // emptied when the log closed
        QCOMPARE(FormPack->options(), o);                     // the macro's options stay
        QVERIFY(Vantor->isVisible());
    }

    void runningAMacroWhoseFileIsGone()
    {
        BatchFixture f;
        QVERIFY(Vantor->addMacroEntry("deleted"));
        QStringList seen;
        finishAndCloseLog(&seen);
        Vantor->N1->trigger();
        QCOMPARE(f.plainMessages, QStringList{"Error open file"});
        QCOMPARE(seen, kBanner);
    }
};

QTEST_MAIN(TestBatchWindows)
#include "test_batch_windows.moc"
