#pragma once
// The trace route tool: traces the route to a host, one log line per hop with
// three probe times and the node that answered. The trace runs in TTraceThread.

#include "tools/TraceEngine.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace zelmora {

class TFormTracert : public QDialog {
    Q_OBJECT
public:
    explicit TFormTracert(QWidget* parent = nullptr);
    ~TFormTracert() override;

    void FormCreate();
    void btnStartClick();
    void sButton1Click();
    void EnglishLang_FormTracert();
    void RussianLang_FormTracert();

    // Appends one piece of trace output unchanged (CRLF ends a line) and
    // scrolls to the last line. UI thread.
    void appendPiece(const QString& piece);
    // The end of a trace: back to idle, unless a later trace owns the buttons.
    void traceEnded(std::uint64_t generation, TraceEngine::Outcome outcome);

    bool traceInProgress() const;
    bool waitForTraces(int timeoutMs);

    // What one trace needs; tests script it.
    struct Parts {
        std::shared_ptr<IIcmpProbe> probe;
        std::shared_ptr<INameResolver> lookup;
        std::shared_ptr<IClock> clock;
    };
    void setPartsFactory(std::function<Parts()> factory);
    // Traces over the system's ICMP with this resolver (handed in by the
    // start-up wiring; until then no name resolves and no hop is named).
    void setNameResolver(std::shared_ptr<INameResolver> resolver);

    QLineEdit* edAddr = nullptr;
    QSpinBox* sedCount = nullptr;
    QPushButton* btnStart = nullptr;
    QPlainTextEdit* memShowTracert = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    void done(int result) override;

signals:
    // The window has closed: the main window comes back.
    void mainWindowRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguage(bool russian);

    QString m_closeText;
    QString m_waitText;
    bool m_centred = false;
    std::uint64_t m_generation = 0;
    std::function<Parts()> m_parts;
    std::shared_ptr<std::atomic<bool>> m_abandon = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> m_tracesLeft = std::make_shared<std::atomic<int>>(0);
};

} // namespace zelmora
