#include "app/ComputerListModel.h"

#include "records/ComputerRecord.h"

namespace zelmora {
namespace {

ComputerListModel::Texts textsOf(ComputerRecord& r)
{
    return {std::move(r.IpAddress), std::move(r.ComputerName), std::move(r.PortText), std::move(r.Comment)};
}

} // namespace

ComputerListModel::Row::Row(const Texts& texts, bool withImage) : image(withImage)
{
    qsizetype size = 0;
    for (const QString& t : texts)
        size += t.size();
    joined.reserve(size);
    for (int c = 0; c < Columns; ++c) {
        joined.append(texts[static_cast<std::size_t>(c)]);
        if (c < Columns - 1)
            ends[static_cast<std::size_t>(c)] = static_cast<quint32>(joined.size());
    }
}

QString ComputerListModel::Row::text(int column) const { return view(column).toString(); }

QStringView ComputerListModel::Row::view(int column) const
{
    const qsizetype from = column == 0 ? 0 : ends[static_cast<std::size_t>(column - 1)];
    const qsizetype to = column == Columns - 1 ? joined.size() : ends[static_cast<std::size_t>(column)];
    return QStringView(joined).mid(from, to - from);
}

ComputerListModel::Texts ComputerListModel::Row::texts() const
{
    Texts out;
    for (int c = 0; c < Columns; ++c)
        out[static_cast<std::size_t>(c)] = text(c);
    return out;
}

ComputerListModel::ComputerListModel(QIcon image, QObject* parent)
    : CaptionedTableModel(Columns, parent), m_image(std::move(image))
{
}

ComputerListModel::~ComputerListModel() = default;

int ComputerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ComputerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= Columns)
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text(index.column());
    case Qt::DecorationRole:
        return index.column() == 0 && row.image ? QVariant(m_image) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ComputerListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QModelIndexList ComputerListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                         Qt::MatchFlags flags) const
{
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    const bool plain = !(flags & (Qt::MatchCaseSensitive | Qt::MatchRecursive));
    if (role != Qt::DisplayRole || hits != 1 || kind != Qt::MatchStartsWith || !plain || start.parent().isValid() ||
        start.column() < 0 || start.column() >= Columns || value.typeId() != QMetaType::QString)
        return CaptionedTableModel::match(start, role, value, hits, flags);
    const int column = start.column();
    const QString prefix = value.toString();
    const int row = m_find[static_cast<std::size_t>(column)].find(
        prefix, start.row(), flags.testFlag(Qt::MatchWrap), rowCount(),
        [this, column](int r) { return m_rows[static_cast<std::size_t>(r)].view(column); });
    if (row < 0)
        return {};
    return {index(row, column)};
}

void ComputerListModel::changed()
{
    for (PrefixIndex& i : m_find)
        i.invalidate();
}

void ComputerListModel::rowInserted(int row)
{
    for (int c = 0; c < Columns; ++c)
        m_find[static_cast<std::size_t>(c)].inserted(
            row, [this, c](int r) { return m_rows[static_cast<std::size_t>(r)].view(c); });
}

void ComputerListModel::rowRemoved(int row)
{
    for (PrefixIndex& i : m_find)
        i.removed(row);
}

void ComputerListModel::appendRecords(QList<ComputerRecord>&& records)
{
    if (records.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(records.size()) - 1);
    m_rows.reserve(m_rows.size() + static_cast<std::size_t>(records.size()));
    for (ComputerRecord& r : records)
        m_rows.emplace_back(textsOf(r), true);
    changed();
    endInsertRows();
}

int ComputerListModel::appendRow(const Texts& texts)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_rows.emplace_back(texts, false);
    rowInserted(row);
    endInsertRows();
    return row;
}

void ComputerListModel::setTexts(int row, const Texts& texts)
{
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    r = Row(texts, r.image);
    for (int c = 0; c < Columns; ++c)
        m_find[static_cast<std::size_t>(c)].changedRow(
            row, [this, c](int at) { return m_rows[static_cast<std::size_t>(at)].view(c); });
    emit dataChanged(index(row, 0), index(row, Columns - 1), {Qt::DisplayRole});
}

void ComputerListModel::showImage(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[static_cast<std::size_t>(row)].image = true;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

QString ComputerListModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= Columns)
        return {};
    return m_rows[static_cast<std::size_t>(row)].text(column);
}

void ComputerListModel::removeRecordRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    rowRemoved(row);
    endRemoveRows();
}

void ComputerListModel::clear()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    changed();
    endResetModel();
}

void ComputerListModel::setStored(int row, const ComputerRecord& stored)
{
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    ComputerRecord copy = stored;
    Texts texts = textsOf(copy);
    if (texts == r.texts())
        r.stored.reset();
    else
        r.stored = std::make_unique<Texts>(std::move(texts));
}

void ComputerListModel::showStored()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        if (!r.image) {
            r.image = true;
            emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), 0), {Qt::DecorationRole});
        }
        if (!r.stored)
            continue;
        r = Row(*r.stored, r.image);
        changed();
        emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), Columns - 1), {Qt::DisplayRole});
    }
}

} // namespace zelmora
