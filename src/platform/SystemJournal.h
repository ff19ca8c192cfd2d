#pragma once
// The system's structured log, for a site's log collection. One entry is a
// list of "NAME=value" fields (upper-case names, values any bytes); the Linux
// implementation hands them to the journal through libsystemd. Where no
// journal runs, a program is given no journal at all (see systemJournal()).

#include <QByteArray>
#include <QList>

#include <memory>

namespace zelmora {

class ISystemJournal {
public:
    virtual ~ISystemJournal() = default;
    // True when the journal took the entry. Safe to call from any thread.
    virtual bool send(const QList<QByteArray>& fields) = 0;
};

class SystemdJournal : public ISystemJournal {
public:
    bool send(const QList<QByteArray>& fields) override;
    // Whether a journal listens on this machine (its socket is there).
    static bool running();
};

// The system's journal when one runs, otherwise none.
std::shared_ptr<ISystemJournal> systemJournal();

} // namespace zelmora
