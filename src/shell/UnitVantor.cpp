#include "shell/UnitVantor.h"

#include "records/ComputerRecord.h"

#include <QAction>
#include <QCloseEvent>
#include <QTableWidget>

namespace zelmora {

TVantor::TVantor(QWidget* parent) : QMainWindow(parent) {}
TVantor::~TVantor() = default;

void TVantor::FormCreate() {}
void TVantor::ReadMenu_Reestr() {}
void TVantor::read_full_file() {}
QString TVantor::read_pass_file(int) { return {}; }
void TVantor::write_NEWDATA() {}
void TVantor::write_EDITDATA(int) {}
void TVantor::Del_zap(int) {}
int TVantor::rowCount() const { return 0; }
QString TVantor::rowText(int, int) const { return {}; }
void TVantor::setRowTexts(int, const QString&, const QString&, const QString&, const QString&) {}
int TVantor::appendRow(const QString&, const QString&, const QString&, const QString&) { return -1; }
void TVantor::setRowImage(int) {}
int TVantor::selectedRow() const { return -1; }
void TVantor::selectRow(int) {}
void TVantor::clearRows() {}
void TVantor::ADD_macro(const QString&) {}
bool TVantor::addMacroEntry(const QString&) { return false; }
bool TVantor::macroMenuFull() const { return false; }
QString TVantor::macroName(int) const { return {}; }
QAction* TVantor::macroAction(int) const { return nullptr; }
void TVantor::EnglishLang_GLForm() {}
void TVantor::RussianLang_GLForm() {}
void TVantor::EnglishLang_GLFormMessage() {}
void TVantor::RussianLang_GLFormMessage() {}
void TVantor::English1Click() {}
void TVantor::Russian1Click() {}
void TVantor::sbAddClick() {}
void TVantor::sbEditClick() {}
void TVantor::sbDelClick() {}
void TVantor::sButton1Click() {}
void TVantor::Help1Click() {}
void TVantor::Homepage1Click() {}
void TVantor::About2Click() {}
void TVantor::N1Click() { macroClick(0); }
void TVantor::N2Click() { macroClick(1); }
void TVantor::N3Click() { macroClick(2); }
void TVantor::N4Click() { macroClick(3); }
void TVantor::N5Click() { macroClick(4); }
void TVantor::N6Click() { macroClick(5); }
void TVantor::N7Click() { macroClick(6); }
void TVantor::N8Click() { macroClick(7); }
void TVantor::N9Click() { macroClick(8); }
void TVantor::N10Click() { macroClick(9); }
void TVantor::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void TVantor::buildControls() {}
void TVantor::buildMenu() {}
void TVantor::connectHandlers() {}
void TVantor::fillRows(const QList<ComputerRecord>&) {}
ComputerRecord TVantor::recordFromRow(int) const { return {}; }
std::array<QAction*, TVantor::MacroEntryCount> TVantor::macroActions() const { return {N1, N2, N3, N4, N5, N6, N7, N8, N9, N10}; }

} // namespace zelmora
