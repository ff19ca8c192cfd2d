#pragma once
// The twelve windows of the console: created once at start-up in a fixed order,
// each reached through one program-wide reference, destroyed only at exit.

class QWidget;

namespace zelmora {

class TVantor;
class TFormAdd;
class TFormConnect;
class TFormZastav;
class TFormPas;
class TFormPack;
class TFormMacro;
class TFormPackCom;
class TFormAbout;
class TFormPing;
class TFormTracert;
class TFormWaitCom;
class TFormFleet;

extern TVantor* Vantor;
extern TFormAdd* FormAdd;
extern TFormConnect* FormConnect;
extern TFormZastav* FormZastav;
extern TFormPas* FormPas;
extern TFormPack* FormPack;
extern TFormMacro* FormMacro;
extern TFormPackCom* FormPackCom;
extern TFormAbout* FormAbout;
extern TFormPing* FormPing;
extern TFormTracert* FormTracert;
extern TFormWaitCom* FormWaitCom;
// The fleet window, created after the twelve.
extern TFormFleet* FormFleet;

// The site's settings that must hold before any file is read: the code page
// of the files and the wire, then the cipher's pass phrase. A value that
// cannot be what the site meant is shown in an error box and false returned;
// the program then ends without opening a window, and the value is never used.
bool applySiteSettings();

// F1 in window (and its controls) opens the help page that describes it, by
// the window's object name: createAllWindows binds the lasting windows, and
// the code that makes a window on demand (Import, Find computers, Journal)
// binds it there. A window the table does not name gets no key.
void bindHelpKeyOf(QWidget* window);

// Creates every window in the fixed order; the main window first (its
// FormCreate runs the start-up steps and it is shown at once).
void createAllWindows();
// The only place where windows learn of each other: hands each window the
// others it needs and brings the main window back when a window asks for it
// by its signal. Links the windows that exist; createAllWindows calls it.
void linkWindows();
// Hands the windows that exist the system's name resolver and MAC lookup;
// createAllWindows calls it after linkWindows.
void handSystemServices();
// Deletes them in reverse order (at exit, and between GUI tests).
void destroyAllWindows();

// Re-captions every window that exists except the main window, in the fixed
// order of the language switch: TFormAdd, TFormConnect, TFormMacro, TFormPack,
// TFormZastav, TFormPackCom, TFormPas, TFormPing, TFormTracert, TFormWaitCom.
void applyLanguageToSecondaryWindows(bool russian);

} // namespace zelmora
