#pragma once
// Drives modal windows from a test: runs a handler on the next modal window
// of a given object name, and spins the event loop until a condition holds.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelmora::test {

// Waits registered before the last forgetModalWaits() stop polling.
inline int& modalWaitEpoch()
{
    static int epoch = 0;
    return epoch;
}
inline void forgetModalWaits() { ++modalWaitEpoch(); }

struct ModalWait {
    int epoch = modalWaitEpoch();
    QString objectName;
    std::function<void(QWidget*)> handler;
    QDeadlineTimer deadline;
    int watchdogMs = 8000;
    std::shared_ptr<bool> ran = std::make_shared<bool>(false);
};

inline void pollModal(std::shared_ptr<ModalWait> wait)
{
    if (wait->epoch != modalWaitEpoch())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == wait->objectName && modal->isVisible()) {
        *wait->ran = true;
        wait->handler(modal);
        // The windows live on after their modal run; close only one that is
        // still shown modally, never the same window shown again as a plain one.
        QPointer<QWidget> still(modal);
        QTimer::singleShot(wait->watchdogMs, [still] {
            if (still && still->isVisible() && still->isModal()) {
                qWarning("watchdog: closing a modal window left open");
                still->close();
            }
        });
        return;
    }
    if (wait->deadline.hasExpired()) {
        qWarning("no modal window named %s appeared", qPrintable(wait->objectName));
        if (modal)
            modal->close();
        return;
    }
    // A fresh single shot per poll: a repeating timer stalls inside a nested exec().
    QTimer::singleShot(5, [wait] { pollModal(wait); });
}

// Runs handler on the next modal window of that object name that appears
// within appearMs; register it before what opens the window. A watchdog closes
// the modal watchdogMs after the handler if it was left open, so a failing
// test fails instead of hanging. Returns a flag that tells whether it ran.
inline std::shared_ptr<bool> armModalWait(const QString& objectName, std::function<void(QWidget*)> handler,
                                          int appearMs, int watchdogMs)
{
    auto wait = std::make_shared<ModalWait>();
    wait->objectName = objectName;
    wait->handler = std::move(handler);
    wait->deadline = QDeadlineTimer(appearMs);
    wait->watchdogMs = watchdogMs;
    // A 1 ms timer, not a 0 ms one: Qt delivers the latter as a posted event,
    // and a handler run from inside posted-event delivery cannot wait for
    // events other threads post meanwhile: Qt holds those back until it returns.
    QTimer::singleShot(1, [wait] { pollModal(wait); });
    return wait->ran;
}

// Spins the event loop until cond holds or ms pass.
inline bool spinUntil(const std::function<bool()>& cond, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace zelmora::test
