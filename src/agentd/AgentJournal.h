#pragma once
// Where the agent writes what it does: every command it carries out, every
// refused password and lockout, every device it could not block. Under
// systemd that is the journal, with the console's address in a field of its
// own (ZELMORA_PEER) so `journalctl ZELMORA_PEER=10.0.0.5` finds one
// console's work; elsewhere standard error.

#include <QByteArray>
#include <QString>

#include <mutex>

namespace zelmora::agentd {

// syslog priorities
enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

class IAgentJournal {
public:
    virtual ~IAgentJournal() = default;
    // peer: the console's address, or empty for the agent's own work.
    virtual void write(JournalPriority priority, const QByteArray& peer, const QString& message) = 0;
};

class SystemJournal : public IAgentJournal {
public:
    // toJournal false: every entry on standard error, one line each.
    explicit SystemJournal(bool toJournal);
    // The journal when its socket is there, standard error otherwise.
    static bool journalAvailable();

    void write(JournalPriority priority, const QByteArray& peer, const QString& message) override;

private:
    const bool m_toJournal;
    std::mutex m_mutex;
};

} // namespace zelmora::agentd
