#pragma once
// The Journal window (Tools > Journal): the audit journal of the data folder in
// a table, newest first, with a filter by computer, user and dates. It reads
// the files only; nothing here can change them.

#include "audit/AuditFilter.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zelmora {

class JournalModel;

class JournalWindow : public QDialog {
    Q_OBJECT
public:
    explicit JournalWindow(QWidget* parent = nullptr);

    // The journal of folder is read (the data folder unless set).
    void setFolder(const QString& folder) { m_folder = folder; }
    void FormShow();
    void btnShowClick();
    void btnCloseClick();
    void EnglishLang_FormJournal();
    void RussianLang_FormJournal();

    // The filter the controls say.
    AuditFilter filter() const;
    JournalModel* model() const { return m_model; }

    QLabel* lblComputer = nullptr;
    QLineEdit* edComputer = nullptr;
    QLabel* lblUser = nullptr;
    QLineEdit* edUser = nullptr;
    QCheckBox* chkSince = nullptr;
    QDateEdit* dtSince = nullptr;
    QCheckBox* chkUntil = nullptr;
    QDateEdit* dtUntil = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnClose = nullptr;
    QTableView* JournalTable = nullptr;
    QLabel* lblCount = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguage(bool russian);

    JournalModel* m_model = nullptr;
    QString m_folder;
    bool m_russian = false;
};

} // namespace zelmora
