// Selection and macro files byte for byte: the options block, the record
// layout, what is saved and what opening gives back.
#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "batch/PackOptions.h"
#include "batch/SelectionFile.h"
#include "batch/SelectionRecord.h"
#include "records/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace zelmora;

Q_DECLARE_METATYPE(zelmora::PackOptions)
Q_DECLARE_METATYPE(zelmora::OptionBytes)

namespace {

OptionBytes bytes(std::initializer_list<int> values)
{
    OptionBytes out{};
    int i = 0;
    for (int v : values)
        out[i++] = static_cast<std::uint8_t>(v);
    return out;
}

PackOptions cdEnableFddDisable()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = {true, true};
    o.device(DeviceClass::Fdd) = {true, false};
    return o;
}

PackRow row(bool ticked, const QString& address, const QString& name, const QString& port, const QString& pw = {})
{
    return PackRow{ticked, address, name, port, pw};
}

QByteArray optionsOf(const QByteArray& file, int record)
{
    return file.mid(record * SelectionRecord::Size + SelectionRecord::OptionsOffset, 16);
}

} // namespace

class TestSelectionFile : public QObject {
    Q_OBJECT
private slots:
    void writerRule_data()
    {
        QTest::addColumn<PackOptions>("options");
        QTest::addColumn<OptionBytes>("expected");

        QTest::newRow("nothing ticked") << PackOptions{} << bytes({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
        QTest::newRow("CD-ROM Enable, FDD Disable")
            << cdEnableFddDisable() << bytes({1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});

        PackOptions turnOffUnticked;
        turnOffUnticked.computer = {false, false};
        turnOffUnticked.device(DeviceClass::Flash) = {false, false};
        QTest::newRow("unticked keeps 0,1,0 whatever radio")
            << turnOffUnticked << bytes({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});

        PackOptions allSecond;
        allSecond.device(DeviceClass::CdRom) = allSecond.device(DeviceClass::Fdd) =
            allSecond.device(DeviceClass::Flash) = allSecond.device(DeviceClass::FlashWrite) =
                allSecond.computer = {true, false};
        allSecond.syncTime = true;
        QTest::newRow("every option, second choice")
            << allSecond << bytes({1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1});
    }
    void writerRule()
    {
        QFETCH(PackOptions, options);
        QFETCH(OptionBytes, expected);
        QCOMPARE(options.toBytes(), expected);
    }

    void readerRule_data()
    {
        QTest::addColumn<OptionBytes>("stored");
        QTest::addColumn<PackOptions>("expected");

        QTest::newRow("as written") << cdEnableFddDisable().toBytes() << cdEnableFddDisable();

        // Only byte 1 decides the radio: a zero second-choice byte still means Disable.
        PackOptions cdDisable;
        cdDisable.device(DeviceClass::CdRom) = {true, false};
        QTest::newRow("second choice byte not read") << bytes({1, 0, 0}) << cdDisable;

        // A ticked byte other than 1 unticks and selects the first radio.
        OptionBytes odd = bytes({2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
        QTest::newRow("ticked byte 2, unticked second choice") << odd << PackOptions{};

        PackOptions turnOff;
        turnOff.computer = {true, false};
        turnOff.syncTime = true;
        QTest::newRow("computer turn off, sync") << bytes({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1}) << turnOff;
    }
    void readerRule()
    {
        QFETCH(OptionBytes, stored);
        QFETCH(PackOptions, expected);
        QCOMPARE(PackOptions::fromBytes(stored), expected);
    }

    void recordLayout()
    {
        SelectionRecord r;
        r.Address = QStringLiteral("10.77.0.2");
        r.Name = QStringLiteral("PC-12");
        r.PortText = QStringLiteral("2046");
        r.Password = "ABCD";
        r.Options = cdEnableFddDisable().toBytes();
        const QByteArray b = r.toBytes();
        QCOMPARE(b.size(), 355);
        QCOMPARE(b.mid(0, 10), QByteArray("\x09"
                                          "10.77.0.2"));
        QCOMPARE(b.mid(21, 6), QByteArray("\x05"
                                          "PC-12"));
        QCOMPARE(b.mid(72, 5), QByteArray("\x04"
                                          "2046"));
        QCOMPARE(b.mid(83, 5), QByteArray("\x04"
                                          "ABCD"));
        QCOMPARE(b.mid(339, 6), QByteArray("\x01\x01\x00\x01\x00\x01", 6));
        // Every byte after a text's length is zero.
        QCOMPARE(b.mid(10, 11), QByteArray(11, '\0'));
        QCOMPARE(b.mid(88, 251), QByteArray(251, '\0'));
        QCOMPARE(SelectionRecord::fromBytes(b).toBytes(), b);
    }

    void textsCutToCapacity()
    {
        SelectionRecord r;
        r.Address = QString(25, QLatin1Char('1'));
        r.Name = QString::fromUtf8("Компьютер-").repeated(6); // 60 Cyrillic characters, one byte each
        r.PortText = QString(12, QLatin1Char('9'));
        const QByteArray b = r.toBytes();
        QCOMPARE(b.size(), 355);
        QCOMPARE(int(quint8(b.at(0))), 20);
        QCOMPARE(int(quint8(b.at(21))), 50);
        QCOMPARE(int(quint8(b.at(72))), 10);
        const SelectionRecord back = SelectionRecord::fromBytes(b);
        QCOMPARE(back.Name, r.Name.left(50));
        QCOMPARE(back.PortText, QString(10, QLatin1Char('9')));
    }

    void damagedLengthByteCutToCapacity()
    {
        QByteArray b(355, 'x');
        b[0] = char(200);  // address: 20 at most, never reaching the name
        b[21] = char(255); // name
        b[72] = char(11);  // port: one over
        b[83] = char(255); // password: exactly its capacity
        const SelectionRecord r = SelectionRecord::fromBytes(b);
        QCOMPARE(r.Address, QString(20, QLatin1Char('x')));
        QCOMPARE(r.Name, QString(50, QLatin1Char('x')));
        QCOMPARE(r.PortText, QString(10, QLatin1Char('x')));
        QCOMPARE(r.Password.size(), 255);
    }

    void savesTickedRowsOnlyWithOptionsFirst()
    {
        const QList<PackRow> rows = {row(false, "10.0.0.1", "", "1"), row(true, "10.0.0.2", "", "2"),
                                     row(false, "10.0.0.3", "", "3"), row(true, "", "pc-4", "4")};
        const QByteArray file = SelectionFile::encode(rows, cdEnableFddDisable());
        QCOMPARE(file.size(), 2 * 355);
        QCOMPARE(SelectionRecord::fromBytes(file.left(355)).Address, QStringLiteral("10.0.0.2"));
        QCOMPARE(SelectionRecord::fromBytes(file.mid(355)).Name, QStringLiteral("pc-4"));
        QCOMPARE(optionsOf(file, 0),
                 QByteArray(reinterpret_cast<const char*>(cdEnableFddDisable().toBytes().data()), 16));
        QCOMPARE(optionsOf(file, 1), QByteArray(16, '\0'));
    }

    void onlyLastRowTickedGivesOneRecordWithOptions()
    {
        const QList<PackRow> rows = {row(false, "10.0.0.1", "", "1"), row(true, "10.0.0.9", "", "9")};
        const QByteArray file = SelectionFile::encode(rows, cdEnableFddDisable());
        QCOMPARE(file.size(), 355);
        QCOMPARE(SelectionFile::decode(file).options, std::optional(cdEnableFddDisable()));
    }

    void decodeTicksEveryRowAndSkipsPartialTail()
    {
        PackOptions turnOffUnticked;
        turnOffUnticked.computer = {false, false};
        QByteArray file = SelectionFile::encode(
            {row(true, "10.0.0.1", "", "2046"), row(true, "", "pc-2", "2047"), row(true, "10.0.0.3", "x", "1")},
            turnOffUnticked);
        file.append(QByteArray(354, 'z'));
        const LoadedSelection loaded = SelectionFile::decode(file);
        QCOMPARE(loaded.rows.size(), 3);
        for (const PackRow& r : loaded.rows)
            QVERIFY(r.ticked);
        QCOMPARE(loaded.rows.at(1), row(true, "", "pc-2", "2047"));
        // Computer unticked with Turn off selected comes back unticked with Restart.
        QCOMPARE(loaded.options->computer, (DeviceOption{false, true}));
    }

    void fileWithoutRecordsGivesNoOptions()
    {
        QVERIFY(SelectionFile::decode(QByteArray()).rows.isEmpty());
        QVERIFY(!SelectionFile::decode(QByteArray()).options);
        QVERIFY(!SelectionFile::decode(QByteArray(354, '\1')).options);
    }

    void fileOfAnotherKindReadAsRecords()
    {
        const QByteArray junk(3 * 355 + 7, char(0xFF));
        const LoadedSelection loaded = SelectionFile::decode(junk);
        QCOMPARE(loaded.rows.size(), 3);
        QCOMPARE(loaded.rows.at(0).address.size(), 20);
        QCOMPARE(loaded.rows.at(0).port.size(), 10);
        QCOMPARE(*loaded.options, PackOptions{}); // 0xFF is not 1: nothing ticked
    }

    void passwordsSurviveSaveAndOpen_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("short") << QStringLiteral("s3cret");
        QTest::newRow("42 characters") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789!#$%&*");
        QTest::newRow("cyrillic") << QString::fromUtf8("пароль-Пароль");
    }
    void passwordsSurviveSaveAndOpen()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sel.pac"));
        const QList<PackRow> rows = {row(true, "10.0.0.1", "n", "2046", password)};
        SelectionFile::save(path, rows, PackOptions{});
        QCOMPARE(QFileInfo(path).size(), 355);
        if (password.size() > 3) {
            QFile stored(path);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QVERIFY(!stored.readAll().contains(ansi::encode(password)));
        }
        const auto loaded = SelectionFile::open(path);
        QVERIFY(loaded);
        QCOMPARE(loaded->rows.at(0).password, password);
    }

    // A selection large enough to be written in several parts and worked on
    // by several threads: every row in its place with its own password, the
    // options in the first record only, and encode gives the same records.
    void largeSelectionSurvivesSaveAndOpen()
    {
        constexpr int kRows = 40000;
        QList<PackRow> rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(row(i % 5 != 3, QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256),
                            QStringLiteral("pc-%1").arg(i), QString::number(1000 + i % 7),
                            QStringLiteral("pw%1").arg(i)));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pac"));
        SelectionFile::save(path, rows, cdEnableFddDisable());
        QList<PackRow> ticked;
        for (const PackRow& r : rows)
            if (r.ticked)
                ticked.append(r);
        QCOMPARE(QFileInfo(path).size(), qint64(ticked.size()) * SelectionRecord::Size);
        const auto loaded = SelectionFile::open(path);
        QVERIFY(loaded);
        QCOMPARE(loaded->options, std::optional<PackOptions>(cdEnableFddDisable()));
        QCOMPARE(loaded->rows.size(), ticked.size());
        for (qsizetype i = 0; i < ticked.size(); ++i)
            QVERIFY2(loaded->rows.at(i) == ticked.at(i), qPrintable(QString::number(i)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        for (qsizetype i = 1; i < ticked.size(); i += 997)
            QCOMPARE(optionsOf(saved, int(i)), QByteArray(16, '\0'));
        QCOMPARE(SelectionFile::decode(SelectionFile::encode(rows, cdEnableFddDisable())).rows, ticked);
    }

    // The password field always holds the enciphered password: for an empty
    // one that is the enciphered empty text, two hexadecimal digits. Both that
    // and an empty field (as other writers leave it) read as no password.
    void emptyPasswordStoredEnciphered()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sel.pac"));
        SelectionFile::save(path, {row(true, "10.0.0.1", "", "2046"), row(true, "", "pc", "2046", "x")}, {});
        QFile stored(path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QByteArray bytes = stored.readAll();
        QCOMPARE(int(bytes.at(83)), 2);
        const QByteArray digits = bytes.mid(84, 2);
        QVERIFY2(QByteArray::fromHex(digits).toHex().toUpper() == digits, digits.constData());
        QCOMPARE(bytes.mid(86, 253), QByteArray(253, '\0'));
        QCOMPARE(SelectionFile::decode(bytes).rows.at(0).password, QString());
        bytes[83] = 0; // the empty form
        bytes.replace(84, 2, QByteArray(2, '\0'));
        const LoadedSelection both = SelectionFile::decode(bytes);
        QCOMPARE(both.rows.at(0).password, QString());
        QCOMPARE(both.rows.at(1).password, QStringLiteral("x"));
    }

    // Opening refuses what is no plain file, so a FIFO cannot freeze the
    // console and a link to /dev/zero cannot fill its memory.
    void openRefusesSpecialFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo.pac"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0660) == 0);
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, SelectionFile::open(fifo));
        const QString zero = dir.filePath(QStringLiteral("zero.pac"));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, SelectionFile::open(zero));
        QVERIFY_THROWS_EXCEPTION(RefusedFileError, SelectionFile::save(zero, {row(true, "1.2.3.4", "", "1")}, {}));
        QVERIFY(QFileInfo(zero).isSymLink());
    }

    void saveIntoMissingFolderFailsAndWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/sel.pac"));
        QVERIFY_THROWS_EXCEPTION(IoError, SelectionFile::save(path, {row(true, "1.2.3.4", "", "1")}, {}));
        QVERIFY(!QFile::exists(path));
    }

    void openMissingFileGivesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(!SelectionFile::open(dir.filePath(QStringLiteral("none.pac"))));
    }
};

QTEST_GUILESS_MAIN(TestSelectionFile)
#include "test_selection_file.moc"
