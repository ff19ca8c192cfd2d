#include "agentd/AgentJournal.h"

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>

namespace zelmora::agentd {

SystemJournal::SystemJournal(bool toJournal) : m_toJournal(toJournal) {}

bool SystemJournal::journalAvailable() { return ::access("/run/systemd/journal/socket", W_OK) == 0; }

void SystemJournal::write(JournalPriority priority, const QByteArray& peer, const QString& message)
{
    const QByteArray text = message.toUtf8();
    if (m_toJournal) {
        if (peer.isEmpty())
            sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", int(priority), nullptr);
        else
            sd_journal_send("MESSAGE=%s: %s", peer.constData(), text.constData(), "PRIORITY=%d", int(priority),
                            "ZELMORA_PEER=%s", peer.constData(), nullptr);
        return;
    }
    std::lock_guard lock(m_mutex);
    if (peer.isEmpty())
        std::fprintf(stderr, "zelmora-agent: %s\n", text.constData());
    else
        std::fprintf(stderr, "zelmora-agent: %s: %s\n", peer.constData(), text.constData());
    std::fflush(stderr);
}

} // namespace zelmora::agentd
