// The computer dialog's checks, the caption registry and the link settings,
// without windows.
#include "app/MainWindowCaptions.h"
#include "base/Captions.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpener.h"
#include "records/ComputerDialogCaptions.h"
#include "records/ComputerDialogRules.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>

using namespace zelmora;

class TestShellRules : public QObject {
    Q_OBJECT
private slots:
    void testIp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const std::array<std::pair<const char*, bool>, 24> cases{{
            {"192.168.0.1", true},
            {"1.0.0.0", true},
            {"223.255.255.255", true},
            {"010.001.000.001", true},
            {"0.1.2.3", false},
            {"224.0.0.1", false},
            {"1.2.3", false},
            {"1.2.3.4.5", false},
            {"1..2.3", false},
            {"1.2.3.", false},
            {".1.2.3", false},
            {"1.2.3.256", false},
            {"1.256.3.4", false},
            {"1.2.3.0255", false},
            {"1.2.3.a", false},
            {"1.2.3.-1", false},
            {"1.2.3. 4", false},
            {"", false},
            {"...", false},
            {"1.2.3.4 ", false},
            {"255.1.1.1", false},
            {"223.0.0.0", true},
            {"1.2.3.4", true},
            {"001.2.3.4", true},
        }};
        for (const auto& [text, accepted] : cases)
            QTest::newRow(*text ? text : "(empty)") << QString::fromLatin1(text) << accepted;
    }
    void testIp()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(TestIP(text), accepted);
    }

    void passwordLengthInCodePageBytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("42 latin") << QString(42, QLatin1Char('a')) << true;
        QTest::newRow("43 latin") << QString(43, QLatin1Char('a')) << false;
        QTest::newRow("42 cyrillic") << QString(42, QChar(0x0416)) << true; // one byte each in the code page
        QTest::newRow("43 cyrillic") << QString(43, QChar(0x0416)) << false;
    }
    void passwordLengthInCodePageBytes()
    {
        QFETCH(QString, password);
        QFETCH(bool, fits);
        QCOMPARE(passwordFitsRecord(password), fits);
    }

    // Deciphering drops noise-set control characters before the last one, and
    // the code page turns what it lacks into "?": such a password would come
    // back different from what was typed.
    void passwordSurvivesStorage_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("survives");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("printable") << QStringLiteral("Secret-42!") << true;
        QTest::newRow("cyrillic and euro") << QStringLiteral("Пароль€") << true;
        QTest::newRow("tab last") << QStringLiteral("abc\t") << true;
        QTest::newRow("tab inside") << QStringLiteral("ab\tc") << false;
        QTest::newRow("control first") << QStringLiteral("\x01abc") << false;
        QTest::newRow("outside the code page") << QStringLiteral("pass\u2713") << false;
    }
    void passwordSurvivesStorage()
    {
        QFETCH(QString, password);
        QFETCH(bool, survives);
        QCOMPARE(zelmora::passwordSurvivesStorage(password), survives);
    }

    void captionRegistryReplacesByWindow()
    {
        registerCaptions(QStringLiteral("W"), {{"a", "A", "А"}});
        registerCaptions(QStringLiteral("W"), {{"b", "B", "Б"}});
        const CaptionTable t = captionsOf(QStringLiteral("W"));
        QCOMPARE(t.entries.size(), 1);
        QCOMPARE(t.entries[0].control, QStringLiteral("b"));
        int count = 0;
        for (const CaptionTable& each : registeredCaptions())
            count += each.window == QLatin1String("W");
        QCOMPARE(count, 1);
    }

    void captionTablesHaveBothLanguages()
    {
        for (const QList<CaptionEntry>& table : {vantorCaptions(), formAddCaptions()}) {
            QSet<QString> controls;
            for (const CaptionEntry& e : table) {
                QVERIFY2(!e.english.isEmpty() && !e.russian.isEmpty(), qPrintable(e.control));
                QVERIFY2(!controls.contains(e.control), qPrintable(e.control));
                controls.insert(e.control);
            }
        }
    }

    void linkSettings_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("homeUsed");
        QTest::addColumn<QString>("mailUrl");
        const QString defHome = QStringLiteral("https://zelmora.example.org/");
        const QString defMail = QStringLiteral("mailto:admin@zelmora.example.org");
        QTest::newRow("defaults") << QString() << QString() << defHome << defMail;
        QTest::newRow("own values") << "http://intranet.example.org/zelmora"
                                    << "it@corp.example.org"
                                    << "http://intranet.example.org/zelmora"
                                    << "mailto:it@corp.example.org";
        QTest::newRow("not a web address") << "file:///etc/passwd"
                                           << "x" << defHome << defMail;
        QTest::newRow("other scheme") << "javascript:alert(1)"
                                      << "a@b?subject=x" << defHome << defMail;
        QTest::newRow("second recipient") << "https://"
                                          << "a@b.example.org,c@d.example.org" << defHome << defMail;
    }
    void linkSettings()
    {
        QFETCH(QString, home);
        QFETCH(QString, mail);
        QFETCH(QString, homeUsed);
        QFETCH(QString, mailUrl);
        QTemporaryDir dir;
        auto store = std::make_shared<FileSettingsStore>(dir.filePath("u.conf"), dir.filePath("s.conf"));
        if (!home.isEmpty())
            store->writeString(QStringLiteral("HomePage"), home);
        if (!mail.isEmpty())
            store->writeString(QStringLiteral("MailAddress"), mail);
        setSettingsStore(store);
        QCOMPARE(homePageAddress(), homeUsed);
        QCOMPARE(homePageUrl(), QUrl(homeUsed));
        QCOMPARE(mailtoUrl().toString(), mailUrl);
    }
};

QTEST_GUILESS_MAIN(TestShellRules)
#include "test_shell_rules.moc"
