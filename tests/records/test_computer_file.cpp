// The computer list file: the record's byte layout, the golden fixture after
// append, edit and delete, damaged and partial files, and failed writes that
// must leave the file as it was.

#include "base/Errors.h"
#include "records/CipherNoise.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "records/StringCipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(ZELMORA_TEST_DATA "/records/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The record the fixtures append and write over record 1.
ComputerRecord newRecord()
{
    ComputerRecord r;
    r.IpAddress = QStringLiteral("10.1.2.3");
    r.PortText = QStringLiteral("7000");
    r.Comment = QStringLiteral("New one");
    return r;
}

// Lowers the process's file size limit for one scope, so a write past it
// fails with EFBIG even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

ComputerRecord named(const QString& name)
{
    ComputerRecord r;
    r.ComputerName = name;
    r.PortText = QStringLiteral("2046");
    return r;
}

QStringList namesIn(const QString& path)
{
    QStringList names;
    for (const ComputerRecord& r : ComputerFile(path).readAll())
        names.append(r.ComputerName);
    return names;
}

} // namespace

class TestComputerFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("pcdata.dt"));
        QFile::remove(m_path);
    }

    void recordLayout()
    {
        ComputerRecord r;
        r.IpAddress = QStringLiteral("192.168.0.10");
        r.ComputerName = QStringLiteral("HOST");
        r.PortText = QStringLiteral("2046");
        r.Comment = QStringLiteral("c");
        r.Password = "0A1B";
        const QByteArray bytes = r.toBytes();
        QCOMPARE(bytes.size(), 1116);
        QCOMPARE(bytes.mid(0, 13), QByteArray("\x0c"
                                              "192.168.0.10"));
        QCOMPARE(bytes.mid(21, 5), QByteArray("\x04HOST"));
        QCOMPARE(bytes.mid(72, 5), QByteArray("\x04"
                                              "2046"));
        QCOMPARE(bytes.mid(83, 2), QByteArray("\x01"
                                              "c"));
        QCOMPARE(bytes.mid(340, 4), QByteArray(4, '\0'));
        QCOMPARE(bytes.mid(344, 5), QByteArray("\x04"
                                               "0A1B"));
        QCOMPARE(bytes[600], '\0');
        QCOMPARE(bytes[856], '\0');
        QCOMPARE(bytes[1112], '\1');
        // Every other byte zero.
        QByteArray rest = bytes;
        for (auto [at, n] : {std::pair{0, 13}, {21, 5}, {72, 5}, {83, 2}, {344, 5}, {1112, 1}})
            rest.replace(at, n, QByteArray(n, '\0'));
        QCOMPARE(rest, QByteArray(1116, '\0'));
        const ComputerRecord back = ComputerRecord::fromBytes(bytes);
        QCOMPARE(back.IpAddress, r.IpAddress);
        QCOMPARE(back.ComputerName, r.ComputerName);
        QCOMPARE(back.PortText, r.PortText);
        QCOMPARE(back.Comment, r.Comment);
        QCOMPARE(back.Password, r.Password);
    }

    void overLongTextsCut_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("capacity");
        QTest::newRow("IpAddress") << 0 << 20;
        QTest::newRow("ComputerName") << 1 << 50;
        QTest::newRow("PortText") << 2 << 10;
        QTest::newRow("Comment") << 3 << 255;
        QTest::newRow("Password") << 4 << 255;
    }
    void overLongTextsCut()
    {
        QFETCH(int, field);
        QFETCH(int, capacity);
        // Cyrillic: one byte each in the file's code page, so the cut is in bytes.
        QString text;
        for (int i = 0; i < capacity + 10; ++i)
            text.append(i % 2 ? QChar(0x0416) : QChar(u'a' + i % 26));
        ComputerRecord r;
        QString* texts[] = {&r.IpAddress, &r.ComputerName, &r.PortText, &r.Comment};
        if (field < 4)
            *texts[field] = text;
        else
            r.Password = QByteArray(capacity + 10, 'F');
        const ComputerRecord back = ComputerRecord::fromBytes(r.toBytes());
        const QString backTexts[] = {back.IpAddress, back.ComputerName, back.PortText, back.Comment};
        if (field < 4)
            QCOMPARE(backTexts[field], text.left(capacity));
        else
            QCOMPARE(back.Password, QByteArray(capacity, 'F'));
        // Nothing spilled into the other fields.
        for (int other = 0; other < 4; ++other)
            if (other != field)
                QVERIFY(backTexts[other].isEmpty());
    }

    void readsGolden()
    {
        put(m_path, fixture("pcdata_golden.dt"));
        const ComputerFile file(m_path);
        QVERIFY(file.exists());
        QCOMPARE(file.count(), 3);
        const QList<ComputerRecord> records = file.readAll();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].IpAddress, QStringLiteral("192.168.0.10"));
        QCOMPARE(records[0].ComputerName, QString());
        QCOMPARE(records[0].PortText, QStringLiteral("2046"));
        QCOMPARE(records[0].Comment, QStringLiteral("Accounting, 2nd floor"));
        QCOMPARE(records[0].Password, QByteArray());
        // Garbage after the texts and in the fillers does not show.
        QCOMPARE(records[1].IpAddress, QString());
        QCOMPARE(records[1].ComputerName, QStringLiteral("SRV-FILES"));
        QCOMPARE(records[1].Comment, QStringLiteral("Бухгалтерия"));
        QCOMPARE(records[2].IpAddress, QStringLiteral("10.0.0.7"));
        QCOMPARE(records[2].PortText, QStringLiteral("12345"));
        QCOMPARE(passwordOf(records[2]), QStringLiteral("Pa55word"));
        QCOMPARE(passwordOf(records[0]), QString());
        QCOMPARE(file.read(1).ComputerName, QStringLiteral("SRV-FILES"));
        QCOMPARE(passwordOf(file.read(2)), QStringLiteral("Pa55word"));
    }

    void writesMatchFixtures_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("append") << fixture("pcdata_golden.dt") << "append" << -1 << fixture("pcdata_appended.dt");
        QTest::newRow("edit 1") << fixture("pcdata_golden.dt") << "rewrite" << 1 << fixture("pcdata_edited1.dt");
        QTest::newRow("edit 2 clears its password")
            << fixture("pcdata_golden.dt") << "rewrite" << 2
            << fixture("pcdata_golden.dt").left(2 * 1116) + fixture("pcdata_appended.dt").mid(3 * 1116);
        QTest::newRow("delete 1") << fixture("pcdata_golden.dt") << "remove" << 1 << fixture("pcdata_deleted1.dt");
        QTest::newRow("delete 0") << fixture("pcdata_golden.dt") << "remove" << 0 << fixture("pcdata_deleted0.dt");
        QTest::newRow("delete last") << fixture("pcdata_golden.dt") << "remove" << 2
                                     << fixture("pcdata_golden.dt").left(2 * 1116);
        QTest::newRow("delete only") << fixture("pcdata_golden.dt").left(1116) << "remove" << 0 << QByteArray();
        QTest::newRow("append over partial tail")
            << fixture("pcdata_partial.dt") << "append" << -1 << fixture("pcdata_partial_appended.dt");
        QTest::newRow("append to empty") << QByteArray() << "append" << -1
                                         << fixture("pcdata_appended.dt").mid(3 * 1116);
        QTest::newRow("delete drops partial tail")
            << fixture("pcdata_partial.dt") << "remove" << 0 << fixture("pcdata_golden.dt").mid(2 * 1116);
        QTest::newRow("edit keeps partial tail")
            << fixture("pcdata_partial.dt") << "rewrite" << 0
            << fixture("pcdata_appended.dt").mid(3 * 1116) + fixture("pcdata_partial.dt").mid(1116);
        QTest::newRow("edit at count replaces partial tail")
            << fixture("pcdata_partial.dt") << "rewrite" << 2 << fixture("pcdata_partial_appended.dt");
    }
    void writesMatchFixtures()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, operation);
        QFETCH(int, index);
        QFETCH(QByteArray, after);
        put(m_path, before);
        ComputerFile file(m_path);
        if (operation == QLatin1String("append"))
            file.append(newRecord());
        else if (operation == QLatin1String("rewrite"))
            file.rewrite(index, newRecord());
        else
            file.remove(index);
        QCOMPARE(contentOf(m_path), after);
        // Only the file itself is left in the folder.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("pcdata.dt")});
    }

    void deleteKeepsOrder()
    {
        QByteArray content;
        for (int i = 0; i < 6; ++i) {
            ComputerRecord r;
            r.ComputerName = QStringLiteral("PC-%1").arg(i);
            content += r.toBytes();
        }
        put(m_path, content);
        ComputerFile file(m_path);
        file.remove(3);
        file.remove(0);
        QStringList names;
        for (const ComputerRecord& r : file.readAll())
            names << r.ComputerName;
        QCOMPARE(names, (QStringList{"PC-1", "PC-2", "PC-4", "PC-5"}));
        QCOMPARE(QFileInfo(m_path).size(), 4 * 1116);
        // Deleting the only one left, then adding: a 0-byte file, then one record.
        put(m_path, content.left(1116));
        file.remove(0);
        QCOMPARE(QFileInfo(m_path).size(), 0);
        QCOMPARE(file.count(), 0);
        file.append(newRecord());
        QCOMPARE(file.readAll().value(0).IpAddress, QStringLiteral("10.1.2.3"));
    }

    void partialTail()
    {
        put(m_path, fixture("pcdata_partial.dt"));
        const ComputerFile file(m_path);
        QCOMPARE(file.count(), 2);
        QCOMPARE(file.readAll().size(), 2);
        QVERIFY_THROWS_EXCEPTION(IoError, file.read(2));
        put(m_path, QByteArray(1115, 'x'));
        QCOMPARE(file.count(), 0);
        QVERIFY(file.readAll().isEmpty());
    }

    // A list longer than one read of the file, with a partial tail: every
    // whole record in order, across the parts the file is read in.
    void longListReadWhole()
    {
        constexpr int kRecords = 9000;
        QByteArray bytes;
        for (int i = 0; i < kRecords; ++i) {
            ComputerRecord r;
            r.ComputerName = QStringLiteral("pc-%1").arg(i);
            r.PortText = QString::number(i);
            bytes.append(r.toBytes());
        }
        bytes.append(QByteArray(500, 'x'));
        put(m_path, bytes);
        const QList<ComputerRecord> records = ComputerFile(m_path).readAll();
        QCOMPARE(records.size(), kRecords);
        for (int i : {0, 4095, 4096, 8191, 8192, kRecords - 1}) {
            QCOMPARE(records.at(i).ComputerName, QStringLiteral("pc-%1").arg(i));
            QCOMPARE(records.at(i).PortText, QString::number(i));
        }
    }

    void damagedLengthBytes()
    {
        put(m_path, fixture("pcdata_badlen.dt"));
        const ComputerRecord r = ComputerFile(m_path).readAll().value(0);
        QCOMPARE(r.IpAddress, QString(20, u'a'));
        QCOMPARE(r.ComputerName, QString(50, u'b'));
        QCOMPARE(r.PortText, QString(10, u'c'));
        QCOMPARE(r.Comment, QString(255, u'd'));
        QCOMPARE(r.Password, QByteArray(255, 'e'));
        // A short buffer reads as if zero-filled to the record's size; nothing
        // past its end is read.
        const ComputerRecord cut = ComputerRecord::fromBytes(fixture("pcdata_badlen.dt").left(360));
        QCOMPARE(cut.Comment, QString(255, u'd'));
        QCOMPARE(cut.Password, QByteArray(15, 'e') + QByteArray(240, '\0'));
        QCOMPARE(ComputerRecord::fromBytes({}).IpAddress, QString());
    }

    void passwordHelpers()
    {
        QCOMPARE(passwordOf(ComputerRecord{}), QString());
        const QString plain = QStringLiteral("Пароль-42");
        ComputerRecord r;
        r.Password = encipherPassword(plain);
        QVERIFY(!r.Password.isEmpty() && r.Password.size() <= 255);
        QCOMPARE(passwordOf(ComputerRecord::fromBytes(r.toBytes())), plain);
        // A password too long for the field is cut to its 255 characters.
        QCOMPARE(encipherPassword(QString(100, u'x')).size(), 255);
        // Up to 42 characters always fit.
        QCOMPARE(passwordOf(ComputerRecord{{}, {}, {}, {}, encipherPassword(QString(42, u'y'))}), QString(42, u'y'));
    }

    void missingFileIsNeverCreated_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("append") << "append";
        QTest::newRow("rewrite") << "rewrite";
        QTest::newRow("remove") << "remove";
        QTest::newRow("readAll") << "readAll";
        QTest::newRow("read") << "read";
        QTest::newRow("count") << "count";
    }
    void missingFileIsNeverCreated()
    {
        QFETCH(QString, operation);
        ComputerFile file(m_path);
        QVERIFY(!file.exists());
        try {
            if (operation == QLatin1String("append"))
                file.append(newRecord());
            else if (operation == QLatin1String("rewrite"))
                file.rewrite(0, newRecord());
            else if (operation == QLatin1String("remove"))
                file.remove(0);
            else if (operation == QLatin1String("readAll"))
                file.readAll();
            else if (operation == QLatin1String("read"))
                file.read(0);
            else
                file.count();
            QFAIL("no error on a missing file");
        } catch (const IoError& e) {
            QVERIFY2(e.text().contains(QLatin1String("No such file or directory")), qPrintable(e.text()));
        }
        QVERIFY(!QFileInfo::exists(m_path));
        QVERIFY(QDir(m_dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void indexOutOfRangeChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("index");
        QTest::newRow("rewrite -1") << "rewrite" << -1;
        QTest::newRow("rewrite past end") << "rewrite" << 4;
        QTest::newRow("remove -1") << "remove" << -1;
        QTest::newRow("remove at count") << "remove" << 3;
        QTest::newRow("read at count") << "read" << 3;
    }
    void indexOutOfRangeChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(int, index);
        const QByteArray golden = fixture("pcdata_golden.dt");
        put(m_path, golden);
        ComputerFile file(m_path);
        if (operation == QLatin1String("rewrite"))
            QVERIFY_THROWS_EXCEPTION(IoError, file.rewrite(index, newRecord()));
        else if (operation == QLatin1String("remove"))
            QVERIFY_THROWS_EXCEPTION(IoError, file.remove(index));
        else
            QVERIFY_THROWS_EXCEPTION(IoError, file.read(index));
        QCOMPARE(contentOf(m_path), golden);
    }

    // A write that fails part-way (the file size limit stops it even as root)
    // leaves the old content, and no file beside it.
    void failedWriteLeavesFileUntouched_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("append") << "append";
        QTest::newRow("rewrite") << "rewrite";
        QTest::newRow("remove") << "remove";
    }
    void failedWriteLeavesFileUntouched()
    {
        QFETCH(QString, operation);
        const QByteArray golden = fixture("pcdata_golden.dt");
        put(m_path, golden);
        ComputerFile file(m_path);
        try {
            const FileSizeLimit limit(1500);
            if (operation == QLatin1String("append"))
                file.append(newRecord());
            else if (operation == QLatin1String("rewrite"))
                file.rewrite(0, newRecord());
            else
                file.remove(0);
            QFAIL("the write did not fail");
        } catch (const IoError& e) {
            QVERIFY2(e.text().contains(QLatin1String("File too large")), qPrintable(e.text()));
        }
        QCOMPARE(contentOf(m_path), golden);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("pcdata.dt")});
    }

    void parentIsAFile()
    {
        put(m_path, fixture("pcdata_golden.dt"));
        ComputerFile file(m_path + QStringLiteral("/pcdata.dt"));
        QVERIFY(!file.exists());
        try {
            file.append(newRecord());
            QFAIL("no error");
        } catch (const IoError& e) {
            QVERIFY2(e.text().contains(QLatin1String("Not a directory")), qPrintable(e.text()));
        }
        QCOMPARE(contentOf(m_path), fixture("pcdata_golden.dt"));
    }

    // Every change tells what it did, so a window can follow it without
    // reading the file again: where, the record as stored, the count, and the
    // file's stamp before and after.
    void changesReportWhatTheyDid()
    {
        put(m_path, fixture("pcdata_golden.dt"));
        ComputerFile file(m_path);
        const FileStamp first = file.stamp();
        QVERIFY(first.present());
        ComputerRecord longOne = newRecord();
        longOne.ComputerName = QString(60, u'n');
        const ListChange added = file.append(longOne);
        QVERIFY(added.done);
        QCOMPARE(added.index, 3);
        QCOMPARE(added.count, 4);
        QCOMPARE(added.stored.ComputerName, QString(50, u'n'));
        QCOMPARE(added.before, first);
        QCOMPARE(added.after, file.stamp());
        QCOMPARE(file.readAllStamped().stamp, added.after);

        const ListChange edited = file.rewrite(1, newRecord(), file.read(1));
        QVERIFY(edited.done);
        QCOMPARE(edited.index, 1);
        QCOMPARE(edited.count, 4);
        QCOMPARE(edited.before, added.after);
        QVERIFY(edited.after != edited.before);
        QCOMPARE(file.read(1).Comment, QStringLiteral("New one"));

        const ListChange removed = file.remove(0);
        QVERIFY(removed.done);
        QCOMPARE(removed.index, 0);
        QCOMPARE(removed.count, 3);
        QCOMPARE(removed.after, file.stamp());
    }

    // A merge walks a list longer than the pieces it is read in (and a
    // partial tail), record by record; only appends extend the file where it
    // is, over the partial tail; with a rewrite the file is replaced.
    void mergeWalksAndExtendsOrReplaces_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::newRow("appends only") << false;
        QTest::newRow("appends and a rewrite") << true;
    }
    void mergeWalksAndExtendsOrReplaces()
    {
        QFETCH(bool, rewrite);
        constexpr int kListed = 1300;
        QByteArray bytes;
        for (int i = 0; i < kListed; ++i)
            bytes += named(QStringLiteral("pc-%1").arg(i)).toBytes();
        put(m_path, bytes + "partial");
        ComputerFile file(m_path);
        const FileStamp before = file.stamp();
        QStringList walked;
        int previous = -1;
        const ListMergeChange c = file.merge([&](const ListRecords& list) {
            list.walk([&](int index, QByteArrayView record) {
                if (index == previous + 1)
                    walked << ComputerRecord::fromBytes(record).ComputerName;
                previous = index;
            });
            ListMerge m;
            m.appends = {named(QStringLiteral("new-1")), named(QStringLiteral("new-2"))};
            if (rewrite)
                m.rewrites = {{1299, named(QStringLiteral("again"))}};
            if (list.record(1299).ComputerName != QStringLiteral("pc-1299"))
                m = {};
            return m;
        });
        QCOMPARE(walked.size(), kListed);
        QCOMPARE(walked.last(), QStringLiteral("pc-1299"));
        QVERIFY(c.done);
        QCOMPARE(c.firstAppended, kListed);
        QCOMPARE(c.count, kListed + 2);
        QCOMPARE(c.before, before);
        QCOMPARE(c.after, file.stamp());
        QCOMPARE(file.stamp().inode == before.inode, !rewrite);
        const QByteArray last = rewrite ? named(QStringLiteral("again")).toBytes()
                                        : bytes.sliced(1299 * ComputerRecord::Size, ComputerRecord::Size);
        QCOMPARE(contentOf(m_path), bytes.first(1299 * ComputerRecord::Size) + last +
                                        named(QStringLiteral("new-1")).toBytes() +
                                        named(QStringLiteral("new-2")).toBytes());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pcdata.dt"});
    }

    // A window that shows X, Y, Z while another console deleted X must not
    // change Z when it edits or deletes "Y" at row 1: the record at the row is
    // checked under the lock, and nothing is written when it is another one.
    void staleRowChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("done");
        QTest::newRow("edit, row now holds Z") << "rewrite" << 1 << false;
        QTest::newRow("delete, row now holds Z") << "remove" << 1 << false;
        QTest::newRow("edit, row past the end") << "rewrite" << 2 << false;
        QTest::newRow("delete, row past the end") << "remove" << 2 << false;
        QTest::newRow("edit, Y is at row 0 now") << "rewrite" << 0 << true;
        QTest::newRow("delete, Y is at row 0 now") << "remove" << 0 << true;
    }
    void staleRowChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(int, row);
        QFETCH(bool, done);
        put(m_path, QByteArray());
        ComputerFile file(m_path);
        for (const char* name : {"X", "Y", "Z"})
            file.append(named(QLatin1String(name)));
        const ComputerRecord shownY = file.read(1);
        ComputerFile(m_path).remove(0); // the other console
        const QByteArray before = contentOf(m_path);
        // The row shows Y as the dialog left it: full texts, which store as Y.
        ComputerRecord expected = shownY;
        expected.Password = "ignored, not shown";
        ComputerRecord changed = named(QStringLiteral("Y2"));
        const ListChange result =
            operation == QLatin1String("rewrite") ? file.rewrite(row, changed, expected) : file.remove(row, expected);
        QCOMPARE(result.done, done);
        if (!done) {
            QCOMPARE(contentOf(m_path), before);
            QCOMPARE(result.before, file.stamp());
            QCOMPARE(namesIn(m_path), (QStringList{QStringLiteral("Y"), QStringLiteral("Z")}));
        } else if (operation == QLatin1String("rewrite")) {
            QCOMPARE(namesIn(m_path), (QStringList{QStringLiteral("Y2"), QStringLiteral("Z")}));
        } else {
            QCOMPARE(namesIn(m_path), QStringList{QStringLiteral("Z")});
        }
    }

    void findsShownRecordNearest()
    {
        const QList<ComputerRecord> records{named("A"), named("B"), named("A"), named("C"), named("A")};
        QCOMPARE(findShownRecord(records, named("B"), 4), 1);
        QCOMPARE(findShownRecord(records, named("A"), 3), 2);
        QCOMPARE(findShownRecord(records, named("A"), 0), 0);
        QCOMPARE(findShownRecord(records, named("A"), 9), 4);
        QCOMPARE(findShownRecord(records, named("D"), 0), -1);
        ComputerRecord longName = named(QString(60, u'q'));
        QCOMPARE(findShownRecord({longName.stored()}, longName, 0), 0);
    }

    // Two consoles appending 300 computers each at the same moment, while a
    // third deletes the 50 it was shown, one by one: every appended record is
    // kept, in each console's own order, and exactly the 50 are gone.
    void concurrentAppendsKeepEveryRecord()
    {
        put(m_path, QByteArray());
        constexpr int kSeeds = 50, kEach = 300;
        for (int i = 0; i < kSeeds; ++i)
            ComputerFile(m_path).append(named(QStringLiteral("seed-%1").arg(i)));
        auto run = [&](const std::function<void()>& work) {
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    work();
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            return child;
        };
        QList<pid_t> children;
        for (const char* who : {"a", "b"})
            children.append(run([&, who] {
                ComputerFile file(m_path);
                for (int i = 0; i < kEach; ++i)
                    file.append(named(QStringLiteral("%1-%2").arg(QLatin1String(who)).arg(i)));
            }));
        children.append(run([&] {
            ComputerFile file(m_path);
            for (int i = 0; i < kSeeds; ++i) {
                if (!file.remove(0, named(QStringLiteral("seed-%1").arg(i))).done)
                    ::_exit(2);
            }
        }));
        for (pid_t child : children) {
            QVERIFY(child > 0);
            int status = -1;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        }
        const QStringList names = namesIn(m_path);
        QStringList a, b;
        for (const QString& n : names) {
            QVERIFY2(!n.startsWith(QLatin1String("seed-")), qPrintable(n));
            (n.startsWith(QLatin1Char('a')) ? a : b).append(n);
        }
        qInfo("%lld of %d concurrent appends kept, %d deletions done", qlonglong(names.size()), 2 * kEach, kSeeds);
        QCOMPARE(names.size(), 2 * kEach);
        for (int i = 0; i < kEach; ++i) {
            QCOMPARE(a.at(i), QStringLiteral("a-%1").arg(i));
            QCOMPARE(b.at(i), QStringLiteral("b-%1").arg(i));
        }
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("pcdata.dt")});
    }

    // A file larger than any list is refused before it is read (a sparse file
    // of 146 MB and one byte allocates nothing here), and nothing is written.
    void absurdlyLargeFileRefused()
    {
        put(m_path, QByteArray());
        QVERIFY(::truncate(QFile::encodeName(m_path).constData(), ComputerFile::MaxBytes + 1) == 0);
        ComputerFile file(m_path);
        QVERIFY(file.exists());
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, file.readAll());
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, file.read(0));
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, file.count());
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, file.append(newRecord()));
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, file.remove(0));
        QCOMPARE(QFileInfo(m_path).size(), ComputerFile::MaxBytes + 1);
    }

    void keepsPermissions()
    {
        put(m_path, fixture("pcdata_golden.dt"));
        QVERIFY(::chmod(QFile::encodeName(m_path).constData(), 0640) == 0);
        ComputerFile(m_path).append(newRecord());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_path).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, 0640U);
    }
};

QTEST_GUILESS_MAIN(TestComputerFile)
#include "test_computer_file.moc"
