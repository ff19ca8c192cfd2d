// The main window, the computer dialog and the about window, driven as a user
// would under the offscreen platform; the list file's bytes are checked.
#include "ShellFixture.h"

#include "app/AboutWindow.h"
#include "app/AppWindows.h"
#include "app/ComputerDialog.h"
#include "app/ComputerListModel.h"
#include "app/MainWindow.h"
#include "base/AnsiCodec.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "records/CipherNoise.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "widgets/CaptionApply.h"
#include "widgets/HelpKey.h"
#include "widgets/PackFileDialog.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <cmath>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace zelmora;
using namespace zelmora::test;

namespace {
const QByteArray kA = recordBytes("10.0.0.1", "", "2046", "first");
const QByteArray kB = recordBytes("", "hostb", "100", "second");
const QByteArray kC = recordBytes("10.0.0.3", "", "300", "third");
} // namespace

class TestVantor : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellFixture> fx;

    void start() { createAllWindows(); }
    QStringList row(int r) const
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts.append(Vantor->rowText(r, c));
        return texts;
    }
    // Opens the dialog with a click on `button`, fills it in `fill`, presses
    // Apply (unless `fill` pressed it itself), and Cancel if it stays open.
    void applyThroughDialog(QPushButton* button, const std::function<void(TFormAdd*)>& fill, bool pressApply = true)
    {
        bool ran = false;
        whenModal(
            QStringLiteral("FormAdd"),
            [fill, pressApply](QWidget* w) {
                auto* d = static_cast<TFormAdd*>(w);
                fill(d);
                if (pressApply && d->isVisible())
                    d->sBitBtn1->click();
                if (d->isVisible())
                    d->sBitBtn2->click();
            },
            &ran);
        button->click();
        QVERIFY(ran);
    }

private slots:
    void init() { fx = std::make_unique<ShellFixture>(); }
    void cleanup()
    {
        destroyAllWindows();
        fx.reset();
    }

    // ---------------------------------------------------------- start-up
    void startupLanguageSetting_data()
    {
        QTest::addColumn<QString>("stored"); // "" = absent
        QTest::addColumn<bool>("russian");
        QTest::addColumn<bool>("readError");
        QTest::newRow("0 English") << "0" << false << false;
        QTest::newRow("1 Russian") << "1" << true << false;
        QTest::newRow("2 Russian") << "2" << true << false;
        QTest::newRow("256 low byte 0") << "256" << false << false;
        QTest::newRow("absent") << "" << false << true;
        QTest::newRow("not a number") << "abc" << false << true;
    }
    void startupLanguageSetting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, russian);
        QFETCH(bool, readError);
        fx->writeList(kA + kB);
        QFile(fx->dataDir + QStringLiteral("/MACRO/m1.pac")).open(QIODevice::WriteOnly);
        QSettings user(fx->store->userFile(), QSettings::IniFormat);
        if (stored.isEmpty())
            user.remove(QStringLiteral("LangAdmin"));
        else
            user.setValue(QStringLiteral("LangAdmin"), stored);
        user.sync();
        start();
        QCOMPARE(Vantor->sbAdd->text(),
                 russian ? QStringLiteral("Добавить компьютер") : QStringLiteral("Add computer"));
        QCOMPARE(FormAdd->sBitBtn2->text(), russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"));
        QCOMPARE(Vantor->Russian1->isChecked(), russian);
        if (readError) {
            // Steps 3 to 6 skipped: no list, no macros, empty messages, one report naming the value.
            QCOMPARE(fx->messages.size(), 1);
            QCOMPARE(fx->messages[0].kind, MsgKind::Error);
            QVERIFY2(fx->messages[0].text.contains(QStringLiteral("LangAdmin")), qPrintable(fx->messages[0].text));
            QCOMPARE(Vantor->rowCount(), 0);
            QVERIFY(!Vantor->N1->isVisible());
            QVERIFY(!Vantor->English1->isChecked());
            // English until a language is known: no box after it is empty.
            QCOMPARE(MessageTable::text(Msg::NoRecords), QStringLiteral("There are no records"));
            QCOMPARE(DataDir(), fx->dataDir);
        } else {
            QCOMPARE(fx->messages.size(), 0);
            QCOMPARE(Vantor->rowCount(), 2);
            QCOMPARE(Vantor->selectedRow(), 0);
            QVERIFY(Vantor->N1->isVisible());
            QCOMPARE(Vantor->English1->isChecked(), !russian);
            QCOMPARE(MessageTable::text(Msg::NoRecords),
                     russian ? QStringLiteral("Нет записей") : QStringLiteral("There are no records"));
        }
        QCOMPARE(Vantor->windowTitle(), QStringLiteral("Zelmora-Admin Center"));
    }

    // DirAdmin that is not a text (a list, in the settings file's terms): the
    // read error names it, the data directory stays empty and the language is
    // not read, so the rest of the start-up is skipped in English.
    void startupDirAdminNotText()
    {
        fx->writeList(kA);
        fx->store->writeInteger(QStringLiteral("LangAdmin"), 1);
        QFile conf(fx->store->userFile());
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("[General]\nDirAdmin=" + QFile::encodeName(fx->dataDir) + ",second\nLangAdmin=1\n");
        conf.close();
        start();
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages[0].kind, MsgKind::Error);
        QVERIFY2(fx->messages[0].text.contains(QStringLiteral("DirAdmin")), qPrintable(fx->messages[0].text));
        QCOMPARE(DataDir(), QString());
        QCOMPARE(int(LanguageIndex()), 0);
        QCOMPARE(Vantor->rowCount(), 0);
        QCOMPARE(Vantor->sbAdd->text(), QStringLiteral("Add computer"));
    }

    // The site's code page and pass phrase come before anything is read; a
    // value that cannot be what the site meant stops the start-up with a
    // message naming the setting, before any window exists.
    void startupSiteSettings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("refusal"); // empty: the start-up goes on
        QTest::newRow("KOI8-R") << QByteArray("CodePage=KOI8-R") << QString();
        QTest::newRow("unknown code page") << QByteArray("CodePage=no-such-page") << "'CodePage'";
        QTest::newRow("empty code page") << QByteArray("CodePage=") << "'CodePage'";
        QTest::newRow("pass phrase cut by a comment")
            << QByteArray("CipherPassPhrase=") + BuiltInCipherPassPhrase() << "'CipherPassPhrase'";
        QTest::newRow("pass phrase a list") << QByteArray("CipherPassPhrase=one,two") << "'CipherPassPhrase'";
    }
    void startupSiteSettings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, refusal);
        auto restore = qScopeGuard([] {
            ansi::setCodePage(QStringLiteral("windows-1251"));
            reloadCipherPassPhrase();
        });
        QStringEncoder koi8("KOI8-R");
        const QString comment = QStringLiteral("Привет");
        fx->writeList(recordBytes("10.0.0.1", "", "2046", koi8(comment)));
        QFile system(fx->dir.path() + QStringLiteral("/system.conf"));
        QVERIFY(system.open(QIODevice::WriteOnly));
        system.write("[General]\n" + line + "\n");
        system.close();

        const bool started = applySiteSettings();
        QCOMPARE(started, refusal.isEmpty());
        if (!started) {
            QCOMPARE(fx->messages.size(), 1);
            QCOMPARE(fx->messages[0].kind, MsgKind::Error);
            QVERIFY2(fx->messages[0].text.contains(refusal), qPrintable(fx->messages[0].text));
            QCOMPARE(ansi::codePage(), QStringLiteral("windows-1251"));
            QCOMPARE(CipherPassPhrase(), BuiltInCipherPassPhrase());
            return;
        }
        start();
        QCOMPARE(row(0).value(3), comment);
        // What the console writes is in the same code page.
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            d->sEditIP->setText(QStringLiteral("10.0.0.2"));
            d->sEditCom->setText(QStringLiteral("Ёлка"));
        });
        QCOMPARE(fx->listBytes().mid(1116 + 84, 4), koi8(QStringLiteral("Ёлка")));
    }

    void startupMissingListFile_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << 0 << QStringLiteral("The file with the data is not found\rReinstall the program");
        QTest::newRow("ru") << 1 << QStringLiteral("Файл с данными не найден\rПереустановите программу");
    }
    void startupMissingListFile()
    {
        QFETCH(int, lang);
        QFETCH(QString, text);
        fx->store->writeInteger(QStringLiteral("LangAdmin"), lang);
        start();
        QCOMPARE(fx->messageTexts(), QStringList{text});
        QCOMPARE(fx->messages[0].kind, MsgKind::Error);
        QCOMPARE(Vantor->rowCount(), 0);
        QVERIFY(!QFile::exists(fx->listPath())); // the console never creates it
    }

    void startupRowsInFileOrder()
    {
        fx->writeList(kA + kB + kC + QByteArray(100, 'x')); // a partial tail is ignored
        start();
        QCOMPARE(Vantor->rowCount(), 3);
        QCOMPARE(row(0), (QStringList{"10.0.0.1", "", "2046", "first"}));
        QCOMPARE(row(1), (QStringList{"", "hostb", "100", "second"}));
        QCOMPARE(row(2), (QStringList{"10.0.0.3", "", "300", "third"}));
        QCOMPARE(Vantor->selectedRow(), 0);
        for (int r = 0; r < 3; ++r)
            QVERIFY(!Vantor->sListView1->model()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void startupEmptyFileSelectsNothing()
    {
        fx->writeList({});
        start();
        QCOMPARE(fx->messages.size(), 0);
        QCOMPARE(Vantor->rowCount(), 0);
        QCOMPARE(Vantor->selectedRow(), -1);
    }

    void listViewIsReportStyle()
    {
        fx->writeList(kA);
        start();
        QTableView* list = Vantor->findChild<QTableView*>(QStringLiteral("sListView1"));
        QVERIFY(list);
        QCOMPARE(list->model()->columnCount(), 4);
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        const int widths[] = {100, 140, 60, 270};
        const double scale = Vantor->logicalDpiX() / 96.0;
        // The address and port columns grow where the font at hand needs more
        // (listColumnsFitTheirTexts); the others keep the design's widths.
        for (int c = 0; c < 4; ++c) {
            if (c == 0 || c == 2)
                QVERIFY(list->columnWidth(c) >= qRound(widths[c] * scale));
            else
                QCOMPARE(list->columnWidth(c), qRound(widths[c] * scale));
        }
        QVERIFY(!(Vantor->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Vantor->minimumSize(), Vantor->size()); // larger by the user only (windowResizesAndKeepsItsSize)
        QVERIFY(Vantor->centralWidget()->width() >= qRound(727 * scale));
    }

    // The widest dotted address and a five-digit port show whole in their
    // columns, and every caption whole in its header, in both languages: each
    // cell looks the same as when its column is far wider than it needs.
    void listColumnsFitTheirTexts()
    {
        fx->writeList(recordBytes("255.255.255.255", "", "65535", "widest") +
                      recordBytes("", "a-computer-name", "00000", "x"));
        start();
        QTableView* list = Vantor->sListView1;
        QHeaderView* header = list->horizontalHeader();
        list->clearSelection();
        list->setCurrentIndex(QModelIndex());
        // Columns (x, relative to the cell) where something darker than the
        // background is drawn; the grid line at the cell's edge left out.
        // The text's first and last of them give its extent.
        auto inkColumns = [](const QImage& cell) {
            QMap<QRgb, int> count;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x)
                    ++count[cell.pixel(x, y)];
            QRgb background = 0;
            int most = 0;
            for (auto it = count.cbegin(); it != count.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            QList<int> columns;
            for (int x = 0; x < cell.width() - 2; ++x)
                for (int y = 2; y < cell.height() - 2; ++y)
                    if (qGray(background) - qGray(cell.pixel(x, y)) > 90) {
                        columns << x;
                        break;
                    }
            return columns;
        };
        auto cellImage = [&](int row, int column) {
            const QRect r = list->visualRect(list->model()->index(row, column));
            return list->viewport()->grab(r).toImage();
        };
        auto headerImage = [&](int column) {
            return header
                ->grab(QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height()))
                .toImage();
        };
        const QString out = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
        for (bool russian : {false, true}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            const char* lang = russian ? "ru" : "en";
            if (!out.isEmpty())
                Vantor->grab().save(out + QStringLiteral("/main-list-%1.png").arg(lang));
            for (int c = 0; c < 4; ++c) {
                const int width = list->columnWidth(c);
                QList<QList<int>> shown;
                for (int r = 0; r < 2; ++r)
                    shown << inkColumns(cellImage(r, c));
                shown << inkColumns(headerImage(c));
                list->setColumnWidth(c, width + 400);
                QList<QList<int>> roomy;
                for (int r = 0; r < 2; ++r)
                    roomy << inkColumns(cellImage(r, c));
                roomy << inkColumns(headerImage(c));
                list->setColumnWidth(c, width);
                for (int i = 0; i < 3; ++i) {
                    if (i < 2 && list->model()->index(i, c).data().toString().isEmpty())
                        continue;
                    const QString what = i < 2 ? QStringLiteral("row %1").arg(i) : QStringLiteral("header");
                    QVERIFY2(!shown[i].isEmpty(),
                             qPrintable(QStringLiteral("column %1 %2: nothing drawn").arg(c).arg(what)));
                    // A cut text ends inside the column; the whole one ends
                    // where it ends with room to spare.
                    QVERIFY2(
                        !roomy[i].isEmpty() && std::abs(shown[i].first() - roomy[i].first()) <= 1 &&
                            std::abs(shown[i].last() - roomy[i].last()) <= 1,
                        qPrintable(QStringLiteral("column %1 (%2 px) %3 (%4): cut").arg(c).arg(width).arg(what, lang)));
                }
            }
        }
    }

    // Assistive technology reads the list as a table: every row and cell by
    // its text, the columns by their captions, and the selection.
    void listReadByAssistiveTechnology()
    {
        fx->writeList(kA + kB + kC);
        start();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Vantor->sListView1);
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Computer list"));
        QAccessibleTableInterface* table = list->tableInterface();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 4);
        const QStringList captions{"IP address", "Computer name", "Port", "Comment"};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(table->columnDescription(c), captions[c]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                QAccessibleInterface* cell = table->cellAt(r, c);
                QVERIFY(cell);
                QCOMPARE(cell->text(QAccessible::Name), row(r)[c]);
            }
        QCOMPARE(table->selectedRows(), QList<int>{0});
    }

    // Mouse and keyboard move the one selected row; after a deletion nothing
    // is selected and the first arrow key starts again from the top.
    void listMouseAndKeyboard()
    {
        fx->writeList(kA + kB + kC + kA);
        start();
        QTableView* list = Vantor->sListView1;
        QVERIFY(QTest::qWaitForWindowExposed(Vantor));
        list->setFocus();
        const QRect cell = list->visualRect(list->model()->index(2, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(Vantor->selectedRow(), 2);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(Vantor->selectedRow(), 3);
        QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(Vantor->selectedRow(), 0);
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(Vantor->selectedRow(), 3);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        // Home and End go to rows from any cell, not to the row's first and last cell.
        list->setCurrentIndex(list->model()->index(2, 2));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(Vantor->selectedRow(), 0);
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(Vantor->selectedRow(), 3);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        Vantor->Del_zap(1);
        QCOMPARE(Vantor->selectedRow(), -1);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(Vantor->selectedRow(), 0);
    }

    // Type-to-find goes through the list's own index: for every column,
    // prefix (any case, Cyrillic too, nothing found, empty), start row and
    // wrap, and after each kind of change, it finds the row the generic
    // search of every row finds.
    void typeToFindAsGenericSearch()
    {
        ComputerListModel model(QIcon(), nullptr);
        auto texts = [](int i) {
            const QString name = i % 3 == 0   ? QStringLiteral("Host-%1").arg(i % 17)
                                 : i % 3 == 1 ? QStringLiteral("\u0441\u0435\u0440\u0432\u0435\u0440-%1").arg(i % 11)
                                              : QStringLiteral("hostel%1").arg(i % 5);
            return ComputerListModel::Texts{QStringLiteral("10.0.%1.%2").arg(i / 50).arg(i % 50), name,
                                            QString::number(2040 + i % 7), QStringLiteral("room %1").arg(i % 13)};
        };
        for (int i = 0; i < 300; ++i)
            model.appendRow(texts(i));
        const QStringList prefixes = {QStringLiteral("host"),
                                      QStringLiteral("HOSTEL3"),
                                      QStringLiteral("Host-1"),
                                      QStringLiteral("\u0421\u0415\u0420"),
                                      QStringLiteral("10.0.5"),
                                      QStringLiteral("2046"),
                                      QStringLiteral("room 1"),
                                      QStringLiteral("nothing"),
                                      QString()};
        auto compareAll = [&](const char* after) {
            for (int column = 0; column < ComputerListModel::Columns; ++column)
                for (const QString& prefix : prefixes)
                    for (int start : {0, 1, 150, model.rowCount() - 1})
                        for (Qt::MatchFlags wrap : {Qt::MatchFlags(Qt::MatchWrap), Qt::MatchFlags()}) {
                            const QModelIndex from = model.index(start, column);
                            const Qt::MatchFlags flags = Qt::MatchStartsWith | wrap;
                            const QModelIndexList ours = model.match(from, Qt::DisplayRole, prefix, 1, flags);
                            const QModelIndexList generic =
                                model.QAbstractTableModel::match(from, Qt::DisplayRole, prefix, 1, flags);
                            QVERIFY2(ours == generic, qPrintable(QStringLiteral("%1: column %2, \"%3\" from %4")
                                                                     .arg(QLatin1String(after))
                                                                     .arg(column)
                                                                     .arg(prefix)
                                                                     .arg(start)));
                        }
        };
        compareAll("loaded");
        model.appendRow({QStringLiteral("10.9.9.9"), QStringLiteral("host-new"), QStringLiteral("1"), QString()});
        compareAll("a row appended");
        model.setTexts(7, {QString(), QStringLiteral("HOSTEL9"), QStringLiteral("5"), QStringLiteral("edited")});
        compareAll("a row edited");
        model.removeRecordRow(0);
        model.removeRecordRow(100);
        compareAll("rows deleted");
    }

    // Typing in the list selects the next row whose text starts with what
    // was typed, as any list does.
    void typeToFindInTheList()
    {
        fx->writeList(kA + kB + kC + kA);
        start();
        QTableView* list = Vantor->sListView1;
        QVERIFY(QTest::qWaitForWindowExposed(Vantor));
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 3));
        QTest::keyClicks(list, QStringLiteral("th"));
        QCOMPARE(Vantor->selectedRow(), 2);
    }

    // ---------------------------------------------------------- macros
    void macroScan()
    {
        const QString macro = fx->dataDir + QStringLiteral("/MACRO/");
        for (int i = 0; i < 10; ++i)
            QFile(macro + QStringLiteral("m%1.pac").arg(i)).open(QIODevice::WriteOnly);
        QFile(macro + QStringLiteral("R&D.pac")).open(QIODevice::WriteOnly);
        QDir().mkpath(macro + QStringLiteral("x.pac"));
        QFile(macro + QStringLiteral("other.txt")).open(QIODevice::WriteOnly);
        QFile(macro + QStringLiteral("UPPER.PAC")).open(QIODevice::WriteOnly);
        start();
        // Twelve entries match: ten reach the menu, in enumeration order, no gaps.
        QSet<QString> names;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(Vantor->macroAction(i)->isVisible());
            names.insert(Vantor->macroName(i));
        }
        QCOMPARE(names.size(), 10);
        QVERIFY(Vantor->macroMenuFull());
        QSet<QString> possible{"R&D", "x"};
        for (int i = 0; i < 10; ++i)
            possible.insert(QStringLiteral("m%1").arg(i));
        QVERIFY(names.subtract(possible).isEmpty());
        QVERIFY(!Vantor->addMacroEntry(QStringLiteral("eleventh")));
    }

    // Only regular files are macros: no link below the data folder is
    // followed, not even our own to a macro beside it; folders, FIFOs,
    // devices and dangling links are not macros either.
    void macroNamesKeepAmpersandRegularFilesOnly()
    {
        const QString macro = fx->dataDir + QStringLiteral("/MACRO/");
        QFile(macro + QStringLiteral("R&D.pac")).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(macro + QStringLiteral("R&D.pac"), macro + QStringLiteral("alias.pac")));
        QDir().mkpath(macro + QStringLiteral("x.pac"));
        QVERIFY(::mkfifo(QFile::encodeName(macro + QStringLiteral("pipe.pac")).constData(), 0660) == 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), macro + QStringLiteral("null.pac")));
        QVERIFY(QFile::link(macro + QStringLiteral("gone"), macro + QStringLiteral("gone.pac")));
        start();
        QCOMPARE(Vantor->macroName(0), QStringLiteral("R&D"));
        QVERIFY(!Vantor->N2->isVisible());
        QCOMPARE(Vantor->N2->text(), QStringLiteral(" "));
        QCOMPARE(Vantor->N1->text(), QStringLiteral("R&&D")); // shown as "R&D", no accelerator
        Vantor->ADD_macro(QStringLiteral("plan.pac.pac"));
        QCOMPARE(Vantor->macroName(1), QStringLiteral("plan.pac"));
    }

    // ---------------------------------------------------------- add
    void addByIpAndByName()
    {
        fx->writeList({});
        start();
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Computer"));
            QTest::keyClicks(d->sEditIP, QStringLiteral("192.168.0.1"));
            d->sEditCom->setText(QStringLiteral("by ip"));
        });
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            QVERIFY(d->sRadioIP->isChecked()); // cleared by the last Apply
            QCOMPARE(d->sEditPort->text(), QStringLiteral("2046"));
            d->sRadioName->click();
            d->sEditName->setText(QStringLiteral("pc-one"));
            d->sEditPort->setText(QString());
            d->BoxPasser->click();
            d->sEditPS->setText(QStringLiteral("secret"));
            d->sEditCon->setText(QStringLiteral("secret"));
        });
        QCOMPARE(fx->messages.size(), 0);
        QCOMPARE(Vantor->rowCount(), 2);
        QCOMPARE(row(1), (QStringList{"", "pc-one", "", ""}));
        QCOMPARE(Vantor->selectedRow(), 1);
        const QByteArray bytes = fx->listBytes();
        QCOMPARE(bytes.size(), 2 * 1116);
        QCOMPARE(bytes.left(1116), recordBytes("192.168.0.1", "", "2046", "by ip"));
        // The second record: texts as typed, a password stored enciphered that reads back.
        QByteArray second = bytes.mid(1116);
        QVERIFY(second.at(344) != 0);
        QVERIFY(!second.mid(345, static_cast<uchar>(second.at(344))).contains("secret"));
        second.replace(344, 256, QByteArray(256, '\0'));
        QCOMPARE(second, recordBytes("", "pc-one", "", ""));
        QCOMPARE(Vantor->read_pass_file(1), QStringLiteral("secret"));
    }

    void longNameShownInFullUntilReload()
    {
        fx->writeList(kA);
        start();
        const QString name60(60, QLatin1Char('n'));
        applyThroughDialog(Vantor->sbAdd, [&](TFormAdd* d) {
            d->sRadioName->click();
            d->sEditName->setText(name60);
        });
        QCOMPARE(Vantor->rowText(1, 1), name60);
        QCOMPARE(fx->listBytes().mid(1116), recordBytes("", QByteArray(50, 'n'), "2046", ""));
        Vantor->Del_zap(0); // reloads the list from the file
        QCOMPARE(Vantor->rowText(0, 1), QString(50, QLatin1Char('n')));
    }

    // ---------------------------------------------------------- dialog checks
    void applyRefusesBadInput_data()
    {
        QTest::addColumn<QString>("ip"); // null = name mode
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ps");
        QTest::addColumn<QString>("con");
        QTest::addColumn<int>("msg"); // Msg; -1 the password length text, -2 the unstorable one
        QTest::addColumn<QStringList>("emptied");
        QTest::newRow("bad ip") << "1.2.3"
                                << ""
                                << ""
                                << "" << int(Msg::BadIp) << QStringList{"sEditIP"};
        QTest::newRow("empty name") << QString() << ""
                                    << ""
                                    << "" << int(Msg::NoName) << QStringList{};
        QTest::newRow("mismatch") << "10.0.0.9"
                                  << ""
                                  << "abc"
                                  << "abd" << int(Msg::PasswordMismatch) << QStringList{"sEditPS", "sEditCon"};
        QTest::newRow("case mismatch") << "10.0.0.9"
                                       << ""
                                       << "abc"
                                       << "ABC" << int(Msg::PasswordMismatch) << QStringList{"sEditPS", "sEditCon"};
        const QString p43(43, QLatin1Char('p'));
        QTest::newRow("43 characters") << "10.0.0.9"
                                       << "" << p43 << p43 << -1 << QStringList{"sEditPS", "sEditCon"};
        QTest::newRow("pasted tab") << "10.0.0.9"
                                    << ""
                                    << "ab\tcd"
                                    << "ab\tcd" << -2 << QStringList{"sEditPS", "sEditCon"};
        QTest::newRow("not in code page") << "10.0.0.9"
                                          << ""
                                          << "pass\u2713"
                                          << "pass\u2713" << -2 << QStringList{"sEditPS", "sEditCon"};
    }
    void applyRefusesBadInput()
    {
        QFETCH(QString, ip);
        QFETCH(QString, name);
        QFETCH(QString, ps);
        QFETCH(QString, con);
        QFETCH(int, msg);
        QFETCH(QStringList, emptied);
        fx->store->writeInteger(QStringLiteral("LangAdmin"), 1);
        fx->writeList({});
        start();
        bool stillOpen = false;
        QString comment;
        applyThroughDialog(
            Vantor->sbAdd,
            [&](TFormAdd* d) {
                if (ip.isNull()) {
                    d->sRadioName->click();
                    d->sEditName->setText(name);
                } else {
                    d->sEditIP->setText(ip);
                }
                d->sEditCom->setText(QStringLiteral("kept"));
                if (!ps.isEmpty()) {
                    d->BoxPasser->click();
                    d->sEditPS->setText(ps);
                    d->sEditCon->setText(con);
                }
                d->sBitBtn1->click();
                stillOpen = d->isVisible();
                for (const QString& field : emptied)
                    QVERIFY2(d->findChild<QLineEdit*>(field)->text().isEmpty(), qPrintable(field));
                comment = d->sEditCom->text();
            },
            false);
        QVERIFY(stillOpen);
        QCOMPARE(comment, QStringLiteral("kept"));
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages[0].kind, MsgKind::Warning);
        const QString expected = msg >= 0 ? MessageTable::text(static_cast<Msg>(msg))
                                 : msg == -1 ? QStringLiteral("Пароль слишком длинный: допустимо не более 42 символов")
                                             : QStringLiteral("Пароль содержит символы, которые нельзя сохранить");
        QCOMPARE(fx->messages[0].text, expected);
        QCOMPARE(fx->listBytes().size(), 0);
        QCOMPARE(Vantor->rowCount(), 0);
    }

    void fortyTwoCharacterPasswordRoundTrips()
    {
        fx->writeList({});
        start();
        const QString password = QStringLiteral("Пароль-") + QString(35, QLatin1Char('x')); // 42 bytes in the code page
        applyThroughDialog(Vantor->sbAdd, [&](TFormAdd* d) {
            d->sEditIP->setText(QStringLiteral("10.1.1.1"));
            d->BoxPasser->click();
            d->sEditPS->setText(password);
            d->sEditCon->setText(password);
        });
        QCOMPARE(fx->messages.size(), 0);
        QCOMPARE(Vantor->read_pass_file(0), password);
    }

    void spacesOnlyNameAndEmptyPasswordWithOption()
    {
        fx->writeList({});
        start();
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            d->sRadioName->click();
            d->sEditName->setText(QStringLiteral("   "));
            d->BoxPasser->click(); // on, both fields empty
        });
        QCOMPARE(fx->messages.size(), 0);
        QCOMPARE(Vantor->rowText(0, 1), QStringLiteral("   "));
        QCOMPARE(Vantor->read_pass_file(0), QString());
    }

    void keyFilters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ip digits and dots") << "sEditIP"
                                            << "1a9 2.16-8.0,1"
                                            << "192.168.01";
        QTest::newRow("ip 15 at most") << "sEditIP"
                                       << "1234567890123456789"
                                       << "123456789012345";
        QTest::newRow("port digits only") << "sEditPort"
                                          << "2a0.4 6"
                                          << "2046";
        QTest::newRow("port 6 at most") << "sEditPort"
                                        << "123456789"
                                        << "123456";
    }
    void keyFilters()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        start();
        auto* edit = FormAdd->findChild<QLineEdit*>(field);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), shown.chopped(1));
    }

    // Pasted and dropped text gets the typed keys' filter and length limit,
    // whichever way it comes in.
    void pasteAndDropFiltered_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ip ctrl+v") << "sEditIP"
                                   << "ctrl+v"
                                   << ""
                                   << "ab192.168.x0.1\n"
                                   << "192.168.0.1";
        QTest::newRow("ip shift+insert") << "sEditIP"
                                         << "shift+insert"
                                         << "10."
                                         << "0,0;1"
                                         << "10.001";
        QTest::newRow("ip menu") << "sEditIP"
                                 << "menu"
                                 << ""
                                 << "host 10.0.0.1"
                                 << "10.0.0.1";
        QTest::newRow("ip drop") << "sEditIP"
                                 << "drop"
                                 << ""
                                 << "1a.2b.3c.4d"
                                 << "1.2.3.4";
        QTest::newRow("ip paste cut at 15") << "sEditIP"
                                            << "ctrl+v"
                                            << "1234"
                                            << "5.6.7.8.9.0.1.2.3"
                                            << "12345.6.7.8.9.0";
        QTest::newRow("port ctrl+v") << "sEditPort"
                                     << "ctrl+v"
                                     << ""
                                     << "20a4.6"
                                     << "2046";
        QTest::newRow("port menu cut at 6") << "sEditPort"
                                            << "menu"
                                            << ""
                                            << " 12x34567 "
                                            << "123456";
        QTest::newRow("port drop letters only") << "sEditPort"
                                                << "drop"
                                                << "20"
                                                << "abc"
                                                << "20";
        QTest::newRow("port paste over selection") << "sEditPort"
                                                   << "ctrl+v selected"
                                                   << "999999"
                                                   << "1x2"
                                                   << "12";
    }
    void pasteAndDropFiltered()
    {
        QFETCH(QString, field);
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, incoming);
        QFETCH(QString, shown);
        start();
        FormAdd->show();
        auto* edit = FormAdd->findChild<QLineEdit*>(field);
        edit->setText(before);
        edit->setFocus();
        QGuiApplication::clipboard()->setText(incoming);
        if (way == QLatin1String("ctrl+v")) {
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == QLatin1String("ctrl+v selected")) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == QLatin1String("shift+insert")) {
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (way == QLatin1String("menu")) {
            bool pasted = false;
            QTimer::singleShot(0, [&pasted] {
                QWidget* popup = QApplication::activePopupWidget();
                QVERIFY(popup);
                for (QAction* a : popup->actions())
                    if (a->text().contains(QLatin1String("Paste"))) {
                        a->trigger();
                        pasted = true;
                    }
                popup->close();
            });
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(edit, &menu);
            QTRY_VERIFY(pasted);
        } else {
            QMimeData data;
            data.setText(incoming);
            const QPointF at(edit->width() - 2, edit->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &drop);
        }
        QCOMPARE(edit->text(), shown);
        FormAdd->sBitBtn2->click();
    }

    void passwordMask_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("wingdings") << true;
        QTest::newRow("none") << false;
    }
    void passwordMask()
    {
        QFETCH(bool, installed);
        fx->fonts->answer = installed;
        start();
        QCOMPARE(WingdingsAvailable(), installed);
        const int mask =
            FormAdd->sEditPS->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, FormAdd->sEditPS);
        QCOMPARE(mask, installed ? 108 : 42);
        QCOMPARE(FormAdd->sEditCon->font().family() == QLatin1String("Wingdings"), installed);
        QCOMPARE(FormAdd->sEditPS->echoMode(), QLineEdit::Password);
    }

    // A write of the list that fails leaves the rows showing what the file
    // holds (not a computer it does not have), the report says that nothing
    // was saved, and the dialog stays open with what was typed. "full" is a
    // disk with no room for the new file (a file size limit, which binds root
    // too); "gone" a list removed after start-up.
    void failedWriteShowsTheFileAndSaysSo_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        QTest::newRow("add, disk full") << "add"
                                        << "full";
        QTest::newRow("add, list gone") << "add"
                                        << "gone";
        QTest::newRow("edit, disk full") << "edit"
                                         << "full";
        QTest::newRow("edit, list gone") << "edit"
                                         << "gone";
        QTest::newRow("delete, list gone") << "delete"
                                           << "gone";
    }
    void failedWriteShowsTheFileAndSaysSo()
    {
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        fx->writeList(kA + kB);
        start();
        const QByteArray before = fx->listBytes();
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const auto restoreLimit = [&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        };
        auto restore = qScopeGuard(restoreLimit);
        if (fault == QLatin1String("gone")) {
            QFile::remove(fx->listPath());
        } else {
            rlimit small = saved;
            small.rlim_cur = static_cast<rlim_t>(before.size() - 1);
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        bool stillOpen = false;
        QString typed;
        if (operation == QLatin1String("add")) {
            applyThroughDialog(
                Vantor->sbAdd,
                [&](TFormAdd* d) {
                    d->sEditIP->setText(QStringLiteral("10.9.9.9"));
                    d->sBitBtn1->click();
                    stillOpen = d->isVisible();
                    typed = d->sEditIP->text();
                },
                false);
            QCOMPARE(typed, QStringLiteral("10.9.9.9"));
        } else if (operation == QLatin1String("edit")) {
            Vantor->selectRow(1);
            applyThroughDialog(
                Vantor->sbEdit,
                [&](TFormAdd* d) {
                    d->sEditCom->setText(QStringLiteral("changed"));
                    d->sBitBtn1->click();
                    stillOpen = d->isVisible();
                    typed = d->sEditCom->text();
                },
                false);
            QCOMPARE(typed, QStringLiteral("changed"));
        } else {
            Vantor->selectRow(1);
            Vantor->sbDel->click();
            stillOpen = true;
        }
        restoreLimit(); // nothing below writes the list
        restore.dismiss();
        QVERIFY(stillOpen);
        QCOMPARE(fx->listBytes(), fault == QLatin1String("gone") ? QByteArray() : before);
        QVERIFY(!fx->messages.isEmpty());
        const ShownMessage& report = fx->messages.last();
        QCOMPARE(report.kind, MsgKind::Error);
        QVERIFY2(report.text.contains(extraMessage(ExtraMsg::NotSaved, false)), qPrintable(report.text));
        if (fault == QLatin1String("gone")) {
            QCOMPARE(Vantor->rowCount(), 0);
        } else {
            QCOMPARE(Vantor->rowCount(), 2);
            QCOMPARE(row(0), (QStringList{"10.0.0.1", "", "2046", "first"}));
            QCOMPARE(row(1), (QStringList{"", "hostb", "100", "second"}));
        }
    }

    // A console that was never set up, and boxes after a failed start-up:
    // each says what to do, none is empty.
    void neverSetUpSaysWhatToDo()
    {
        setSettingsStore(std::make_shared<FileSettingsStore>(fx->dir.filePath(QStringLiteral("none.conf")),
                                                             fx->dir.filePath(QStringLiteral("none-system.conf"))));
        start();
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages[0].kind, MsgKind::Error);
        QVERIFY(fx->messages[0].text.contains(QStringLiteral("'LangAdmin'")));
        QVERIFY(fx->messages[0].text.contains(extraMessage(ExtraMsg::NotSetUp, false)));
        QVERIFY(fx->messages[0].text.contains(extraMessage(ExtraMsg::NotSetUp, true)));
        QVERIFY(fx->messages[0].text.contains(QStringLiteral("zelmora-setup")));

        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) { d->sEditIP->setText(QStringLiteral("10.9.9.9")); });
        bool packOpened = false;
        whenModal(
            QStringLiteral("FormPack"), [](QWidget* w) { w->close(); }, &packOpened);
        Vantor->sBPack->click();
        QVERIFY(packOpened);
        QCOMPARE(fx->messages.size(), 3);
        for (const ShownMessage& m : fx->messages) {
            QVERIFY(!m.text.trimmed().isEmpty());
            QVERIFY2(m.text.contains(QStringLiteral("zelmora-setup")), qPrintable(m.text));
        }
        QCOMPARE(Vantor->rowCount(), 0);
    }

    // ---------------------------------------------------------- edit
    // A record with both an address and a name (the file allows it): what
    // the dialog does not show stays unless the user changes that field.
    void editKeepsAStoredName_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("comment only") << "comment" << recordBytes("10.0.0.5", "hostboth", "2046", "edited");
        QTest::newRow("address changed") << "address" << recordBytes("10.0.0.6", "hostboth", "2046", "both");
        QTest::newRow("switched to the name, shown and kept")
            << "to name" << recordBytes("", "hostboth", "2046", "both");
        QTest::newRow("switched to the name and changed") << "rename" << recordBytes("", "renamed", "2046", "both");
        QTest::newRow("to the name and back to the address")
            << "back to address" << recordBytes("10.0.0.8", "", "2046", "both");
    }
    void editKeepsAStoredName()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, after);
        fx->writeList(kA + recordBytes("10.0.0.5", "hostboth", "2046", "both"));
        start();
        QCOMPARE(row(1), (QStringList{"10.0.0.5", "hostboth", "2046", "both"}));
        Vantor->selectRow(1);
        QString nameShown;
        applyThroughDialog(Vantor->sbEdit, [&](TFormAdd* d) {
            QVERIFY(d->sRadioIP->isChecked());
            if (change == QLatin1String("comment")) {
                d->sEditCom->setText(QStringLiteral("edited"));
            } else if (change == QLatin1String("address")) {
                d->sEditIP->setText(QStringLiteral("10.0.0.6"));
            } else {
                d->sRadioName->click();
                nameShown = d->sEditName->text();
                if (change == QLatin1String("rename"))
                    d->sEditName->setText(QStringLiteral("renamed"));
                if (change == QLatin1String("back to address")) {
                    d->sRadioIP->click();
                    d->sEditIP->setText(QStringLiteral("10.0.0.8"));
                }
            }
        });
        if (change != QLatin1String("comment") && change != QLatin1String("address"))
            QCOMPARE(nameShown, QStringLiteral("hostboth"));
        QCOMPARE(fx->listBytes(), kA + after);
        // The next Add starts empty: nothing of that record is carried over.
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) { d->sEditIP->setText(QStringLiteral("10.0.0.9")); });
        QCOMPARE(fx->listBytes().mid(2 * 1116), recordBytes("10.0.0.9", "", "2046", ""));
    }

    void editSwitchesIpRowToNameAndBack()
    {
        fx->writeList(kA + kC);
        start();
        Vantor->selectRow(0);
        applyThroughDialog(Vantor->sbEdit, [](TFormAdd* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Computer - Edit"));
            QVERIFY(d->sRadioIP->isChecked());
            QCOMPARE(d->sEditIP->text(), QStringLiteral("10.0.0.1"));
            QVERIFY(!d->sEditName->isEnabled());
            QCOMPARE(d->sEditPort->text(), QStringLiteral("2046"));
            QCOMPARE(d->sEditCom->text(), QStringLiteral("first"));
            d->sRadioName->click();
            QVERIFY(d->sEditIP->text().isEmpty());
            d->sEditName->setText(QStringLiteral("named"));
        });
        QCOMPARE(row(0), (QStringList{"", "named", "2046", "first"}));
        QCOMPARE(fx->listBytes(), recordBytes("", "named", "2046", "first") + kC);
        QCOMPARE(Vantor->selectedRow(), 0);
        applyThroughDialog(Vantor->sbEdit, [](TFormAdd* d) {
            QVERIFY(d->sRadioName->isChecked());
            QVERIFY(!d->sEditIP->isEnabled());
            QCOMPARE(d->sEditName->text(), QStringLiteral("named"));
            d->sRadioIP->click();
            QVERIFY(d->sEditName->text().isEmpty());
            d->sEditIP->setText(QStringLiteral("10.0.0.7"));
        });
        QCOMPARE(fx->listBytes(), recordBytes("10.0.0.7", "", "2046", "first") + kC);
    }

    // A stored text longer than its field's typing limit comes back whole
    // after an Edit with nothing typed.
    void editKeepsLongStoredPort()
    {
        const QByteArray longPort = recordBytes("10.0.0.1", "", "0000002046", "first");
        fx->writeList(longPort + kB);
        start();
        Vantor->selectRow(0);
        applyThroughDialog(Vantor->sbEdit,
                           [](TFormAdd* d) { QCOMPARE(d->sEditPort->text(), QStringLiteral("0000002046")); });
        QCOMPARE(row(0), (QStringList{"10.0.0.1", "", "0000002046", "first"}));
        QCOMPARE(fx->listBytes(), longPort + kB);
        // Typing still stops at six characters.
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            d->sEditIP->setText(QStringLiteral("10.0.0.9"));
            d->sEditPort->clear();
            QTest::keyClicks(d->sEditPort, QStringLiteral("12345678"));
            QCOMPARE(d->sEditPort->text(), QStringLiteral("123456"));
        });
        QCOMPARE(row(2), (QStringList{"10.0.0.9", "", "123456", ""}));
    }

    void editShowsStoredPassword()
    {
        fx->writeList(kA + kB);
        start();
        // Store a password on row 1, then look at both rows' dialog state.
        Vantor->selectRow(1);
        applyThroughDialog(Vantor->sbEdit, [](TFormAdd* d) {
            QVERIFY(!d->BoxPasser->isChecked());
            for (QWidget* w : {static_cast<QWidget*>(d->sEditPS), static_cast<QWidget*>(d->sEditCon),
                               static_cast<QWidget*>(d->sLps1), static_cast<QWidget*>(d->sLps2)})
                QVERIFY(!w->isEnabled());
            QVERIFY(d->sEditPS->text().isEmpty() && d->sEditCon->text().isEmpty());
            d->BoxPasser->click();
            d->sEditPS->setText(QStringLiteral("pw1"));
            d->sEditCon->setText(QStringLiteral("pw1"));
        });
        QCOMPARE(fx->listBytes().left(1116), kA); // only record 1 changed
        Vantor->selectRow(1);
        applyThroughDialog(Vantor->sbEdit, [](TFormAdd* d) {
            QVERIFY(d->BoxPasser->isChecked());
            QVERIFY(d->sEditPS->isEnabled() && d->sEditCon->isEnabled() && d->sLps1->isEnabled());
            QCOMPARE(d->sEditPS->text(), QStringLiteral("pw1"));
            QCOMPARE(d->sEditCon->text(), QStringLiteral("pw1"));
            d->BoxPasser->click(); // off: the stored password is cleared
            QVERIFY(d->sEditPS->text().isEmpty());
        });
        QCOMPARE(fx->listBytes(), kA + kB);
    }

    void editWithListFileGone()
    {
        fx->writeList(kA);
        start();
        QFile::remove(fx->listPath());
        Vantor->selectRow(0);
        bool optionOff = false;
        whenModal(QStringLiteral("FormAdd"), [&](QWidget* w) {
            optionOff = !static_cast<TFormAdd*>(w)->BoxPasser->isChecked();
            static_cast<TFormAdd*>(w)->sBitBtn2->click();
        });
        Vantor->sbEdit->click();
        QVERIFY(optionOff);
        QCOMPARE(fx->messageTexts(),
                 QStringList{MessageTable::text(Msg::DataFileMissing) + "\r" + MessageTable::text(Msg::Reinstall)});
    }

    // ---------------------------------------------------------- delete
    void deleteMiddleKeepsOrder()
    {
        fx->writeList(kA + kB + kC);
        start();
        Vantor->selectRow(1);
        Vantor->sbDel->click();
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages[0].kind, MsgKind::Confirmation);
        QCOMPARE(fx->messages[0].buttons, MsgButtons::YesNo);
        QCOMPARE(fx->listBytes(), kA + kC);
        QCOMPARE(Vantor->rowCount(), 2);
        QCOMPARE(row(1), (QStringList{"10.0.0.3", "", "300", "third"}));
        QCOMPARE(Vantor->selectedRow(), -1);
        fx->messages.clear();
        Vantor->sbEdit->click();
        Vantor->sbDel->click();
        QCOMPARE(fx->messageTexts(),
                 (QStringList{MessageTable::text(Msg::NotSelected), MessageTable::text(Msg::NotSelected)}));
    }

    // After a deletion row i is record i again, whoever wrote the file last:
    // this console (its rows follow its own writes) or another one (the list
    // is then loaded from the file).
    void deleteLeavesRowsAsTheFile_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("after start-up") << "";
        QTest::newRow("after an add") << "add";
        QTest::newRow("after an edit") << "edit";
        QTest::newRow("after another console's change") << "other";
        QTest::newRow("after another console's change of one byte") << "other-byte";
    }
    void deleteLeavesRowsAsTheFile()
    {
        QFETCH(QString, before);
        fx->writeList(kA + kB + kC);
        start();
        if (before == "add") {
            applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
                d->sEditIP->setText(QStringLiteral("10.4.4.4"));
                d->sEditCom->setText(QString(300, QLatin1Char('c'))); // stored as 255
            });
        } else if (before == "edit") {
            Vantor->selectRow(2);
            applyThroughDialog(Vantor->sbEdit, [](TFormAdd* d) { d->sEditCom->setText(QStringLiteral("edited")); });
        } else if (before == "other") {
            fx->writeList(kA + kC + kB + kB); // record 0 is still the one deleted
        } else if (before == "other-byte") {
            QByteArray bytes = kA + kB + kC;
            bytes[1116 + 83 + 1] = 'S'; // "second" -> "Second": same size, same inode
            // The file system's clock moves in steps of a few milliseconds:
            // a write in the step of the read would carry the read's times.
            QTest::qWait(20);
            QFile f(fx->listPath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        Vantor->Del_zap(0);
        const QByteArray file = fx->listBytes();
        QCOMPARE(Vantor->rowCount(), file.size() / 1116);
        for (int r = 0; r < Vantor->rowCount(); ++r) {
            const ComputerRecord record = ComputerRecord::fromBytes(file.mid(r * 1116, 1116));
            QCOMPARE(row(r), (QStringList{record.IpAddress, record.ComputerName, record.PortText, record.Comment}));
            QVERIFY(!Vantor->sListView1->model()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        }
        QCOMPARE(Vantor->selectedRow(), -1);
    }

    void deleteAnsweredNoChangesNothing()
    {
        fx->writeList(kA + kB);
        start();
        Vantor->selectRow(0);
        fx->answers.push_back(MsgResult::No);
        Vantor->sbDel->click();
        QCOMPARE(fx->listBytes(), kA + kB);
        QCOMPARE(Vantor->rowCount(), 2);
    }

    void deleteLastThenAddAgain()
    {
        fx->writeList(kA);
        start();
        Vantor->sbDel->click(); // row 0 selected at start-up
        QCOMPARE(fx->listBytes().size(), 0);
        QCOMPARE(Vantor->rowCount(), 0);
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) { d->sEditIP->setText(QStringLiteral("10.2.2.2")); });
        QCOMPARE(Vantor->rowCount(), 1);
        QCOMPARE(Vantor->rowText(0, 0), QStringLiteral("10.2.2.2"));
        QCOMPARE(fx->listBytes(), recordBytes("10.2.2.2", "", "2046", ""));
    }

    void editAndDeleteOnEmptyList()
    {
        fx->writeList({});
        start();
        Vantor->sbEdit->click();
        Vantor->sbDel->click();
        QCOMPARE(fx->messageTexts(), (QStringList{"There are no records", "There are no records"}));
        for (const ShownMessage& m : fx->messages)
            QCOMPARE(m.kind, MsgKind::Information);
    }

    // ---------------------------------------------------------- languages
    void languageSwitchRecaptionsEveryWindow()
    {
        fx->writeList({});
        QFile(fx->dataDir + QStringLiteral("/MACRO/Night & Day.pac")).open(QIODevice::WriteOnly);
        start();
        const QList<CaptionTable> tables = registeredCaptions();
        // Every one of the twelve windows registers its table.
        QSet<QString> registered;
        for (const CaptionTable& t : tables)
            registered.insert(t.window);
        for (const char* window : {"Vantor", "FormAdd", "FormConnect", "FormZastav", "FormPas", "FormPack", "FormMacro",
                                   "FormPackCom", "FormAbout", "FormPing", "FormTracert", "FormWaitCom"})
            QVERIFY2(registered.contains(QLatin1String(window)), window);
        for (bool russian : {true, false}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            for (const CaptionTable& t : tables) {
                QWidget* window = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == t.window)
                        window = w;
                if (!window)
                    continue; // registered by a window not created in this run
                for (const CaptionEntry& e : t.entries)
                    QVERIFY2(captionShown(window, e.control) == e.text(russian),
                             qPrintable(QStringLiteral("%1.%2 shows \"%3\"")
                                            .arg(t.window, e.control, captionShown(window, e.control))));
            }
            QCOMPARE(Vantor->Russian1->isChecked(), russian);
            QCOMPARE(Vantor->English1->isChecked(), !russian);
            QCOMPARE(int(LanguageIndex() != 0), int(russian));
            QCOMPARE(fx->store->readInteger(QStringLiteral("LangAdmin")), russian ? 1 : 0);
            QCOMPARE(MessageTable::text(Msg::NoName), russian ? QStringLiteral("Не задано имя компьютера")
                                                              : QStringLiteral("The computer name is not set"));
            QCOMPARE(Vantor->N1->text(), QStringLiteral("Night && Day"));
            QCOMPARE(Vantor->windowTitle(), QStringLiteral("Zelmora-Admin Center"));
            QCOMPARE(FormAbout->sButton1->text(), QStringLiteral("Ok"));
            QCOMPARE(FormAbout->windowTitle(), QStringLiteral("About"));
        }
        QCOMPARE(fx->messages.size(), 0);
    }

    // A control left out of its window's caption table keeps its English text
    // after the switch; only the texts that are the same in both languages may.
    void noCaptionStaysEnglishInRussian()
    {
        fx->writeList({});
        QFile(fx->dataDir + QStringLiteral("/MACRO/night.pac")).open(QIODevice::WriteOnly);
        start();
        // Our own controls all carry object names; Qt's inner parts do not.
        auto shownTexts = [](QWidget* window) {
            QMap<QString, QString> texts;
            auto key = [](QObject* o) {
                return QString::fromLatin1(o->metaObject()->className()) + ':' + o->objectName();
            };
            auto put = [&](QObject* o, const QString& text) {
                if (!o->objectName().isEmpty())
                    texts.insert(key(o), text);
            };
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                put(b, b->text());
            for (QLabel* l : window->findChildren<QLabel*>())
                put(l, l->text());
            for (QGroupBox* g : window->findChildren<QGroupBox*>())
                put(g, g->title());
            for (QMenu* m : window->findChildren<QMenu*>())
                put(m, m->title());
            for (QAction* a : window->findChildren<QAction*>())
                if (!a->isSeparator())
                    put(a, a->text());
            for (QTableView* t : window->findChildren<QTableView*>())
                for (int c = 0; c < t->model()->columnCount(); ++c)
                    texts.insert(key(t) + '#' + QString::number(c),
                                 t->model()->headerData(c, Qt::Horizontal).toString());
            return texts;
        };
        const QSet<QString> sameInBoth{"QRadioButton:sRadioIP", "QLabel:sWebLabel1", "QLabel:LabelNumZ"};
        for (QWidget* window : {static_cast<QWidget*>(Vantor), static_cast<QWidget*>(FormAdd)}) {
            Vantor->English1->trigger();
            const QMap<QString, QString> english = shownTexts(window);
            Vantor->Russian1->trigger();
            const QMap<QString, QString> russian = shownTexts(window);
            for (auto it = english.cbegin(); it != english.cend(); ++it) {
                const bool macroEntry = it.key().startsWith(QLatin1String("QAction:N"));
                if (macroEntry || sameInBoth.contains(it.key()))
                    continue;
                // Buttons and menu items always carry a caption; group boxes
                // and labels may be meant to have none.
                const bool needsText = it.key().startsWith(QLatin1String("QPushButton:")) ||
                                       it.key().startsWith(QLatin1String("QRadioButton:")) ||
                                       it.key().startsWith(QLatin1String("QCheckBox:")) ||
                                       it.key().startsWith(QLatin1String("QAction:"));
                QVERIFY2(!needsText || !it.value().trimmed().isEmpty(),
                         qPrintable(QStringLiteral("%1 %2 has no caption").arg(window->objectName(), it.key())));
                if (it.value().trimmed().isEmpty())
                    continue;
                QVERIFY2(
                    russian.value(it.key()) != it.value(),
                    qPrintable(
                        QStringLiteral("%1 %2 still shows \"%3\"").arg(window->objectName(), it.key(), it.value())));
            }
        }
    }

    void languageWriteFailureIsReported()
    {
        fx->writeList({});
        start();
        auto ro = std::make_shared<ReadOnlyStore>();
        ro->inner = fx->store;
        setSettingsStore(ro);
        Vantor->Russian1->trigger();
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages[0].kind, MsgKind::Error);
        QVERIFY(fx->messages[0].text.contains(QStringLiteral("LangAdmin")));
        QCOMPARE(Vantor->sbAdd->text(), QStringLiteral("Добавить компьютер")); // switched all the same
        QCOMPARE(fx->store->readInteger(QStringLiteral("LangAdmin")), 0);
    }

    void dialogCaptionSameInRussian()
    {
        fx->store->writeInteger(QStringLiteral("LangAdmin"), 1);
        fx->writeList(kA);
        start();
        applyThroughDialog(Vantor->sbAdd, [](TFormAdd* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Computer"));
            QCOMPARE(d->sRadioIP->text(), QStringLiteral("IP"));
            d->sBitBtn2->click();
        });
        QCOMPARE(fx->listBytes(), kA);
    }

    // ---------------------------------------------------------- another console on the same list
    // X, Y, Z shown; another console deletes X. Edit or Delete of "Y" at row 1
    // must not touch Z: the list is loaded again, the user is told in the
    // current language, and nothing is changed.
    void staleRowChangesNoOtherComputer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("during");
        QTest::addColumn<bool>("russian");
        QTest::newRow("edit, changed before the click") << "edit" << false << false;
        QTest::newRow("edit, changed while the dialog is open") << "edit" << true << false;
        QTest::newRow("delete, changed before the click") << "delete" << false << false;
        QTest::newRow("delete, changed while the question is open") << "delete" << true << true;
    }
    void staleRowChangesNoOtherComputer()
    {
        QFETCH(QString, action);
        QFETCH(bool, during);
        QFETCH(bool, russian);
        fx->store->writeInteger(QStringLiteral("LangAdmin"), russian ? 1 : 0);
        fx->writeList(kA + kB + kC);
        start();
        Vantor->selectRow(1);
        auto otherConsole = [this] { QVERIFY(ComputerFile(fx->listPath()).remove(0).done); };
        if (!during)
            otherConsole();
        if (action == QLatin1String("edit")) {
            bool dialog = false;
            whenModal(
                QStringLiteral("FormAdd"),
                [&](QWidget* w) {
                    auto* d = static_cast<TFormAdd*>(w);
                    otherConsole();
                    d->sEditCom->setText(QStringLiteral("edited"));
                    d->sBitBtn1->click();
                    if (d->isVisible())
                        d->sBitBtn2->click();
                },
                &dialog);
            Vantor->sbEdit->click();
            forgetModalWaits();
            QCOMPARE(dialog, during);
        } else {
            setMessageHook([&](const ShownMessage& m) {
                fx->messages.append(m);
                if (m.kind == MsgKind::Confirmation && during)
                    otherConsole();
                return m.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
            });
            Vantor->sbDel->click();
        }
        QCOMPARE(fx->listBytes(), kB + kC);
        QCOMPARE(fx->messages.last().kind, MsgKind::Warning);
        QCOMPARE(fx->messages.last().text, extraMessage(ExtraMsg::ListChanged, russian));
        QCOMPARE(Vantor->rowCount(), 2);
        QCOMPARE(row(0), (QStringList{"", "hostb", "100", "second"}));
        QCOMPARE(row(1), (QStringList{"10.0.0.3", "", "300", "third"}));
        QCOMPARE(Vantor->selectedRow(), 0); // Y, where it is now
        QCOMPARE(Vantor->listStamp(), ComputerFile(fx->listPath()).stamp());
    }

    // Connect reads the stored password by row: on a stale row it would send
    // one computer's password to another. It reloads and stops instead.
    void connectOnStaleRowReloadsAndStops()
    {
        fx->writeList(kA + kB + kC);
        start();
        Vantor->selectRow(1);
        ComputerFile(fx->listPath()).remove(0);
        Vantor->sbCon->click();
        QCOMPARE(fx->messageTexts(), QStringList{extraMessage(ExtraMsg::ListChanged)});
        QCOMPARE(Vantor->rowCount(), 2);
        QCOMPARE(Vantor->selectedRow(), 0);
        QVERIFY(!ConnectionState::snapshot().ConnectPending);
    }

    // A computer added while another console added one too: both are kept,
    // the window shows the file as it is, and the new computer is selected.
    void addAfterAnotherConsoleAdded()
    {
        fx->writeList(kA);
        start();
        applyThroughDialog(Vantor->sbAdd, [this](TFormAdd* d) {
            ComputerFile(fx->listPath()).append(ComputerRecord::fromBytes(kB));
            d->sEditIP->setText(QStringLiteral("10.2.2.2"));
        });
        QCOMPARE(fx->listBytes(), kA + kB + recordBytes("10.2.2.2", "", "2046", ""));
        QCOMPARE(Vantor->rowCount(), 3);
        QCOMPARE(row(1), (QStringList{"", "hostb", "100", "second"}));
        QCOMPARE(Vantor->selectedRow(), 2);
        QCOMPARE(Vantor->rowText(2, 0), QStringLiteral("10.2.2.2"));
    }

    // Another console's change reaches the window by itself, keeping the
    // selected computer selected where it still is; our own changes do not
    // reload it (a row keeps the dialog's full texts until the next load).
    void reloadsWhenAnotherConsoleChanges()
    {
        fx->writeList(kA + kB + kC);
        start();
        Vantor->selectRow(2);
        ComputerFile(fx->listPath()).remove(0);
        QTRY_COMPARE_WITH_TIMEOUT(Vantor->rowCount(), 2, 5000);
        QCOMPARE(Vantor->selectedRow(), 1);
        QCOMPARE(row(1), (QStringList{"10.0.0.3", "", "300", "third"}));

        const QString longName(60, u'n');
        applyThroughDialog(Vantor->sbAdd, [&](TFormAdd* d) {
            d->sRadioName->click();
            d->sEditName->setText(longName);
        });
        QTest::qWait(600);
        QCOMPARE(Vantor->rowCount(), 3);
        QCOMPARE(Vantor->rowText(2, 1), longName);

        Vantor->selectRow(1);
        ComputerFile(fx->listPath()).remove(1); // the selected one goes
        QTRY_COMPARE_WITH_TIMEOUT(Vantor->rowCount(), 2, 5000);
        QCOMPARE(Vantor->selectedRow(), -1);
        QCOMPARE(Vantor->rowText(1, 1), QString(50, u'n')); // loaded: the stored, cut text
    }

    // A list file that is no plain file of ours is refused at start-up with a
    // message, and nothing is shown from it.
    void startupRefusesSpecialListFile()
    {
        QVERIFY(::mkfifo(QFile::encodeName(fx->listPath()).constData(), 0660) == 0);
        start();
        QCOMPARE(Vantor->rowCount(), 0);
        QCOMPARE(fx->messages.size(), 1);
        QVERIFY2(fx->messages[0].text.contains(QLatin1String("a named pipe")), qPrintable(fx->messages[0].text));
    }

    // ---------------------------------------------------------- help, links, about, close
    // Qt's own texts follow the language switch: a file dialog's buttons, an
    // edit field's context menu. Our message boxes keep their English buttons.
    void qtTextsFollowTheLanguage()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
            QSKIP("Qt's Russian translations are not installed (qt6-translations-l10n; run scripts/deps.sh)");
        fx->writeList({});
        start();
        const auto menuTexts = [] {
            QLineEdit edit;
            edit.setText(QStringLiteral("x"));
            std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            QStringList texts;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts.append(a->text().section(QLatin1Char('\t'), 0, 0));
            return texts;
        };
        const QStringList english = menuTexts();
        QVERIFY(english.contains(QStringLiteral("&Undo")));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
        Vantor->Russian1->trigger();
        const QStringList russian = menuTexts();
        QVERIFY2(!russian.contains(QStringLiteral("&Undo")), qPrintable(russian.join(QLatin1Char('|'))));
        QVERIFY(russian.size() == english.size());
        QVERIFY(QCoreApplication::translate("QFileDialog", "&Open") != QLatin1String("&Open"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "&Save") != QLatin1String("&Save"));
        // A restart in Russian has them from the first window on.
        destroyAllWindows();
        start();
        QVERIFY(!menuTexts().contains(QStringLiteral("&Undo")));
        Vantor->English1->trigger();
        QCOMPARE(menuTexts(), english);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
    }

    // Qt's own file dialog (no desktop dialog here) shows its place names and
    // its dates whole, in Russian too, after the English dialog kept its
    // widths (Qt keeps them for the next dialog, whatever its language).
    void fileDialogTextsFit()
    {
        // A fresh folder for Qt's own settings, so what an earlier run of
        // the test kept hides nothing.
        QTemporaryDir qtSettings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings.path());
        auto restore = qScopeGuard([] {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        });
        fx->writeList({});
        start();
        for (bool russian : {false, true}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            bool checked = false;
            std::function<void()> look = [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog) {
                    QTimer::singleShot(20, look);
                    return;
                }
                auto closeDialog = qScopeGuard([dialog] { dialog->reject(); });
                auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
                auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                QVERIFY(places && details);
                QTRY_VERIFY(places->model()->rowCount() > 0);
                QTRY_VERIFY(details->model()->rowCount(details->rootIndex()) > 0); // FILES and MACRO
                QVERIFY2(places->viewport()->width() >= places->sizeHintForColumn(0),
                         qPrintable(places->model()->index(0, 0).data().toString()));
                for (int r = 0; r < details->model()->rowCount(details->rootIndex()); ++r) {
                    const QString date = details->model()->index(r, 3, details->rootIndex()).data().toString();
                    QVERIFY2(details->fontMetrics().horizontalAdvance(date) + 6 <= details->columnWidth(3),
                             qPrintable(date));
                }
                checked = true;
            };
            QTimer::singleShot(0, look);
            PackFileDialog::getSaveFileName(Vantor, fx->dataDir, QStringLiteral("zelmora-batch.log"),
                                            QStringLiteral("*.log"));
            QVERIFY(checked);
        }
    }

    void helpFollowsLanguage()
    {
        for (const char* name : {"/vantor_enhelp.chm", "/vantor_ruhelp.chm"})
            QFile(fx->dataDir + QLatin1String(name)).open(QIODevice::WriteOnly);
        fx->writeList({});
        start();
        Vantor->Help1->trigger();
        Vantor->Russian1->trigger();
        Vantor->Help1->trigger();
        QCOMPARE(fx->opener->files,
                 (QStringList{fx->dataDir + "/vantor_enhelp.chm", fx->dataDir + "/vantor_ruhelp.chm"}));
        QVERIFY(fx->messages.isEmpty());
    }

    // Help that cannot be opened says what is missing, in the current
    // language, instead of doing nothing.
    void helpSaysWhatIsMissing_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("message"); // -1 none
        QTest::newRow("opens") << true << QStringList{} << true << -1;
        QTest::newRow("no help file") << false << QStringList{} << true << int(ExtraMsg::HelpFileMissing);
        QTest::newRow("no opener, no viewer")
            << true << QStringList{"xdg-utils", "xchm"} << true << int(ExtraMsg::HelpViewerMissing);
        QTest::newRow("no viewer") << true << QStringList{"xchm"} << true << int(ExtraMsg::HelpViewerMissing);
        QTest::newRow("desktop refuses") << true << QStringList{} << false << int(ExtraMsg::HelpNotOpened);
    }
    void helpSaysWhatIsMissing()
    {
        QFETCH(bool, file);
        QFETCH(QStringList, missing);
        QFETCH(bool, opens);
        QFETCH(int, message);
        const QString help = fx->dataDir + QStringLiteral("/vantor_ruhelp.chm");
        if (file)
            QFile(help).open(QIODevice::WriteOnly);
        fx->opener->missing = missing;
        fx->opener->opens = opens;
        fx->writeList({});
        start();
        Vantor->Russian1->trigger();
        Vantor->Help1->trigger();
        if (message < 0) {
            QVERIFY(fx->messages.isEmpty());
            QCOMPARE(fx->opener->files, QStringList{help});
            return;
        }
        QCOMPARE(fx->messages.size(), 1);
        const QString text = fx->messages[0].text;
        QVERIFY2(text.startsWith(extraMessage(static_cast<ExtraMsg>(message), true).section(QLatin1Char('%'), 0, 0)),
                 qPrintable(text));
        for (const QString& package : missing)
            QVERIFY2(text.contains(package), qPrintable(text));
        if (message != int(ExtraMsg::HelpViewerMissing))
            QVERIFY(text.contains(help));
        QCOMPARE(fx->opener->files.isEmpty(), message != int(ExtraMsg::HelpNotOpened));
    }

    // F1 in every window opens the help at the page of that window, in the
    // lasting windows and in those Tools makes on demand (opened here through
    // their menu entries); a real key press in the main window's list reaches it.
    void helpKeyInEveryWindow()
    {
        QFile(fx->dataDir + QStringLiteral("/vantor_enhelp.chm")).open(QIODevice::WriteOnly);
        fx->writeList(kA + kB);
        start();
        auto checkKey = [&](QWidget* window, const QString& topic) {
            auto* key = window->findChild<QShortcut*>(QStringLiteral("HelpKey"), Qt::FindDirectChildrenOnly);
            QVERIFY2(key, qPrintable(window->objectName()));
            QVERIFY(key->keys().contains(QKeySequence(Qt::Key_F1)));
            QCOMPARE(key->context(), Qt::WindowShortcut);
            QCOMPARE(helpTopicOf(window), topic);
            const qsizetype before = fx->opener->files.size();
            emit key->activated();
            QCOMPARE(fx->opener->files.size(), before + 1);
        };
        const std::pair<const char*, QString> expected[] = {
            {"Vantor", "main.html"},        {"FormAdd", "computer.html"},     {"FormConnect", "device.html"},
            {"FormZastav", "connect.html"}, {"FormPas", "connect.html"},      {"FormPack", "batch.html"},
            {"FormMacro", "macro.html"},    {"FormPackCom", "batchlog.html"}, {"FormAbout", "about.html"},
            {"FormPing", "ping.html"},      {"FormTracert", "tracert.html"},  {"FormWaitCom", "device.html"},
            {"FormFleet", "fleet.html"},
        };
        for (const auto& [name, topic] : expected) {
            QWidget* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name))
                    window = w;
            QVERIFY2(window, name);
            checkKey(window, topic);
            if (QTest::currentTestFailed())
                return;
        }
        const QString csv = fx->dir.filePath(QStringLiteral("in.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("10.9.9.9,2046,from a file\r\n");
        }
        const struct {
            const char* name;
            QString topic;
            QAction* action;
        } onDemand[] = {
            {"FormImport", "import.html", Vantor->Import1},
            {"FormScan", "find.html", Vantor->Find1},
            {"FormJournal", "journal.html", Vantor->Journal1},
        };
        for (const auto& w : onDemand) {
            bool ran = false;
            whenModal(
                QString::fromLatin1(w.name),
                [&](QWidget* window) {
                    checkKey(window, w.topic);
                    static_cast<QDialog*>(window)->reject();
                },
                &ran);
            if (w.action == Vantor->Import1)
                PackFileDialog::setNextFileName(csv);
            w.action->trigger();
            QVERIFY2(ran, w.name);
            if (QTest::currentTestFailed())
                return;
        }
        fx->opener->files.clear();
        Vantor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Vantor));
        Vantor->sListView1->setFocus();
        QTest::keyClick(Vantor->sListView1, Qt::Key_F1);
        QCOMPARE(fx->opener->files, QStringList{fx->dataDir + "/vantor_enhelp.chm"});
    }

    // The desktop opener names the packages it cannot find on the path.
    void desktopOpenerNamesMissingPackages()
    {
        QTemporaryDir empty;
        const QByteArray saved = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", saved); });
        qputenv("PATH", QFile::encodeName(empty.path()));
        DesktopShellOpener opener;
        QCOMPARE(opener.missingForHelp(), (QStringList{"xdg-utils", "xchm"}));
        for (const char* name : {"xdg-open", "xchm"}) {
            QFile tool(empty.filePath(QString::fromLatin1(name)));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\n");
            tool.close();
            tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QCOMPARE(opener.missingForHelp(), QStringList());
    }

    void linksOpenHomePageAndMail()
    {
        fx->store->writeString(QStringLiteral("MailAddress"), QStringLiteral("ops@lab.example.org"));
        start();
        Vantor->Homepage1->trigger();
        emit Vantor->sWebLabel1->linkActivated(QStringLiteral("home"));
        emit FormAbout->sWebLabel1->linkActivated(QStringLiteral("open"));
        emit FormAbout->sWebLabel2->linkActivated(QStringLiteral("open"));
        const QUrl home(QStringLiteral("https://zelmora.example.org/"));
        QCOMPARE(fx->opener->urls, (QList<QUrl>{home, home, home, QUrl(QStringLiteral("mailto:ops@lab.example.org"))}));
        QVERIFY(FormAbout->sWebLabel2->text().contains(QStringLiteral("ops@lab.example.org")));
    }

    void aboutOpensAndCloses()
    {
        start();
        bool ran = false;
        whenModal(
            QStringLiteral("FormAbout"), [](QWidget* w) { static_cast<TFormAbout*>(w)->sButton1->click(); }, &ran);
        Vantor->About2->trigger();
        QVERIFY(ran);
        QVERIFY(!FormAbout->isVisible());
        const QList<QLabel*> labels = FormAbout->findChildren<QLabel*>();
        for (const char* text : {"Zelmora", "Zelmora for ADMINSTRATOR", "Version 1.6 Beta"})
            QVERIFY2(std::any_of(labels.cbegin(), labels.cend(),
                                 [text](const QLabel* l) { return l->text() == QLatin1String(text); }),
                     text);
    }

    // Every text of every window stays readable when its control is disabled:
    // at least 3:1 against what is behind it, in both languages. Each text
    // control is drawn disabled twice, the second time with its text colour
    // replaced by a marker; the pixels that change are the text's own.
    void disabledTextsStayReadable()
    {
        fx->writeList(kA);
        start();
        const QColor marker(0xFF, 0x00, 0xFF);
        auto luminance = [](QRgb c) {
            auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
        };
        auto contrast = [&](QRgb a, QRgb b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        const QString out = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
        int measured = 0;
        for (bool russian : {false, true}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName().isEmpty() || qobject_cast<QMenu*>(window))
                    continue;
                const bool wasVisible = window->isVisible();
                window->show();
                QList<QWidget*> texts;
                for (QWidget* w : window->findChildren<QWidget*>()) {
                    if (!w->isVisibleTo(window) || w->width() <= 0 || w->objectName().isEmpty())
                        continue;
                    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().trimmed().isEmpty())
                        texts << w;
                    else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().trimmed().isEmpty())
                        texts << w;
                    else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().trimmed().isEmpty())
                        texts << w;
                    else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->echoMode() == QLineEdit::Normal) {
                        // (a password field is emptied whenever it is disabled)
                        if (e->text().isEmpty())
                            e->setText(QStringLiteral("10.0.0.1"));
                        texts << w;
                    }
                }
                for (QWidget* w : texts)
                    w->setEnabled(false);
                if (!out.isEmpty())
                    window->grab().save(
                        QStringLiteral("%1/disabled-%2-%3.png").arg(out, window->objectName(), russian ? "ru" : "en"));
                for (QWidget* w : texts) {
                    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    // The same control without its text: a label, button or
                    // field with its text emptied; a group box (whose frame
                    // follows its title) with its text colour as a marker.
                    QImage bare;
                    auto* g = qobject_cast<QGroupBox*>(w);
                    if (g) {
                        const QPalette before = w->palette();
                        QPalette marked = before;
                        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                            marked.setColor(QPalette::Disabled, role, marker);
                        w->setPalette(marked);
                        bare = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
                        w->setPalette(before);
                    } else {
                        auto setText = [w](const QString& t) {
                            if (auto* l = qobject_cast<QLabel*>(w))
                                l->setText(t);
                            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                                b->setText(t);
                            else if (auto* e = qobject_cast<QLineEdit*>(w))
                                e->setText(t);
                        };
                        const QString text = w->property("text").toString();
                        setText(QString());
                        bare = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
                        setText(text);
                    }
                    QCOMPARE(bare.size(), shown.size());
                    const QString what = window->objectName() + QLatin1Char('.') + w->objectName() +
                                         (russian ? QStringLiteral(" (ru)") : QStringLiteral(" (en)"));
                    // The text's own pixels are those that change; its ink is
                    // the most covered of them, its background what is there
                    // without it (for a group box: the commonest colour
                    // around the title).
                    QPoint ink(-1, -1);
                    double best = -1;
                    QRect box;
                    for (int y = 0; y < shown.height(); ++y)
                        for (int x = 0; x < shown.width(); ++x) {
                            const QRgb a = shown.pixel(x, y), b = bare.pixel(x, y);
                            if (a == b)
                                continue;
                            box |= QRect(x, y, 1, 1);
                            const double score = g ? -distance(b, marker.rgb()) : contrast(a, b);
                            if (score > best || ink.x() < 0) {
                                best = score;
                                ink = QPoint(x, y);
                            }
                        }
                    QVERIFY2(ink.x() >= 0, qPrintable(what + QStringLiteral(": no text drawn")));
                    QRgb background = bare.pixel(ink);
                    if (g) {
                        QMap<QRgb, int> around;
                        for (int y = box.top(); y <= box.bottom(); ++y)
                            for (int x = box.left(); x <= box.right(); ++x)
                                if (shown.pixel(x, y) == bare.pixel(x, y))
                                    ++around[shown.pixel(x, y)];
                        int most = 0;
                        for (auto it = around.cbegin(); it != around.cend(); ++it)
                            if (it.value() > most) {
                                most = it.value();
                                background = it.key();
                            }
                    }
                    const double ratio = contrast(shown.pixel(ink), background);
                    QVERIFY2(ratio >= 3.0,
                             qPrintable(QStringLiteral("%1: disabled text %2 on %3, contrast %4")
                                            .arg(what, QColor(shown.pixel(ink)).name(), QColor(background).name())
                                            .arg(ratio, 0, 'f', 2)));
                    ++measured;
                }
                if (!wasVisible)
                    window->hide();
            }
        }
        QVERIFY(measured > 0);
    }

    // Pictures of the three windows in both languages for the documentation;
    // only when ZELMORA_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString out = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("set ZELMORA_SCREENSHOT_DIR to write screenshots");
        fx->writeList(kA + kB + kC);
        start();
        for (bool russian : {false, true}) {
            (russian ? Vantor->Russian1 : Vantor->English1)->trigger();
            const QString lang = russian ? QStringLiteral("ru") : QStringLiteral("en");
            Vantor->sListView1->setFocus();
            QVERIFY(Vantor->grab().save(out + QStringLiteral("/main-%1.png").arg(lang)));
            QVERIFY(FormAbout->grab().save(out + QStringLiteral("/about-%1.png").arg(lang)));
            FormAdd->BoxPasser->click();
            FormAdd->sEditIP->setText(QStringLiteral("192.168.0.10"));
            FormAdd->sEditPS->setText(QStringLiteral("secret"));
            QVERIFY(FormAdd->grab().save(out + QStringLiteral("/dialog-%1.png").arg(lang)));
            FormAdd->F_Clear();
            // Larger than its design size: the list takes the room.
            const QSize design = Vantor->size();
            Vantor->resize(design + QSize(240, 200));
            QTRY_COMPARE(Vantor->size(), design + QSize(240, 200));
            QVERIFY(Vantor->grab().save(out + QStringLiteral("/main-resized-%1.png").arg(lang)));
            Vantor->resize(design);
            // Qt's own file dialog, in the console's language.
            QString shot;
            QTimer::singleShot(300, [&] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    dialog->resize(dialog->sizeHint().expandedTo(QSize(640, 400)));
                    QTest::qWait(100);
                    dialog->grab().save(out + QStringLiteral("/file-dialog-%1.png").arg(lang));
                    shot = dialog->metaObject()->className();
                    dialog->close();
                }
            });
            PackFileDialog::getSaveFileName(Vantor, fx->dataDir, QStringLiteral("zelmora-batch.log"),
                                            QStringLiteral("*.log"));
            QCOMPARE(shot, QStringLiteral("QFileDialog"));
        }
    }

    // At its design size every control is where it was; larger, the list
    // grows with the window and the buttons keep their places; the size is
    // kept for the next start, never below the design size.
    void windowResizesAndKeepsItsSize()
    {
        fx->writeList(kA);
        start();
        QVERIFY(QTest::qWaitForWindowExposed(Vantor));
        const QSize design = Vantor->size();
        QCOMPARE(Vantor->minimumSize(), design);
        const QSize list = Vantor->sListView1->size();
        const int comment = Vantor->sListView1->columnWidth(3);
        const QPoint add = Vantor->sbAdd->mapTo(Vantor->BoxEdit, QPoint());
        const QPoint close = Vantor->sButton1->pos();
        const QSize bigger = design + QSize(60, 150);
        Vantor->resize(bigger);
        QTRY_COMPARE(Vantor->size(), bigger);
        QTRY_COMPARE(Vantor->sListView1->size(), list + QSize(60, 150));
        // The comment column takes the room the list gains once the columns
        // fit, and keeps its design width until then.
        QTableView* view = Vantor->sListView1;
        QCOMPARE(view->columnWidth(3), comment);
        Vantor->resize(bigger + QSize(300, 0));
        QTRY_COMPARE(view->columnViewportPosition(3) + view->columnWidth(3), view->viewport()->width());
        QVERIFY(view->columnWidth(3) > comment);
        Vantor->resize(bigger);
        QTRY_COMPARE(view->columnWidth(3), comment);
        QCOMPARE(Vantor->sbAdd->mapTo(Vantor->BoxEdit, QPoint()), add);
        QCOMPARE(Vantor->sButton1->pos(), close + QPoint(60, 150));
        Vantor->close();
        QCOMPARE(fx->store->readString(QStringLiteral("MainWindowSize")),
                 QStringLiteral("%1x%2").arg(bigger.width()).arg(bigger.height()));
        destroyAllWindows();
        start();
        QCOMPARE(Vantor->size(), bigger);
        destroyAllWindows();
        fx->store->writeString(QStringLiteral("MainWindowSize"), QStringLiteral("10x10"));
        start();
        QCOMPARE(Vantor->size(), design);
    }

    void closeButtonClosesMainWindow()
    {
        start();
        QVERIFY(Vantor->isVisible());
        Vantor->sButton1->click();
        QVERIFY(!Vantor->isVisible());
    }
};

QTEST_MAIN(TestVantor)
#include "test_vantor.moc"
