#pragma once
// The ping tool: sends a chosen number of echo requests to a host and lists one
// line per reply, then the statistics. The run itself happens in PingThread
// over the window's one PingEngine (the echo client, `ICMP`).

#include "platform/INameResolver.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace zelmora {

class PingEngine;
class PingThread;

class TFormPing : public QDialog {
    Q_OBJECT
public:
    // The host shown when the window first opens: the host of the product's
    // home page (setting HomePage, by default zelmora.example.org).
    static QString initialHost();

    explicit TFormPing(QWidget* parent = nullptr);
    ~TFormPing() override;

    void FormCreate();
    void FormShow();
    void btnPingClick();
    void sButton1Click();
    // Appends one line the run produced (reply, header or statistics line).
    void ICMPReply(const QString& line);
    void EnglishLang_FormPing();
    void RussianLang_FormPing();

    // One run: the window's part of it, called on the worker. It touches no
    // control; every line reaches ICMPReply on the UI thread.
    static void PingStart(PingEngine& engine, const QString& host, int count, std::shared_ptr<std::atomic<bool>> stop,
                          TFormPing* window);

    bool runInProgress() const;
    // The end of a run: Ping enabled and the close text back, unless a later
    // run owns the buttons by now.
    void runEnded(std::uint64_t generation);
    // Tests put an engine over a scripted probe in place of the system's.
    void setEngine(std::shared_ptr<PingEngine> engine);
    // The echo client over the system's ICMP with this resolver (handed in by
    // the start-up wiring; until then no name resolves).
    void setNameResolver(std::shared_ptr<INameResolver> resolver);
    // Waits until no run of this window is left (tests and shutdown).
    bool waitForRuns(int timeoutMs);

    QLineEdit* edtHost = nullptr;
    QSpinBox* spnPing = nullptr;
    QPushButton* btnPing = nullptr;
    QListWidget* lstReplies = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    std::shared_ptr<PingEngine> ICMP;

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
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<std::atomic<int>> m_runsLeft = std::make_shared<std::atomic<int>>(0);
};

} // namespace zelmora
