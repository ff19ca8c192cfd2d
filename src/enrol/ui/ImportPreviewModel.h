#pragma once
// The rows of an import file with their verdicts, as the import window lists
// them: line, verdict, the computer, port, comment, whether a password is
// given (never the password), and the reason.

#include "enrol/ImportPlan.h"
#include "widgets/CaptionedTableModel.h"

namespace zelmora {

class ImportPreviewModel : public CaptionedTableModel {
    Q_OBJECT
public:
    static constexpr int Columns = 7;
    explicit ImportPreviewModel(QObject* parent);

    void setPlan(const ImportPlan& plan);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ImportJudgement> m_rows;
};

} // namespace zelmora
