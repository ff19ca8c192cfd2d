#pragma once
// The import window: every row of a CSV file with its verdict (added, a
// duplicate to skip or to update, or an error with its line and reason),
// before anything is written. Import accepts the window; the caller writes
// (enrol/ListImport.h), judging the rows again against the list as it is then.

#include "enrol/ImportPlan.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace zelmora {

class ImportPreviewModel;

class ImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ImportWindow(QWidget* parent = nullptr);

    // The file's rows, judged against the list as the window shows it.
    void setRows(const QString& fileName, QList<ImportRow> rows, QList<ComputerRecord> list);
    Duplicates duplicates() const;
    const ImportPlan& plan() const { return m_plan; }
    const QList<ImportRow>& rows() const { return m_rows; }

    void EnglishLang_FormImport();
    void RussianLang_FormImport();

    QLabel* LabelFile = nullptr;
    QGroupBox* GroupRows = nullptr;
    QTableView* ListRows = nullptr;
    QCheckBox* BoxUpdate = nullptr;
    QLabel* LabelSummary = nullptr;
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void judge();

    ImportPreviewModel* m_model = nullptr;
    QList<ImportRow> m_rows;
    QList<ComputerRecord> m_list;
    ImportPlan m_plan;
    bool m_centred = false;
};

} // namespace zelmora
