#pragma once
// Shared set-up of the shell's window tests: a data directory and settings
// files of their own, answered message boxes, recorded shell requests, and a
// driver for modal windows.

#include "ModalWait.h"
#include "TestDataDir.h"
#include "base/Errors.h"
#include "platform/FontProbe.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpener.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace zelmora::test {

// One record of pcdata.dt built by hand from the layout, independent of the
// code under test.
inline QByteArray recordBytes(const QByteArray& ip, const QByteArray& name, const QByteArray& port,
                              const QByteArray& comment, const QByteArray& password = {})
{
    QByteArray r(1116, '\0');
    auto put = [&r](int offset, int capacity, const QByteArray& text) {
        const QByteArray cut = text.left(capacity);
        r[offset] = static_cast<char>(cut.size());
        r.replace(offset + 1, cut.size(), cut);
    };
    put(0, 20, ip);
    put(21, 50, name);
    put(72, 10, port);
    put(83, 255, comment);
    put(344, 255, password);
    r[1112] = 1;
    return r;
}

struct RecordingOpener : IShellOpener {
    QStringList files;
    QList<QUrl> urls;
    QStringList missing; // what missingForHelp() answers
    bool opens = true;   // what openFile() answers
    bool openFile(const QString& path) override
    {
        files.append(path);
        return opens;
    }
    QStringList missingForHelp() override { return missing; }
    void openUrl(const QUrl& url) override { urls.append(url); }
};

struct FixedFontProbe : IFontProbe {
    bool answer = false;
    bool hasScalableFamily(const QString&) override { return answer; }
};

// A settings store whose writes fail, as a read-only system store would.
struct ReadOnlyStore : ISettingsStore {
    std::shared_ptr<ISettingsStore> inner;
    QString readString(const QString& n) override { return inner->readString(n); }
    std::int32_t readInteger(const QString& n) override { return inner->readInteger(n); }
    void writeInteger(const QString& n, std::int32_t) override
    {
        throw SettingsError(QStringLiteral("Failed to set data for '%1'").arg(n));
    }
    void writeString(const QString& n, const QString&) override
    {
        throw SettingsError(QStringLiteral("Failed to set data for '%1'").arg(n));
    }
    bool contains(const QString& n) override { return inner->contains(n); }
};

class ShellFixture {
public:
    QTemporaryDir dir;
    QString dataDir;
    std::shared_ptr<FileSettingsStore> store;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<FixedFontProbe> fonts = std::make_shared<FixedFontProbe>();
    QList<ShownMessage> messages;
    std::deque<MsgResult> answers; // answers for confirmation boxes; Yes when empty

    ShellFixture()
    {
        dataDir = dir.path() + QStringLiteral("/data");
        // No list file: each test writes the one it needs, or tests its absence.
        QDir().mkpath(dataDir + QStringLiteral("/MACRO"));
        QDir().mkpath(dataDir + QStringLiteral("/FILES"));
        store = installSettings(dir.path(), dataDir, 0);
        setShellOpener(opener);
        setFontProbe(fonts);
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
    }
    ~ShellFixture()
    {
        setMessageHook({});
        setShellOpener({});
        setFontProbe({});
    }

    QString listPath() const { return dataDir + QStringLiteral("/pcdata.dt"); }
    void writeList(const QByteArray& bytes) const
    {
        QFile f(listPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray listBytes() const
    {
        QFile f(listPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ShownMessage& m : messages)
            texts.append(m.text);
        return texts;
    }
};

// Runs handler on the next modal window with the given object name; register
// it before the click that opens the window. Sets *ran, when given, before
// the handler runs.
inline void whenModal(const QString& objectName, std::function<void(QWidget*)> handler, bool* ran = nullptr)
{
    armModalWait(
        objectName,
        [handler = std::move(handler), ran](QWidget* modal) {
            if (ran)
                *ran = true;
            handler(modal);
        },
        5000, 5000);
}

} // namespace zelmora::test
