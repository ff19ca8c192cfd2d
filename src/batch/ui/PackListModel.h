#pragma once
// The rows of the batch window's list: one computer each, with its tick on the
// first column and its plain password, which no role ever hands to the view
// (the Password column shows a mask).

#include "batch/PackInput.h"

#include "widgets/CaptionedTableModel.h"

#include <QList>
#include <QString>

#include <array>

namespace zelmora {

class PackListModel : public CaptionedTableModel {
    Q_OBJECT
public:
    static constexpr int Columns = 4; // "IP", "Name", "Port", "Password"

    explicit PackListModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<PackRow>& rows() const { return m_rows; }
    void appendRows(const QList<PackRow>& rows);
    void clear();
    bool anyTicked() const;

    // The text shown in the Password column for a row with a password.
    static QString passwordMask();

private:
    QList<PackRow> m_rows;
};

} // namespace zelmora
