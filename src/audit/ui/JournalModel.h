#pragma once
// The Journal window's table: the entries of the audit journal, newest first,
// one row each. Column captions come from the window's caption table.

#include "audit/AuditEntry.h"
#include "widgets/CaptionedTableModel.h"

#include <QList>

namespace zelmora {

class JournalModel : public CaptionedTableModel {
    Q_OBJECT
public:
    enum Column { Time, User, Host, Program, Action, Address, Name, Port, Device, Direction, Outcome, Run, Columns };

    explicit JournalModel(QObject* parent = nullptr);

    // Shows entries (oldest first, as read) newest first.
    void setEntries(QList<AuditEntry> entries);
    const AuditEntry& entryAt(int row) const { return m_entries.at(row); }
    // The kind of action in the window's language.
    void setRussian(bool russian);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AuditEntry> m_entries; // newest first
    bool m_russian = false;
};

} // namespace zelmora
