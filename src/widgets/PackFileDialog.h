#pragma once
// The save and open dialogs of the batch window. Tests queue the answers in
// advance (a file name, or an empty text for Cancel) instead of driving a
// native dialog.

#include <QString>

class QWidget;

namespace zelmora {

class PackFileDialog {
public:
    // Empty when the user cancels.
    static QString getSaveFileName(QWidget* parent, const QString& folder, const QString& fileName,
                                   const QString& filter);
    static QString getOpenFileName(QWidget* parent, const QString& folder, const QString& filter);

    // Test hook: the next dialog does not open and answers `fileName`
    // (empty = Cancel). Answers queue up in order.
    static void setNextFileName(const QString& fileName);
    static void clearNextFileNames();
    // The folder the last dialog was opened in (asked or answered by the hook).
    static QString lastFolder();
    // The file name the last save dialog offered.
    static QString lastFileName();
};

} // namespace zelmora
