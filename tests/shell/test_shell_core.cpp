#include "base/AnsiCodec.h"
#include "base/ControlText.h"
#include "base/LogLine.h"
#include "base/Messages.h"
#include "base/NextStep.h"
#include "base/ProgramState.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace zelmora;

Q_DECLARE_METATYPE(zelmora::LogLine)

class TestShellCore : public QObject {
    Q_OBJECT
private slots:
    // Agent text in the text log: every control character shown, not acted on.
    void visibleControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "PC-12 Command - Ok"
                               << "PC-12 Command - Ok";
        QTest::newRow("Cyrillic and Latin-1 letters")
            << QString::fromUtf8("Бухгалтерия é ÿ ¡") << QString::fromUtf8("Бухгалтерия é ÿ ¡");
        QTest::newRow("window title") << QString::fromLatin1("\x1b]0;owned\x07PC") << "\\x1B]0;owned\\x07PC";
        QTest::newRow("clear screen, colour") << QString::fromLatin1("\x1b[2J\x1b[31mred") << "\\x1B[2J\\x1B[31mred";
        QTest::newRow("CR, LF, tab, NUL") << QString::fromLatin1("a\rb\nc\td\0e", 9) << "a\\x0Db\\x0Ac\\x09d\\x00e";
        QTest::newRow("DEL and backspace") << QString::fromLatin1("ab\x7f\x08") << "ab\\x7F\\x08";
        QTest::newRow("C1: CSI, NEL") << QString(QChar(0x9B)) + "2J" + QChar(0x85) << "\\u009B2J\\u0085";
        QTest::newRow("backslash") << "C:\\x1B"
                                   << "C:\\\\x1B";
        QTest::newRow("empty") << ""
                               << "";
    }
    void visibleControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(zelmora::visibleControls(text), shown);
    }

    // What a failure of the data folder adds to its report: the set-up
    // command where there is no folder, the group where the account may not
    // use it, nothing where the user cannot act on it. In the current language.
    void nextStepForFileFailures_data()
    {
        QTest::addColumn<QString>("dataDir"); // "tmp" a folder that exists, "gone" one that does not
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("step"); // -1 none
        QTest::newRow("no data folder set") << "" << ENOENT << int(ExtraMsg::NotSetUp);
        QTest::newRow("no data folder set, no error") << "" << 0 << int(ExtraMsg::NotSetUp);
        QTest::newRow("folder missing") << "gone" << ENOENT << int(ExtraMsg::NotSetUp);
        QTest::newRow("file missing in a folder") << "tmp" << ENOENT << -1;
        QTest::newRow("permission denied") << "tmp" << EACCES << int(ExtraMsg::JoinGroup);
        QTest::newRow("not permitted") << "tmp" << EPERM << int(ExtraMsg::JoinGroup);
        QTest::newRow("disk full") << "tmp" << ENOSPC << -1;
        QTest::newRow("input/output error") << "tmp" << EIO << -1;
    }
    void nextStepForFileFailures()
    {
        QFETCH(QString, dataDir);
        QFETCH(int, error);
        QFETCH(int, step);
        QTemporaryDir tmp;
        const QString dir = dataDir == QLatin1String("tmp")    ? tmp.path()
                            : dataDir == QLatin1String("gone") ? tmp.path() + QStringLiteral("/gone")
                                                               : QString();
        setDataDir(dir);
        for (const MessageLanguage language : {MessageLanguage::English, MessageLanguage::Russian}) {
            MessageTable::fill(language);
            const bool russian = language == MessageLanguage::Russian;
            const QString text = withNextStep(QStringLiteral("Failure (x)"), error);
            if (step < 0) {
                QCOMPARE(text, QStringLiteral("Failure (x)"));
                continue;
            }
            QString expected = extraMessage(static_cast<ExtraMsg>(step), russian);
            if (step == int(ExtraMsg::JoinGroup))
                expected = expected.arg(dir, QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
            QCOMPARE(text, QStringLiteral("Failure (x)\r") + expected);
            QVERIFY(text.contains(QStringLiteral("zelmora")));
        }
        MessageTable::fill(MessageLanguage::None);
        setDataDir(QString());
    }
    // The missing list's two lines keep their texts; a folder never set up adds the command.
    void missingListSaysWhatToDo()
    {
        MessageTable::fill(MessageLanguage::Russian);
        setDataDir(QString());
        QCOMPARE(missingListText(), QStringLiteral("Файл с данными не найден\rПереустановите программу\r") +
                                        extraMessage(ExtraMsg::NotSetUp, true));
        QTemporaryDir tmp;
        setDataDir(tmp.path());
        QCOMPARE(missingListText(), QStringLiteral("Файл с данными не найден\rПереустановите программу"));
        MessageTable::fill(MessageLanguage::None);
        setDataDir(QString());
    }
    void codecRoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(ansi::encode(ansi::decode(all)), all);
    }
    void codecCyrillicIsOneBytePerLetter()
    {
        const QString text = QString::fromUtf8("Компьютер");
        const QByteArray bytes = ansi::encode(text);
        QCOMPARE(bytes.size(), text.size());
        QCOMPARE(bytes.at(0), static_cast<char>(0xCA)); // 'К' in windows-1251
        QCOMPARE(ansi::decode(bytes), text);
    }
    void codecUnmappableBecomesQuestionMark()
    {
        QCOMPARE(ansi::encode(QString::fromUtf8("a\u4e2db\U0001F600c")), QByteArray("a?b?c"));
    }
    // Encoding into a field gives the first bytes of the whole encoding, cut
    // at the field's capacity, in a single-byte code page and in UTF-8.
    void codecEncodesIntoField_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capacity");
        const QString mixed = QString::fromUtf8("ab\u4e2d\U0001F600\u041a\u0434");
        for (const QString& page : {QStringLiteral("windows-1251"), QStringLiteral("UTF-8")}) {
            const QByteArray p = page.toLatin1();
            QTest::addRow("%s: fits", p.constData()) << page << QStringLiteral("10.0.0.1") << 20;
            QTest::addRow("%s: cut", p.constData()) << page << QStringLiteral("host-name-long") << 4;
            QTest::addRow("%s: no room", p.constData()) << page << QStringLiteral("x") << 0;
            QTest::addRow("%s: empty", p.constData()) << page << QString() << 10;
            QTest::addRow("%s: unmappable and a pair", p.constData()) << page << mixed << 50;
            QTest::addRow("%s: cut inside them", p.constData()) << page << mixed << 3;
            QTest::addRow("%s: cut before them", p.constData()) << page << mixed << 2;
        }
    }
    void codecEncodesIntoField()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(int, capacity);
        const QString before = ansi::codePage();
        QVERIFY(ansi::setCodePage(codePage));
        QByteArray field(64, '#');
        const qsizetype n = ansi::encodeInto(text, field.data(), capacity);
        const QByteArray expected = ansi::encode(text).left(capacity);
        QVERIFY(ansi::setCodePage(before));
        QCOMPARE(field.left(n), expected);
        QCOMPARE(field.mid(n), QByteArray(64 - n, '#')); // nothing past what it says
    }

    // The codec's tables must give exactly what a converter made for the one
    // call gives: every byte decoded, every character of the first planes
    // encoded (one '?' where the code page has none), lengths in bytes.
    void codecMatchesTheConverter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("windows-1251") << QStringLiteral("windows-1251");
        QTest::newRow("windows-1252, bytes with no character") << QStringLiteral("windows-1252");
        QTest::newRow("KOI8-R") << QStringLiteral("KOI8-R");
        QTest::newRow("UTF-8, more than one byte a character") << QStringLiteral("UTF-8");
    }
    void codecMatchesTheConverter()
    {
        QFETCH(QString, name);
        const QString before = ansi::codePage();
        QVERIFY(ansi::setCodePage(name));
        const QByteArray converterName = name.toUtf8();
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QStringDecoder decoder(converterName.constData(), QStringConverter::Flag::Stateless);
        QCOMPARE(ansi::decode(all), decoder(all));
        const QByteArray utf8 = QByteArray("caf\xc3\xa9 \xd0\x9a");
        QStringDecoder again(converterName.constData(), QStringConverter::Flag::Stateless);
        QCOMPARE(ansi::decode(utf8), again(utf8));
        for (char16_t c = 1; c < 0x3000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString one(QChar{c});
            QStringEncoder encoder(converterName.constData(), QStringConverter::Flag::Stateless);
            QByteArray expected = encoder(one);
            if (encoder.hasError() || expected.isEmpty())
                expected = "?";
            QCOMPARE(ansi::encode(one), expected);
        }
        if (name != QLatin1String("UTF-8"))
            QCOMPARE(ansi::encode(QString::fromUtf8("a\U0001F600b")), QByteArray("a?b"));
        QVERIFY(ansi::setCodePage(before));
        QCOMPARE(ansi::codePage(), before);
    }
    // Threads that meet characters for the first time at once (the wire on a
    // worker, the files on the user-interface thread) get the same bytes.
    void codecFirstUseFromManyThreads()
    {
        QVERIFY(ansi::setCodePage(QStringLiteral("ISO-8859-5")));
        QString text;
        for (char16_t c = 0x20; c < 0x500; ++c)
            text.append(QChar{c});
        std::vector<QByteArray> results(8);
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&r, &text] { r = ansi::encode(text); });
        for (auto& t : threads)
            t.join();
        QVERIFY(ansi::setCodePage(QStringLiteral("windows-1251")));
        for (const QByteArray& r : results)
            QCOMPARE(r, results.front());
        QCOMPARE(results.front().size(), text.size());
    }
    void codecRejectsUnknownCodePage()
    {
        QVERIFY(!ansi::setCodePage(QStringLiteral("no-such-code-page")));
        QCOMPARE(ansi::codePage(), QStringLiteral("windows-1251"));
    }
    void messageTableStartsEmptyAndSwitches()
    {
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QString());
        MessageTable::fill(MessageLanguage::English);
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QStringLiteral("Goodbuy ! Connection Closed"));
        MessageTable::fill(MessageLanguage::Russian);
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QString::fromUtf8("Соединение закрыто !"));
        QCOMPARE(MessageTable::text(Msg::ConfirmDelete), QString::fromUtf8("Вы действительно хотите удалить запись ?"));
    }
    void everyMessageHasBothTextsInOrder()
    {
        const auto& pairs = messagePairs();
        for (int i = 0; i < MsgCount; ++i) {
            QCOMPARE(static_cast<int>(pairs[i].id), i);
            QVERIFY(QByteArray(pairs[i].english).size() > 0);
            QVERIFY(QByteArray(pairs[i].russian).size() > 0);
            // Every Russian text must survive the code page (one byte a letter).
            const QString ru = QString::fromUtf8(pairs[i].russian);
            QVERIFY2(ansi::decode(ansi::encode(ru)) == ru, pairs[i].name);
        }
        const auto& files = extraMessagePairs();
        for (int i = 0; i < ExtraMsgCount; ++i) {
            QCOMPARE(static_cast<int>(files[i].id), i);
            const QString en = QString::fromUtf8(files[i].english);
            const QString ru = QString::fromUtf8(files[i].russian);
            QVERIFY(!en.isEmpty() && !ru.isEmpty());
            // Only "Error open file" is shown the same in both languages.
            QVERIFY2((en == ru) == (files[i].id == ExtraMsg::ErrorOpenFile), files[i].english);
            QCOMPARE(ru.count(QLatin1String("%")), en.count(QLatin1String("%")));
            QVERIFY2(ansi::decode(ansi::encode(ru)) == ru, files[i].english);
        }
    }

    // A log line keeps its messages by id and is put into words in whichever
    // language is asked for, however it was put together.
    void logLineInEitherLanguage_data()
    {
        QTest::addColumn<LogLine>("line");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<bool>("follows");
        const QString who = QStringLiteral("PC-7 - 10.0.0.7 - ");
        QTest::newRow("fixed text only") << QStringLiteral("Ok: ") + LogLine(who) + QStringLiteral("connect - Ok")
                                         << "Ok: PC-7 - 10.0.0.7 - connect - Ok"
                                         << "Ok: PC-7 - 10.0.0.7 - connect - Ok" << false;
        QTest::newRow("a message at the end")
            << QStringLiteral("ERROR: ") + who + LogLine::message(Msg::ServerUnavailable)
            << "ERROR: PC-7 - 10.0.0.7 - The server is unavailable"
            << QString::fromUtf8("ERROR: PC-7 - 10.0.0.7 - Сервер недоступен") << true;
        QTest::newRow("text after a message") << LogLine::message(Msg::WrongPassword) + QStringLiteral(" (PC-7)")
                                              << "The access password to a server is not true (PC-7)"
                                              << QString::fromUtf8("Пароль доступа к серверу не верен (PC-7)") << true;
        QTest::newRow("arguments") << LogLine::message(ExtraMsg::ProgressOf, {"3", "250"}) << "3 of 250"
                                   << QString::fromUtf8("3 из 250") << true;
        // An argument is filled in once: a "%2" that an agent sent stays.
        QTest::newRow("an argument that looks like a place")
            << LogLine::message(ExtraMsg::ProgressOf, {"%2", "7"}) << "%2 of 7" << QString::fromUtf8("%2 из 7") << true;
        QTest::newRow("too few arguments")
            << LogLine::message(ExtraMsg::ProgressOf, {"3"}) << "3 of %2" << QString::fromUtf8("3 из %2") << true;
        // One line: the message's own line feeds, an argument's and the fixed
        // text's all become spaces, in both languages.
        const LogLine mismatch =
            (QStringLiteral("a\nb: ") + LogLine::message(ExtraMsg::TlsKeyMismatch, {"PC\n7", "AA", "BB"})).oneLine();
        QString en = "a b: " + extraMessage(ExtraMsg::TlsKeyMismatch, false).arg("PC 7", "AA", "BB");
        QString ru = "a b: " + extraMessage(ExtraMsg::TlsKeyMismatch, true).arg("PC 7", "AA", "BB");
        QTest::newRow("one line") << mismatch << en.replace('\n', ' ') << ru.replace('\n', ' ') << true;
        QTest::newRow("empty") << LogLine() << ""
                               << "" << false;
    }
    void logLineInEitherLanguage()
    {
        QFETCH(LogLine, line);
        QFETCH(QString, english);
        QFETCH(QString, russian);
        QFETCH(bool, follows);
        QCOMPARE(line.text(MessageLanguage::English), english);
        QCOMPARE(line.text(MessageLanguage::Russian), russian);
        QCOMPARE(line.followsLanguage(), follows);
        // The line without a language asked for follows the message table.
        for (MessageLanguage language : {MessageLanguage::Russian, MessageLanguage::English}) {
            MessageTable::fill(language);
            QCOMPARE(line.text(), line.text(language));
        }
        // A copy for another thread reads the same.
        const LogLine copy = line.unshared();
        QVERIFY(copy == line);
        QCOMPARE(copy.text(MessageLanguage::Russian), russian);
        // Before any language is applied a table message is empty, as the
        // table says, and the other texts are English.
        QCOMPARE(LogLine::message(Msg::ServerUnavailable).text(MessageLanguage::None), QString());
        QCOMPARE(LogLine::message(ExtraMsg::ProgressOf, {"1", "2"}).text(MessageLanguage::None), "1 of 2");
    }
};

QTEST_GUILESS_MAIN(TestShellCore)
#include "test_shell_core.moc"
