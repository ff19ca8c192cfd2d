// The console's import and export: Tools > Import computers... opens the
// preview with every row's verdict, writes nothing until Import, and then the
// main list follows the one change; the records an import writes are byte for
// byte those the computer dialog writes for the same computers; a change by
// another console between preview and Import is kept; Export writes the CSV
// through the file dialog wrapper. Screenshots in both languages.
#include "../shell/ShellFixture.h"
#include "app/AppWindows.h"
#include "app/ComputerDialog.h"
#include "app/MainWindow.h"
#include "enrol/CsvWriter.h"
#include "enrol/ui/ImportWindow.h"
#include "records/ComputerFile.h"
#include "widgets/PackFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const QByteArray kA = recordBytes("10.0.0.1", "", "2046", "first");

QString cell(QTableView* view, int row, int column) { return view->model()->index(row, column).data().toString(); }

// The bytes of a list with every password field emptied: enciphering draws
// fresh noise each time, so only the deciphered passwords can be compared.
QByteArray withoutPasswords(QByteArray bytes)
{
    for (qsizetype at = 0; at + 1116 <= bytes.size(); at += 1116)
        bytes.replace(at + 344, 256, QByteArray(256, '\0'));
    return bytes;
}

} // namespace

class TestEnrolWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellFixture> fx;

    QString writeCsv(const QByteArray& bytes)
    {
        const QString path = fx->dir.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // Triggers Import with `csv` as the chosen file and hands the preview to `handle`.
    void importThroughWindow(const QByteArray& csv, const std::function<void(ImportWindow*)>& handle)
    {
        PackFileDialog::setNextFileName(writeCsv(csv));
        bool ran = false;
        whenModal(
            QStringLiteral("FormImport"),
            [handle](QWidget* w) {
                auto* window = static_cast<ImportWindow*>(w);
                handle(window);
                if (window->isVisible())
                    window->ButtonCancel->click();
            },
            &ran);
        Vantor->Import1->trigger();
        QVERIFY(ran);
    }
    QStringList row(int r) const
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts.append(Vantor->rowText(r, c));
        return texts;
    }

private slots:
    void init() { fx = std::make_unique<ShellFixture>(); }
    void cleanup()
    {
        forgetModalWaits();
        PackFileDialog::clearNextFileNames();
        destroyAllWindows();
        fx.reset();
    }

    void previewThenImport()
    {
        fx->writeList(kA);
        createAllWindows();
        const QByteArray csv = "address,port,comment,password\r\n"
                               "10.0.0.1,2046,changed\r\n"
                               "10.0.0.2,2047,\"two, with comma\",secret\r\n"
                               "1.2.3,2046,bad\r\n"
                               "pc-three,,three\r\n";
        importThroughWindow(csv, [this](ImportWindow* w) {
            QTableView* v = w->ListRows;
            QCOMPARE(v->model()->rowCount(), 4);
            QCOMPARE(cell(v, 0, 0), QStringLiteral("2"));
            QCOMPARE(cell(v, 0, 1), QStringLiteral("Duplicate: skip"));
            QCOMPARE(cell(v, 0, 6), QStringLiteral("Already in the list (row 1)"));
            QCOMPARE(cell(v, 1, 1), QStringLiteral("Add"));
            QCOMPARE(cell(v, 1, 4), QStringLiteral("two, with comma"));
            QCOMPARE(cell(v, 1, 5), QStringLiteral("\u2713"));
            QCOMPARE(cell(v, 2, 0), QStringLiteral("4"));
            QCOMPARE(cell(v, 2, 1), QStringLiteral("Error"));
            QCOMPARE(cell(v, 2, 6), QStringLiteral("Not correct IP"));
            QCOMPARE(cell(v, 3, 2), QStringLiteral("pc-three"));
            QCOMPARE(cell(v, 3, 3), QStringLiteral("2046"));
            QCOMPARE(w->LabelSummary->text(),
                     QStringLiteral("Added: 2, updated: 0, duplicates skipped: 1, rows with errors: 1"));
            // The choice for duplicates judges the rows again.
            w->BoxUpdate->click();
            QCOMPARE(cell(v, 0, 1), QStringLiteral("Duplicate: update"));
            QCOMPARE(w->LabelSummary->text(),
                     QStringLiteral("Added: 2, updated: 1, duplicates skipped: 0, rows with errors: 1"));
            // Nothing written while the preview is open.
            QCOMPARE(fx->listBytes(), kA);
            QVERIFY(!w->ListRows->accessibleName().isEmpty());
            w->ButtonImport->click();
        });
        QCOMPARE(Vantor->rowCount(), 3);
        QCOMPARE(row(0), (QStringList{"10.0.0.1", "", "2046", "changed"}));
        QCOMPARE(row(1), (QStringList{"10.0.0.2", "", "2047", "two, with comma"}));
        QCOMPARE(row(2), (QStringList{"", "pc-three", "2046", "three"}));
        QCOMPARE(Vantor->selectedRow(), 1);
        QCOMPARE(Vantor->listStamp(), ComputerFile(fx->listPath()).stamp());
        QCOMPARE(Vantor->read_pass_file(1), QStringLiteral("secret"));
        QCOMPARE(fx->messageTexts(),
                 QStringList{QStringLiteral("Added: 2, updated: 1, duplicates skipped: 0, rows with errors: 1")});
    }

    void cancelWritesNothing()
    {
        fx->writeList(kA);
        createAllWindows();
        importThroughWindow("10.0.0.9\n", [](ImportWindow* w) { w->ButtonCancel->click(); });
        QCOMPARE(fx->listBytes(), kA);
        QCOMPARE(Vantor->rowCount(), 1);
        QVERIFY(fx->messages.isEmpty());
    }

    void onlyDuplicatesOffersNoImport()
    {
        fx->writeList(kA);
        createAllWindows();
        importThroughWindow("10.0.0.1\n", [](ImportWindow* w) { QVERIFY(!w->ButtonImport->isEnabled()); });
        QCOMPARE(fx->listBytes(), kA);
    }

    // The records an import writes are the dialog's own, byte for byte.
    void recordsAreTheDialogs()
    {
        fx->writeList({});
        createAllWindows();
        auto throughDialog = [](const std::function<void(TFormAdd*)>& fill) {
            whenModal(QStringLiteral("FormAdd"), [fill](QWidget* w) {
                auto* d = static_cast<TFormAdd*>(w);
                fill(d);
                d->sBitBtn1->click();
            });
            Vantor->sbAdd->click();
        };
        throughDialog([](TFormAdd* d) {
            d->sEditIP->setText(QStringLiteral("192.168.0.1"));
            d->sEditCom->setText(QString::fromUtf8("первый, first"));
        });
        throughDialog([](TFormAdd* d) {
            d->sRadioName->click();
            d->sEditName->setText(QString(60, u'n')); // cut to 50 by both
            d->sEditPort->setText(QStringLiteral("2047"));
            d->BoxPasser->click();
            d->sEditPS->setText(QStringLiteral("secret"));
            d->sEditCon->setText(QStringLiteral("secret"));
        });
        const QByteArray byDialog = fx->listBytes();
        QCOMPARE(byDialog.size(), 2 * 1116);
        const QString dialogPassword = Vantor->read_pass_file(1);

        fx->writeList({});
        Vantor->reloadList();
        importThroughWindow("192.168.0.1,2046,\"первый, first\"\n" + QByteArray(60, 'n') + ",2047,,secret\n",
                            [](ImportWindow* w) { w->ButtonImport->click(); });
        const QByteArray byImport = fx->listBytes();
        QCOMPARE(withoutPasswords(byImport), withoutPasswords(byDialog));
        QCOMPARE(Vantor->read_pass_file(1), dialogPassword);
        QVERIFY(byImport.at(1116 + 344) != 0); // the second one has a password stored
    }

    // Another console adds a computer while the preview is open: the import
    // is judged again under the lock, keeps it, and the list shows the file.
    void changeByAnotherConsoleIsKept()
    {
        fx->writeList(kA);
        createAllWindows();
        importThroughWindow("10.0.0.5\n10.0.0.6\n", [this](ImportWindow* w) {
            ComputerRecord other;
            other.IpAddress = QStringLiteral("10.0.0.6");
            other.PortText = QStringLiteral("2046");
            other.Comment = QStringLiteral("by the other console");
            ComputerFile(fx->listPath()).append(other);
            w->ButtonImport->click();
        });
        QCOMPARE(Vantor->rowCount(), 3);
        QCOMPARE(row(1), (QStringList{"10.0.0.6", "", "2046", "by the other console"}));
        QCOMPARE(row(2), (QStringList{"10.0.0.5", "", "2046", ""}));
        QCOMPARE(fx->messageTexts(),
                 QStringList{QStringLiteral("Added: 1, updated: 0, duplicates skipped: 1, rows with errors: 0")});
    }

    void exportThroughTheFileDialog()
    {
        fx->writeList(kA + recordBytes("", "pc-b", "100", "b, c", "XXXX"));
        createAllWindows();
        const QString out = fx->dir.filePath(QStringLiteral("out.csv"));
        PackFileDialog::setNextFileName(out);
        Vantor->Export1->trigger();
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("address,port,comment\r\n10.0.0.1,2046,first\r\npc-b,100,\"b, c\"\r\n"));
        QCOMPARE(PackFileDialog::lastFileName(), QStringLiteral("computers.csv"));
        PackFileDialog::setNextFileName(QString()); // Cancel
        Vantor->Export1->trigger();
        QVERIFY(fx->messages.isEmpty());
    }

    void menuCaptions()
    {
        fx->writeList({});
        createAllWindows();
        QCOMPARE(Vantor->Import1->text(), QStringLiteral("Import computers..."));
        QCOMPARE(Vantor->Export1->text(), QStringLiteral("Export computers..."));
        Vantor->Russian1->trigger();
        QCOMPARE(Vantor->Import1->text(), QStringLiteral("Импорт компьютеров..."));
        QCOMPARE(Vantor->Export1->text(), QStringLiteral("Экспорт компьютеров..."));
        Vantor->English1->trigger();
    }

    // The preview in both languages; written only when ZELMORA_SCREENSHOT_DIR
    // names a folder. Every caption is shown whole.
    void screenshots()
    {
        fx->writeList(kA);
        createAllWindows();
        const QString out = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
        for (bool russian : {false, true}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            importThroughWindow(
                "address,port,comment,password\n10.0.0.1,2046,first\n10.0.0.2,2046,office 2,pw\n"
                "10.0.0.300\npc-lab-3,2050,lab\n",
                [&](ImportWindow* w) {
                    QCOMPARE(w->windowTitle(),
                             russian ? QStringLiteral("Импорт компьютеров") : QStringLiteral("Import computers"));
                    for (QWidget* b : {static_cast<QWidget*>(w->ButtonImport), static_cast<QWidget*>(w->ButtonCancel),
                                       static_cast<QWidget*>(w->BoxUpdate)})
                        QVERIFY(b->sizeHint().width() <= b->width());
                    if (!out.isEmpty())
                        QVERIFY(w->grab().save(out + QStringLiteral("/import-%1.png").arg(russian ? "ru" : "en")));
                });
        }
        Vantor->English1->trigger();
    }
};

QTEST_MAIN(TestEnrolWindows)
#include "test_enrol_windows.moc"
