#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
