#pragma once
// A table model of fixed columns whose header captions the caption switch
// sets (through setHeaderData) and assistive technology reads. The lists of
// the main and batch windows build on it.

#include <QAbstractTableModel>
#include <QStringList>

namespace zelmora {

class CaptionedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CaptionedTableModel(int columns, QObject* parent);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    QStringList m_headers;
};

} // namespace zelmora
