// Restart, turn off and the clock through the system's services, against the
// logind and timedated doubles of python3-dbusmock on a private bus of the
// test's own (DBUS_SYSTEM_BUS_ADDRESS points at it before anything connects).
// Nothing here can reach this machine's own services: the test refuses to run
// when the private bus cannot be started.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>

#include "agentd/AgentConversation.h"
#include "agentd/AgentJournal.h"
#include "agentd/AttemptLimiter.h"
#include "agentd/DbusSystemControl.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/MemoryDeviceControl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

using namespace zelmora;
using namespace zelmora::agentd;

namespace {

class NoJournal : public IAgentJournal {
public:
    void write(JournalPriority, const QByteArray&, const QString&) override {}
};

// A process of the test, ended when the test ends. Started with fork and exec
// rather than QProcess, whose start ThreadSanitizer does not follow.
struct Child {
    pid_t pid = -1;
    bool start(const QByteArray& program, const QList<QByteArray>& args)
    {
        std::vector<QByteArray> storage{program};
        for (const QByteArray& a : args)
            storage.push_back(a);
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid > 0;
    }
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Child() { kill(); }
};

} // namespace

class TestAgentdSystem : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    Child bus, logind, timedated;
    QString address;

    bool startMock(Child& child, const QString& name, const QByteArray& templateName)
    {
        // Debian's python: its dbusmock module is not on another python's
        // path. The bus address is in this process's environment already.
        if (!child.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", templateName}))
            return false;
        QDBusConnection c = QDBusConnection::systemBus();
        for (int i = 0; i < 200; ++i) {
            if (c.interface()->isServiceRegistered(name))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QDBusMessage mockCall(const QString& service, const QString& path, const QString& method,
                          const QVariantList& args = {})
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        m.setArguments(args);
        return QDBusConnection::systemBus().call(m);
    }

    // The methods the double was called with, as "Name(args)".
    QStringList calls(const QString& service, const QString& path)
    {
        const QDBusMessage reply = mockCall(service, path, QStringLiteral("GetCalls"));
        QStringList out;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QString method;
            QVariantList args;
            list.beginStructure();
            list >> time >> method;
            QDBusArgument a = qvariant_cast<QDBusArgument>(list.asVariant());
            a.beginArray();
            QStringList texts;
            while (!a.atEnd()) {
                QDBusVariant v;
                a >> v;
                texts << v.variant().toString();
            }
            a.endArray();
            list.endStructure();
            out << method + u'(' + texts.join(u',') + u')';
        }
        list.endArray();
        return out;
    }

private slots:
    void initTestCase()
    {
        address = QStringLiteral("unix:path=") + dir.filePath("system_bus_socket");
        // Before anything asks for the system bus: every call goes to this one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        QVERIFY2(bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address.toUtf8()}),
                 "dbus-daemon (package dbus-daemon) does not start");
        for (int i = 0; i < 100 && !QFile::exists(dir.filePath("system_bus_socket")); ++i)
            QTest::qWait(20);
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QVERIFY2(startMock(logind, "org.freedesktop.login1", "logind"), "logind double");
        QVERIFY2(startMock(timedated, "org.freedesktop.timedate1", "timedated"), "timedated double");
    }

    void restartAndTurnOff()
    {
        DbusSystemControl system;
        QString error;
        QVERIFY2(system.restart(error), qPrintable(error));
        QVERIFY2(system.turnOff(error), qPrintable(error));
        QCOMPARE(calls("org.freedesktop.login1", "/org/freedesktop/login1"),
                 (QStringList{"Reboot(false)", "PowerOff(false)"}));
    }

    void clock()
    {
        DbusSystemControl system;
        QString error;
        const QDateTime utc(QDate(2009, 6, 19), QTime(14, 5, 33), Qt::UTC);
        QCOMPARE(system.setClock(utc, error), ISystemControl::ClockResult::Set);
        QCOMPARE(calls("org.freedesktop.timedate1", "/org/freedesktop/timedate1"),
                 QStringList{"SetTime(1245420333000000,false,false)"});
    }

    // Over the protocol: the console's texts, and timedated's refusal while
    // automatic time sync is on gives the clock error the console knows.
    void overTheProtocol()
    {
        std::array<MemoryDeviceControl, 4> memory;
        DeviceEnforcer devices({&memory[0], &memory[1], &memory[2], &memory[3]}, {});
        DbusSystemControl system;
        SystemClock clock;
        AttemptLimiter limiter(clock, 5, 60000);
        NoJournal journal;
        AgentContext context{"LNX", {}, devices, system, limiter, journal};
        AgentConversation c(context, "10.0.0.5");
        QCOMPARE(*c.handle("QUIT_1").line, QByteArray("Command - Ok"));
        QCOMPARE(*c.handle("4#19.06.2009 14:05:33").line,
                 QByteArray("Command Time - Ok\rTime set to 19.06.2009 14:05:33"));
        const QDBusMessage added =
            mockCall("org.freedesktop.timedate1", "/org/freedesktop/timedate1", "AddMethod",
                     {"org.freedesktop.timedate1", "SetTime", "xbb", "",
                      "raise dbus.exceptions.DBusException('Automatic time synchronization is enabled', "
                      "name='org.freedesktop.timedate1.AutomaticTimeSyncEnabled')"});
        QVERIFY2(added.type() != QDBusMessage::ErrorMessage, qPrintable(added.errorMessage()));
        QString error;
        const QDateTime utc(QDate(2009, 6, 19), QTime(14, 5, 33), Qt::UTC);
        QCOMPARE(system.setClock(utc, error), ISystemControl::ClockResult::AutomaticSync);
        QCOMPARE(*c.handle("4#19.06.2009 14:05:33").line, QByteArray("Command Time - Error !"));
        // logind gone: restart is refused with the bus's text, the connection goes on.
        logind.kill();
        const QByteArray refused = *c.handle("QUIT_2").line;
        QVERIFY2(refused.startsWith("Command - Error: org.freedesktop.DBus.Error."), refused.constData());
        QCOMPARE(*c.handle("4#status").line, QByteArray("0000"));
    }
};

QTEST_GUILESS_MAIN(TestAgentdSystem)
#include "test_agentd_system.moc"
