#pragma once
// Hands work from any thread to the UI thread, in order. The work waits in a
// mutex-guarded queue and one queued call drains it, so every change a worker
// asks for runs on the UI thread (and ThreadSanitizer can see the hand-over).
// Work addressed to an object that no longer exists is dropped.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <mutex>

namespace zelmora {

class UiPost : public QObject {
    Q_OBJECT
public:
    // Runs fn on the UI thread while target still exists. Call from any thread.
    static void post(QObject* target, std::function<void()> fn);
    // Call once on the UI thread before any worker starts (QCoreApplication must exist).
    static void install();
    // What to do with an exception that work lets through (the GUI shows the
    // general error report); by default it is dropped, never passed to Qt.
    static void setErrorHandler(std::function<void()> handler);

private:
    UiPost();
    Q_INVOKABLE void drain();

    struct Item {
        QPointer<QObject> target;
        std::function<void()> fn;
    };
    std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_scheduled = false;
};

} // namespace zelmora
