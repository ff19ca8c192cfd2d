#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace zelmora;

class TestSettings : public QObject {
    Q_OBJECT
private:
    static void writeFile(const QString& path, const QByteArray& body)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
private slots:
    void langAdminValues_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("lowByte");
        QTest::newRow("0 English") << QByteArray("0") << true << 0;
        QTest::newRow("1 Russian") << QByteArray("1") << true << 1;
        QTest::newRow("2 Russian") << QByteArray("2") << true << 2;
        QTest::newRow("256 English") << QByteArray("256") << true << 0;
        QTest::newRow("DWORD max") << QByteArray("4294967295") << true << 255;
        QTest::newRow("not a number") << QByteArray("abc") << false << 0;
        QTest::newRow("too large") << QByteArray("4294967296") << false << 0;
    }
    void langAdminValues()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, ok);
        QFETCH(int, lowByte);
        QTemporaryDir dir;
        writeFile(dir.filePath("user.conf"), "[General]\nLangAdmin=" + stored + "\n");
        FileSettingsStore store(dir.filePath("user.conf"), dir.filePath("system.conf"));
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(SettingsError, store.readInteger("LangAdmin"));
            return;
        }
        QCOMPARE(store.readInteger("LangAdmin") & 0xFF, lowByte);
    }
    void absentIntegerNamesTheValue()
    {
        QTemporaryDir dir;
        FileSettingsStore store(dir.filePath("user.conf"), dir.filePath("system.conf"));
        try {
            store.readInteger("LangAdmin");
            QFAIL("no error");
        } catch (const SettingsError& e) {
            QVERIFY(e.text().contains("'LangAdmin'"));
        }
        QCOMPARE(store.readString("DirAdmin"), QString());
    }
    void systemFileIsTheFallbackAndWritesGoToTheUser()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("system.conf"), "[General]\nDirAdmin=/srv/zelmora\nLangAdmin=1\n");
        FileSettingsStore store(dir.filePath("user.conf"), dir.filePath("system.conf"));
        QCOMPARE(store.readString("DirAdmin"), QStringLiteral("/srv/zelmora"));
        QCOMPARE(store.readInteger("LangAdmin"), 1);
        store.writeInteger("LangAdmin", 0);
        QCOMPARE(store.readInteger("LangAdmin"), 0);
        FileSettingsStore systemOnly(QString(), dir.filePath("system.conf"));
        QCOMPARE(systemOnly.readInteger("LangAdmin"), 1);
    }
    // Hand-written texts are taken exactly as written or refused with a text
    // that says why; never cut, split or unescaped behind the site's back.
    void siteTextAsWritten_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result"); // the value, or a piece of the refusal
        QTest::newRow("plain") << QByteArray("Name=plain text") << true << "plain text";
        QTest::newRow("; quoted") << QByteArray("Name=\"a;b\"") << true << "a;b";
        QTest::newRow("; cuts") << QByteArray("Name=abc;def") << false << "';' starts a comment";
        QTest::newRow("empty after a comment") << QByteArray("Name=;abc") << false << "';' starts a comment";
        QTest::newRow(", quoted") << QByteArray("Name=\"a,b\"") << true << "a,b";
        QTest::newRow(", a list") << QByteArray("Name=a,b") << false << "a list";
        QTest::newRow("two quoted texts") << QByteArray("Name=\"a\",\"b\"") << false << "after the closing";
        QTest::newRow("quote escaped") << QByteArray("Name=\"a\\\"b\"") << true << "a\"b";
        QTest::newRow("quote leading escaped") << QByteArray("Name=\"\\\"q\"") << true << "\"q";
        QTest::newRow("quotes dropped") << QByteArray("Name=a\"b\"c") << false << "double quote";
        QTest::newRow("text after quotes") << QByteArray("Name=\"ab\"cd") << false << "after the closing";
        QTest::newRow("quote not closed") << QByteArray("Name=\"abc") << false << "closing double quote";
        QTest::newRow("backslash escaped") << QByteArray("Name=\"a\\\\b\"") << true << "a\\b";
        QTest::newRow("backslash plain") << QByteArray("Name=a\\b") << false << "backslash";
        QTest::newRow("backslash joins lines") << QByteArray("Name=a\\") << false << "backslash";
        QTest::newRow("other escape") << QByteArray("Name=\"a\\qb\"") << false << "backslash may only";
        QTest::newRow("= plain") << QByteArray("Name=a=b") << true << "a=b";
        QTest::newRow("= quoted") << QByteArray("Name = \"a=b\"") << true << "a=b";
        QTest::newRow("blanks kept in quotes") << QByteArray("Name=\"  a b  \"") << true << "  a b  ";
        QTest::newRow("blanks around plain") << QByteArray("Name=   a b   ") << true << "a b";
        QTest::newRow("non-ASCII plain") << QByteArray("Name=Пароль сайта") << true << "Пароль сайта";
        QTest::newRow("non-ASCII quoted") << QByteArray("Name=\"Пароль;сайта\"") << true << "Пароль;сайта";
        QTest::newRow("comment after quotes") << QByteArray("Name=\"x\" ; the site's") << true << "x";
        QTest::newRow("typed value") << QByteArray("Name=@String(x)") << false << "'@'";
        QTest::newRow("empty") << QByteArray("Name=") << true << "";
    }
    void siteTextAsWritten()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QTemporaryDir dir;
        writeFile(dir.filePath("system.conf"), "[General]\nDirAdmin=/srv\n" + line + "\nLangAdmin=1\n");
        FileSettingsStore store(dir.filePath("user.conf"), dir.filePath("system.conf"));
        QVERIFY(store.contains("Name"));
        if (ok) {
            QCOMPARE(store.readSiteText("Name"), result);
        } else {
            try {
                store.readSiteText("Name");
                QFAIL("no error");
            } catch (const SettingsError& e) {
                QVERIFY2(e.text().contains(result) && e.text().contains("'Name'") && e.text().contains("system.conf"),
                         qPrintable(e.text()));
            }
        }
        // An accepted value leaves the lines around it as they were (a
        // refused one may not: an open quote or a last backslash takes the
        // next line with it).
        if (ok)
            QCOMPARE(store.readInteger("LangAdmin"), 1);
        QCOMPARE(store.readSiteText("Absent"), QString());
    }

    // The settings file the console creates is the user's alone, whatever the umask.
    void writtenFileIsPrivate()
    {
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user.conf"));
        FileSettingsStore store(user, dir.filePath(QStringLiteral("system.conf")));
        const mode_t saved = ::umask(0);
        store.writeInteger(QStringLiteral("LangAdmin"), 1);
        store.writeString(QStringLiteral("DirAdmin"), QStringLiteral("/data"));
        // The folders it makes (~/.config, ~/.config/Zelmora) are 0700 too,
        // so not even the lock file beside the settings is open to others.
        const QString nested = dir.filePath(QStringLiteral("config/Zelmora/Zelmora.conf"));
        FileSettingsStore(nested, QString()).writeInteger(QStringLiteral("LangAdmin"), 1);
        ::umask(saved);
        QCOMPARE(QFile::permissions(user),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QFile::permissions(nested),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        for (const char* folder : {"config", "config/Zelmora"}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(dir.filePath(QLatin1String(folder))).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        }
        QCOMPARE(store.readInteger(QStringLiteral("LangAdmin")), 1);
    }

    // Writing one value replaces that value's line and nothing else: the
    // site's hand-written texts, comments, blank lines, other sections and the
    // file's line ends stay byte for byte, so the next start reads what the
    // site wrote.
    void writeLeavesOtherLinesAsTheyWere_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("after");
        const QByteArray site = "; written by the site\n"
                                "[General]\n"
                                "CipherPassPhrase=\"@site phrase\"\n"
                                "KeyDir=\"C:\\\\keys\"\n"
                                "Greeting = \"say \\\"hi\\\"\"   ; quoted\n"
                                "\n"
                                "LangAdmin=0\n"
                                "DirAdmin=/srv/zelmora\n";
        QByteArray siteAfter = site;
        siteAfter.replace("LangAdmin=0\n", "LangAdmin=1\n");
        QTest::newRow("replace in place") << site << "LangAdmin" << 1 << siteAfter;
        QTest::newRow("blanks around the name")
            << QByteArray("[General]\nA=\"@x\"\n  LangAdmin =  0  \nB=\"y\"\n") << "LangAdmin" << 1
            << QByteArray("[General]\nA=\"@x\"\nLangAdmin=1\nB=\"y\"\n");
        QTest::newRow("new value after the last of its section")
            << QByteArray("[General]\nA=\"@x\"\n\n[Other]\nLangAdmin=7\n") << "BatchParallel" << 4
            << QByteArray("[General]\nA=\"@x\"\nBatchParallel=4\n\n[Other]\nLangAdmin=7\n");
        QTest::newRow("the general section's value, not another's")
            << QByteArray("[Other]\nLangAdmin=7\n[General]\nLangAdmin=0\n") << "LangAdmin" << 1
            << QByteArray("[Other]\nLangAdmin=7\n[General]\nLangAdmin=1\n");
        QTest::newRow("values before any section are general")
            << QByteArray("A=\"@x\"\n[Other]\nB=1\n") << "LangAdmin" << 1
            << QByteArray("A=\"@x\"\nLangAdmin=1\n[Other]\nB=1\n");
        QTest::newRow("no general section yet")
            << QByteArray("[Other]\nB=1\n") << "LangAdmin" << 1 << QByteArray("[General]\nLangAdmin=1\n[Other]\nB=1\n");
        QTest::newRow("CRLF kept") << QByteArray("[General]\r\nA=\"@x\"\r\nLangAdmin=0\r\n") << "LangAdmin" << 1
                                   << QByteArray("[General]\r\nA=\"@x\"\r\nLangAdmin=1\r\n");
        QTest::newRow("no line end at the end") << QByteArray("[General]\nA=\"@x\"") << "LangAdmin" << 1
                                                << QByteArray("[General]\nA=\"@x\"\nLangAdmin=1\n");
        QTest::newRow("the last of two lines is the one read")
            << QByteArray("[General]\nLangAdmin=5\nX=1\nLangAdmin=0\n") << "LangAdmin" << 1
            << QByteArray("[General]\nLangAdmin=5\nX=1\nLangAdmin=1\n");
        QTest::newRow("a name that only begins the same")
            << QByteArray("[General]\nLangAdminOld=0\n") << "LangAdmin" << 1
            << QByteArray("[General]\nLangAdminOld=0\nLangAdmin=1\n");
        QTest::newRow("empty file") << QByteArray() << "LangAdmin" << 1 << QByteArray("[General]\nLangAdmin=1\n");
    }
    void writeLeavesOtherLinesAsTheyWere()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString user = dir.filePath("user.conf");
        writeFile(user, before);
        FileSettingsStore store(user, dir.filePath("system.conf"));
        store.writeInteger(name, value);
        QFile f(user);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), after);
        QCOMPARE(store.readInteger(name), value);
        if (before.contains("CipherPassPhrase")) {
            QCOMPARE(store.readSiteText("CipherPassPhrase"), QStringLiteral("@site phrase"));
            QCOMPARE(store.readSiteText("KeyDir"), QStringLiteral("C:\\keys"));
            QCOMPARE(store.readSiteText("Greeting"), QStringLiteral("say \"hi\""));
            QCOMPARE(store.readString("DirAdmin"), QStringLiteral("/srv/zelmora"));
        }
    }
    // A text the console writes (the set-up step's data folder) reads back as
    // it was given, through both readers.
    void writtenTextReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* t : {"/srv/zelmora", "/home/a b/Zelmora", "/data;x", "/a,b", "@start", "say \"hi\"", "C:\\k",
                              " padded ", "/Папка"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void writtenTextReadsBack()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString user = dir.filePath("user.conf");
        writeFile(user, "[General]\nA=\"@x\"\n");
        FileSettingsStore store(user, QString());
        store.writeString("DirAdmin", text);
        QCOMPARE(store.readString("DirAdmin"), text);
        QCOMPARE(store.readSiteText("DirAdmin"), text);
        QCOMPARE(store.readSiteText("A"), QStringLiteral("@x"));
        store.writeString("DirAdmin", QStringLiteral("/other"));
        QCOMPARE(store.readString("DirAdmin"), QStringLiteral("/other"));
    }

    void failedWriteNamesTheValue()
    {
        QTemporaryDir dir;
        // The user file's folder is a regular file: the write cannot succeed.
        writeFile(dir.filePath("blocker"), "x");
        FileSettingsStore store(dir.filePath("blocker/user.conf"), QString());
        try {
            store.writeInteger("LangAdmin", 1);
            QFAIL("no error");
        } catch (const SettingsError& e) {
            QVERIFY(e.text().contains("'LangAdmin'"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
