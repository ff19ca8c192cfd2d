#pragma once
// Set-up of the batch window tests: a data directory and settings of their
// own, all twelve windows, answered message boxes, a scripted agent in place
// of the device window's connection, and a driver for modal windows.

#include "FakePackAgent.h"
#include "ModalWait.h"
#include "TestDataDir.h"
#include "agent/ConnectionOwner.h"
#include "app/AppWindows.h"
#include "base/ProgramState.h"
#include "batch/ui/BatchWindow.h"
#include "platform/FontProbe.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"
#include "widgets/PlainMessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>

namespace zelmora::test {

// Records the pauses from the run's thread without waiting.
class LockedSleeper : public ISleeper {
public:
    bool sleepMs(int ms, const std::atomic<bool>* = nullptr) override
    {
        std::lock_guard lock(m_mutex);
        m_pauses << ms;
        return true;
    }
    QList<int> pauses()
    {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    std::mutex m_mutex;
    QList<int> m_pauses;
};

struct NoSymbolFont : IFontProbe {
    bool hasScalableFamily(const QString&) override { return false; }
};

struct ListRow {
    QString ip, name, port, password;
};

class BatchFixture {
public:
    QTemporaryDir dir;
    QString dataDir;
    std::shared_ptr<FileSettingsStore> store;
    std::shared_ptr<FakePackAgent> agent = std::make_shared<FakePackAgent>();
    std::shared_ptr<LockedSleeper> sleeper = std::make_shared<LockedSleeper>();
    QList<ShownMessage> messages;
    QStringList plainMessages;
    std::deque<MsgResult> answers; // for Yes/No boxes; Yes when empty

    explicit BatchFixture(const QList<ListRow>& rows = {}, int language = 0, int macroFiles = 0)
    {
        dataDir = makeDataDir(dir.path(), rows);
        for (int i = 0; i < macroFiles; ++i)
            QFile(dataDir + QStringLiteral("/MACRO/m%1.pac").arg(i)).open(QIODevice::WriteOnly);
        store = installSettings(dir.path(), dataDir, language);
        setFontProbe(std::make_shared<NoSymbolFont>());
        setDefaultSleeper(sleeper);
        setMessageHook([this](const ShownMessage& m) {
            messages.append(m);
            if (m.buttons == MsgButtons::Ok)
                return MsgResult::Ok;
            if (answers.empty())
                return MsgResult::Yes;
            const MsgResult r = answers.front();
            answers.pop_front();
            return r;
        });
        PlainMessageBox::setHook([this](const QString& text) { plainMessages << text; });
        PackFileDialog::clearNextFileNames();
        createAllWindows();
        FormPack->setPackAgent(agent);
    }
    ~BatchFixture()
    {
        waitRunEnded();
        destroyAllWindows();
        setMessageHook({});
        PlainMessageBox::setHook({});
        PackFileDialog::clearNextFileNames();
        setFontProbe({});
        setDefaultSleeper(std::make_shared<SystemSleeper>());
        ConnectionState::reset();
    }

    QString filesPath(const QString& name) const { return dataDir + QStringLiteral("/FILES/") + name; }
    QString macroPath(const QString& name) const { return dataDir + QStringLiteral("/MACRO/") + name; }
    QStringList texts() const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            out << m.text;
        return out;
    }

    // Lets a run that goes on unseen finish and its thread be freed.
    static bool waitRunEnded(int ms = 10000)
    {
        if (!spinUntil([] { return ConnectionOwner::isFree(); }, ms))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return true;
    }
};

// Runs handler on the next modal window of that object name; register it
// before what opens the window.
inline std::shared_ptr<bool> whenModal(const QString& objectName, std::function<void(QWidget*)> handler,
                                       int waitMs = 8000)
{
    return armModalWait(objectName, std::move(handler), waitMs, 8000);
}

inline bool waitUntil(const std::function<bool()>& cond, int ms = 8000) { return spinUntil(cond, ms); }

} // namespace zelmora::test
