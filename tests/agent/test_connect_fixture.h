#pragma once
// Set-up shared by the connection window tests: a data directory and settings
// of their own, all twelve windows, answered message boxes, a sleeper that
// records the pauses instead of waiting them out, a scripted MAC lookup, and
// a driver for modal windows.

#include "LabSupport.h"
#include "ModalWait.h"
#include "SimProcess.h"
#include "TestDataDir.h"
#include "agent/ui/DeviceWindow.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "platform/Clock.h"
#include "platform/FontProbe.h"
#include "platform/IMacLookup.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelmora::test {

// Records every pause; returns at once, except the one of holdMs, which lasts
// until the attempt is cancelled.
class RecordingSleeper : public ISleeper {
public:
    bool sleepMs(int ms, const std::atomic<bool>* cancel) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(ms);
        }
        if (ms == holdMs.load()) {
            while (!(cancel && cancel->load()))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }
        return true;
    }
    std::vector<int> waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_waits.clear();
    }
    std::atomic<int> holdMs{-1};

private:
    std::mutex m_mutex;
    std::vector<int> m_waits;
};

// Every address answers with one MAC, except those listed as absent.
class ScriptedMacLookup : public IMacLookup {
public:
    QByteArray hardwareAddress(const QString& address) override
    {
        std::lock_guard lock(m_mutex);
        if (absent.contains(address) || address.isEmpty())
            return {};
        return QByteArray::fromHex("02770a000002");
    }
    QStringList absent;

private:
    std::mutex m_mutex;
};

// Answers whether the symbol font is installed, the same for every family.
struct FixedFontProbe : IFontProbe {
    explicit FixedFontProbe(bool installed) : installed(installed) {}
    bool hasScalableFamily(const QString&) override { return installed; }
    bool installed;
};

struct Row {
    QString ip;
    QString name;
    QString port;
    QString password; // plain; stored enciphered
};

class ConnectFixture {
public:
    QTemporaryDir dir;
    QString dataDir;
    std::shared_ptr<FileSettingsStore> store;
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::shared_ptr<ScriptedMacLookup> macs = std::make_shared<ScriptedMacLookup>();
    QList<ShownMessage> messages;

    explicit ConnectFixture(const QList<Row>& rows, int language = 0, bool realTime = false, bool wingdings = false)
    {
        dataDir = makeDataDir(dir.path(), rows);
        store = installSettings(dir.path(), dataDir, language);
        setFontProbe(std::make_shared<FixedFontProbe>(wingdings));
        if (!realTime)
            setDefaultSleeper(sleeper);
        setMessageHook([this](const ShownMessage& m) {
            messages.append(m);
            return m.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
        });
        createAllWindows();
        // In the lab the presence test is the real one; on loopback (which has
        // no MAC) a scripted one answers.
        if (lab::insideLab())
            FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
        else
            FormConnect->setAddressDiscovery(systemNameResolver(), macs);
    }
    ~ConnectFixture()
    {
        destroyAllWindows();
        setMessageHook({});
        setFontProbe({});
        setDefaultSleeper(std::make_shared<SystemSleeper>());
        ConnectionState::reset();
    }

    QStringList texts(MsgKind kind) const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            if (m.kind == kind)
                out << m.text;
        return out;
    }
    QStringList allTexts() const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            out << m.text;
        return out;
    }
};

// An agent simulator: inside the lab it runs in host b (10.77.0.2), otherwise
// on loopback in this machine.
class AgentSim {
public:
    bool start(const QStringList& args)
    {
        if (!lab::insideLab())
            return m_local.start(args);
        // The simulator picks a free port and tells it: other test programs
        // run their simulators in the same host at the same time.
        m_transcript = m_dir.filePath(QStringLiteral("transcript.txt"));
        QStringList all = args;
        all << "--bind"
            << "10.77.0.2"
            << "--port"
            << "0"
            << "--transcript" << m_transcript;
        if (!m_lab.start(QStringLiteral("b"), QStringLiteral(ZELMORA_AGENT_SIM), all, true))
            return false;
        QByteArray out;
        qsizetype at = -1;
        while ((at = out.indexOf("PORT ")) < 0 || out.indexOf('\n', at) < 0) {
            if (!m_lab.process()->waitForReadyRead(5000))
                return false;
            out += m_lab.process()->readAll();
        }
        bool ok = false;
        m_port = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt(&ok);
        return ok && m_port > 0;
    }
    QString error() const { return lab::insideLab() ? m_lab.error() : m_local.error(); }
    int port() const { return lab::insideLab() ? m_port : m_local.port(); }
    QString portText() const { return QString::number(port()); }
    static QString address() { return lab::insideLab() ? QStringLiteral("10.77.0.2") : QStringLiteral("127.0.0.1"); }
    // An address where no computer answers the presence test.
    static QString absentAddress()
    {
        return lab::insideLab() ? QStringLiteral("10.77.0.99") : QStringLiteral("127.0.0.9");
    }
    QList<QByteArray> transcript() const
    {
        return lab::insideLab() ? zelmora::testing::readTranscript(m_transcript) : m_local.transcript();
    }

private:
    zelmora::testing::SimProcess m_local;
    QTemporaryDir m_dir;
    QString m_transcript;
    lab::LabProcess m_lab;
    int m_port = 0;
};

// Established TCP connections of this network namespace that have `port` at
// either end (from the kernel's table; no program started).
inline int establishedWithPort(int port)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        if (cols.size() < 4 || cols[3] != "01")
            continue;
        const int local = cols[1].split(':').value(1).toInt(nullptr, 16);
        const int remote = cols[2].split(':').value(1).toInt(nullptr, 16);
        if (local == port || remote == port)
            ++count;
    }
    return count;
}

// Runs handler on the next modal window of that object name; register it
// before what opens the window. Returns a flag that tells whether it ran.
inline std::shared_ptr<bool> whenModal(const QString& objectName, std::function<void(QWidget*)> handler)
{
    return armModalWait(objectName, std::move(handler), 8000, 8000);
}

// Spins the event loop until cond holds or ms pass.
inline bool waitUntil(const std::function<bool()>& cond, int ms = 5000) { return spinUntil(cond, ms); }

} // namespace zelmora::test
