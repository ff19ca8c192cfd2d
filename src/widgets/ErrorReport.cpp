#include "widgets/ErrorReport.h"

#include "base/Errors.h"
#include "base/NextStep.h"
#include "widgets/MessageBox.h"

namespace zelmora {

void GeneralErrorReport(const QString& text) { ShowMessage(text, MsgKind::Error, MsgButtons::Ok); }

void GeneralErrorReport()
{
    try {
        throw;
    } catch (const IoError& e) {
        // A file failure says what the user may do about it, where anything.
        GeneralErrorReport(withNextStep(e.text(), e.code()));
    } catch (const Error& e) {
        GeneralErrorReport(e.text());
    } catch (const std::exception& e) {
        GeneralErrorReport(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        GeneralErrorReport(QStringLiteral("Unknown error"));
    }
}

ZelmoraApplication::ZelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        try {
            GeneralErrorReport();
        } catch (...) {
        }
        return false;
    }
}

} // namespace zelmora
