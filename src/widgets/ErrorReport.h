#pragma once
// The general error report: an unexpected failure that leaves a handler is shown
// in an error box with the error's text, and the program goes on. No exception
// may reach Qt's event loop, so every handler is connected through guarded().

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

namespace zelmora {

// Shows the text of the exception currently being handled (call from a catch).
void GeneralErrorReport();
void GeneralErrorReport(const QString& text);

// Runs f and reports anything it throws; returns true when f returned normally.
template <class F>
bool runGuarded(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        GeneralErrorReport();
        return false;
    }
}

// Wraps a handler for QObject::connect: connect(b, &QPushButton::clicked, this, guarded([this]{ sbAddClick(); }));
template <class F>
auto guarded(F f)
{
    return [f = std::move(f)](auto&&...) noexcept { runGuarded(f); };
}

// Last line of defence: an exception thrown by an event handler is caught here,
// before it unwinds into Qt, and shown by the general error report.
class ZelmoraApplication : public QApplication {
public:
    ZelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace zelmora
