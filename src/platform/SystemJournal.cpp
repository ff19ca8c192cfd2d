#include "platform/SystemJournal.h"

#include <systemd/sd-journal.h>

#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace zelmora {

bool SystemdJournal::send(const QList<QByteArray>& fields)
{
    if (fields.isEmpty())
        return false;
    std::vector<iovec> parts;
    parts.reserve(static_cast<std::size_t>(fields.size()));
    for (const QByteArray& field : fields)
        parts.push_back(iovec{const_cast<char*>(field.constData()), static_cast<std::size_t>(field.size())});
    return sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) >= 0;
}

bool SystemdJournal::running() { return ::access("/run/systemd/journal/socket", W_OK) == 0; }

std::shared_ptr<ISystemJournal> systemJournal()
{
    if (!SystemdJournal::running())
        return nullptr;
    return std::make_shared<SystemdJournal>();
}

} // namespace zelmora
