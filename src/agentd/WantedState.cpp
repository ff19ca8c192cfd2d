#include "agentd/WantedState.h"

#include "agent/DeviceClasses.h"
#include "records/SafeFile.h"

namespace zelmora::agentd {

namespace {
constexpr qint64 kMaxStateFile = 4096;
}

QByteArray WantedState::toText() const
{
    QByteArray text;
    for (const DeviceClassInfo& c : kDeviceClasses)
        text += QByteArray(c.key) + (blocked[deviceIndex(c.id)] ? "=blocked\n" : "=enabled\n");
    return text;
}

WantedState WantedState::fromText(const QByteArray& text)
{
    WantedState state;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        for (const DeviceClassInfo& c : kDeviceClasses) {
            if (key == c.key)
                state.blocked[deviceIndex(c.id)] = value == "blocked";
        }
    }
    return state;
}

WantedState WantedState::load(const QString& path)
{
    if (!SafeFile::exists(path))
        return {};
    return fromText(SafeFile::readAll(path, kMaxStateFile));
}

void WantedState::save(const QString& path) const { SafeFile::write(path, toText()); }

} // namespace zelmora::agentd
