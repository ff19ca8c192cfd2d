#pragma once
// The rows of the main window's computer list, row i describing record i of
// the list file: the four texts the list shows, the computer picture (image 0)
// and, for a row the computer dialog wrote, the texts its record holds when
// they differ from those shown (a text cut to its field's capacity, a
// character the code page lacks). The view draws only what is on screen, so a
// list of any length costs one small entry a row (about 150 bytes).

#include "widgets/CaptionedTableModel.h"
#include "widgets/PrefixIndex.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace zelmora {

struct ComputerRecord;

class ComputerListModel : public CaptionedTableModel {
    Q_OBJECT
public:
    static constexpr int Columns = 4; // "IP address", "Computer name", "Port", "Comment"
    using Texts = std::array<QString, Columns>;

    ComputerListModel(QIcon image, QObject* parent);
    ~ComputerListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Type-to-find (the view's keyboard search asks for the first row whose
    // text starts with what was typed) through an index of the column;
    // every other kind of match as the base class does it.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // Adds one row per record, each with the picture, after the rows there are.
    void appendRecords(QList<ComputerRecord>&& records);
    // Appends a row without the picture and returns its index.
    int appendRow(const Texts& texts);
    void setTexts(int row, const Texts& texts);
    void showImage(int row);
    QString text(int row, int column) const;
    void removeRecordRow(int row);
    void clear();

    // What the record of `row` holds now, written from the row by the dialog.
    void setStored(int row, const ComputerRecord& stored);
    // Every row shows what its record holds, as after a load from the file.
    void showStored();

private:
    // The four texts of a row in one string, with the ends of the first
    // three: one allocation a row instead of four.
    struct Row {
        QString joined;
        std::array<quint32, Columns - 1> ends{};
        bool image = false;
        std::unique_ptr<Texts> stored; // only while it differs from the texts shown

        Row(const Texts& texts, bool withImage);
        QString text(int column) const;
        QStringView view(int column) const;
        Texts texts() const;
    };
    void changed(); // drops the type-to-find indexes
    void rowInserted(int row);
    void rowRemoved(int row);
    std::vector<Row> m_rows;
    mutable std::array<PrefixIndex, Columns> m_find;
    QIcon m_image;
};

} // namespace zelmora
