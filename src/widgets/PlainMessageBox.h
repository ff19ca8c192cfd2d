#pragma once
// The platform's plain message box: the text and an OK button, no icon and
// the program's title. Used for "Error open file"; tests record it instead.

#include <QString>

#include <functional>

class QWidget;

namespace zelmora {

class PlainMessageBox {
public:
    static void show(const QString& text, QWidget* parent = nullptr);
    // Test hook: when set, no box opens and the hook receives the text.
    static void setHook(std::function<void(const QString&)> hook);
};

} // namespace zelmora
