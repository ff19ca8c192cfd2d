#pragma once
// The fleet window: every computer of the list with its state as the last
// status sweep found it, a summary by state and by device class, the drift
// from a wanted state, refresh (all or the selected rows, and on a timer),
// Stop, the CSV export and "Apply to drifted", which hands the drifted
// computers and the wanted selection's options to a batch run.

#include "batch/PackInput.h"
#include "fleet/FleetSweep.h"
#include "fleet/ui/FleetFilterModel.h"

#include <QDialog>
#include <QElapsedTimer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace zelmora {

class ClassBar;
class FleetTableModel;
struct FleetFeed;

class TFormFleet : public QDialog {
    Q_OBJECT
public:
    explicit TFormFleet(QWidget* parent = nullptr);
    ~TFormFleet() override;

    // Handed in by the start-up wiring: how each worker of a sweep gets its
    // agent (the batch run's connections), the clock of the times checked,
    // and the batch run that "Apply to drifted" starts.
    void setAgentFactory(FleetSweep::AgentFactory factory) { m_factory = std::move(factory); }
    void setClock(std::shared_ptr<IClock> clock) { m_clock = std::move(clock); }
    void setSleeper(std::shared_ptr<ISleeper> sleeper) { m_sleeper = std::move(sleeper); }
    using ApplyRun = std::function<void(const QList<PackRow>& rows, const PackOptions& options)>;
    void setApplyRun(ApplyRun run) { m_applyRun = std::move(run); }

    void FormCreate();
    void FormShow();
    void EnglishLang_FormFleet();
    void RussianLang_FormFleet();

    void btnRefreshClick();
    void btnRefreshSelectedClick();
    void btnStopClick();
    void btnWantedClick();
    void btnApplyClick();
    void btnExportClick();

    // The list the window shows, from the computer list file.
    void loadList();
    // The wanted state from a selection or macro file; false (and a message)
    // when it cannot be used.
    bool setWantedFile(const QString& path);
    bool sweepRunning() const;
    // Waits until no sweep of this window is left (tests and shutdown).
    bool waitForSweep(int timeoutMs);
    FleetTableModel* model() const { return m_model; }
    FleetFilterModel* filter() const { return m_filter; }

    QLabel* sLabelSummary = nullptr;
    std::array<ClassBar*, kDeviceClassCount> bars{};
    QLabel* sLabelFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    QCheckBox* chkProblems = nullptr;
    QCheckBox* chkDrifted = nullptr;
    QTableView* ListFleet = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnRefreshSelected = nullptr;
    QPushButton* btnStop = nullptr;
    QProgressBar* sProgress = nullptr;
    QLabel* sLabelProgress = nullptr;
    QLabel* sLabelAuto = nullptr;
    QSpinBox* spnAuto = nullptr;
    QPushButton* btnWanted = nullptr;
    QLabel* sLabelWanted = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

signals:
    // The window has closed: the main window comes back.
    void mainWindowRequested();

protected:
    void done(int result) override;

private:
    void buildControls();
    void connectHandlers();
    void applyLanguage(bool russian);
    void fitColumns();
    void startSweep(const QList<int>& rows);
    void drainSoon();
    void drainFeed();
    void updateSummary();
    void autoRefreshChanged(int seconds);

    FleetTableModel* m_model = nullptr;
    FleetFilterModel* m_filter = nullptr;
    QTimer* m_drain = nullptr;
    QElapsedTimer m_lastDrain; // since the last drain (or the sweep's start)
    bool m_drained = false;    // this sweep has shown something already
    QTimer* m_auto = nullptr;
    FleetSweep::AgentFactory m_factory;
    std::shared_ptr<IClock> m_clock;
    std::shared_ptr<ISleeper> m_sleeper;
    ApplyRun m_applyRun;
    std::shared_ptr<FleetSweep> m_sweep;
    std::shared_ptr<FleetFeed> m_feed;
    QList<int> m_sweepRows; // the model rows of the sweep under way, by the sweep's index
    PackOptions m_wantedOptions;
    QString m_wantedName;
    bool m_russian = false;
};

} // namespace zelmora
