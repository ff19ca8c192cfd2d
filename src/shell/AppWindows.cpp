#include "shell/AppWindows.h"

// Each window's header joins here when the window exists; keep the order.
#include "shell/UnitVantor.h"
#include "records/UnitAdd.h"
// #include "agent/UnitConnect.h"
// #include "agent/UnitZastav.h"
// #include "agent/UnitPas.h"
// #include "batch/UnitPack.h"
// #include "batch/UnitMacro.h"
// #include "batch/UnitPackCom.h"
#include "shell/UnitAbout.h"
#include "tools/UnitPing.h"
#include "tools/UnitTracert.h"
// #include "agent/UnitWaitCom.h"

namespace zelmora {

TVantor* Vantor = nullptr;
TFormAdd* FormAdd = nullptr;
TFormConnect* FormConnect = nullptr;
TFormZastav* FormZastav = nullptr;
TFormPas* FormPas = nullptr;
TFormPack* FormPack = nullptr;
TFormMacro* FormMacro = nullptr;
TFormPackCom* FormPackCom = nullptr;
TFormAbout* FormAbout = nullptr;
TFormPing* FormPing = nullptr;
TFormTracert* FormTracert = nullptr;
TFormWaitCom* FormWaitCom = nullptr;

void createAllWindows()
{
    Vantor = new TVantor; // shows itself; its FormCreate runs the start-up steps
    FormAdd = new TFormAdd;
    // 3  FormConnect = new TFormConnect;
    // 4  FormZastav = new TFormZastav;
    // 5  FormPas = new TFormPas;
    // 6  FormPack = new TFormPack;
    // 7  FormMacro = new TFormMacro;
    // 8  FormPackCom = new TFormPackCom;
    FormAbout = new TFormAbout;
    FormPing = new TFormPing;
    FormTracert = new TFormTracert;
    // 12 FormWaitCom = new TFormWaitCom;
}

template <class T>
static void destroyOne(T*& window)
{
    delete window;
    window = nullptr;
}

void destroyAllWindows()
{
    // Reverse order of creation; each line joins with its window.
    destroyOne(FormAbout);
    destroyOne(FormAdd);
    destroyOne(Vantor);
    destroyOne(FormTracert);
    destroyOne(FormPing);
}

void applyLanguageToSecondaryWindows(bool russian)
{
    (void)russian;
    if (FormAdd) {
        if (russian)
            FormAdd->RussianLang_FormAdd();
        else
            FormAdd->EnglishLang_FormAdd();
    }
    if (FormPing) {
        if (russian)
            FormPing->RussianLang_FormPing();
        else
            FormPing->EnglishLang_FormPing();
    }
    if (FormTracert) {
        if (russian)
            FormTracert->RussianLang_FormTracert();
        else
            FormTracert->EnglishLang_FormTracert();
    }
    // Each line joins with its window, in this order:
    // FormAdd, FormConnect, FormMacro, FormPack, FormZastav, FormPackCom,
    // FormPas, FormPing, FormTracert, FormWaitCom.
}

} // namespace zelmora
