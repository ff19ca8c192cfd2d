#pragma once
// Find computers: an IPv4 range and a port; Start tries every address with
// the greeting only (enrol/AgentScan.h) on a worker thread, lists each agent
// that greets with the name it gave and whether it wants a password, and
// counts the others; Stop starts no further address, those under way finish.
// Import accepts the window with the chosen computers as import rows (the
// reported name in the comment); the caller imports them like a file's rows.

#include "enrol/AgentScan.h"
#include "enrol/ImportRows.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <thread>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace zelmora {

class ScanWindow : public QDialog {
    Q_OBJECT
public:
    explicit ScanWindow(QWidget* parent = nullptr);
    ~ScanWindow() override;

    void ButtonStartClick();
    void ButtonStopClick();
    bool running() const { return m_worker.joinable() && !m_finished; }
    const QList<ScanFound>& found() const { return m_found; }
    // The selected computers, or all when none is selected.
    QList<ImportRow> chosenRows() const;

    void EnglishLang_FormScan();
    void RussianLang_FormScan();

    QLabel* LabelRange = nullptr;
    QLineEdit* EditRange = nullptr;
    QLabel* LabelPort = nullptr;
    QLineEdit* EditPort = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonStop = nullptr;
    QProgressBar* Progress = nullptr;
    QGroupBox* GroupFound = nullptr;
    QTableView* ListFound = nullptr;
    QLabel* LabelSummary = nullptr;
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonClose = nullptr;

signals:
    void searchEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void applyLanguage(bool russian);
    void addFound(const ScanFound& f);
    void scanEnded(const ScanResult& result);
    void join();
    void updateButtons();

    QStandardItemModel* m_model = nullptr;
    QList<ScanFound> m_found;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    bool m_finished = true;
    std::unique_ptr<ScanResult> m_last;
    bool m_centred = false;
};

} // namespace zelmora
