#include "records/ComputerDialogCaptions.h"

namespace zelmora {

QList<CaptionEntry> formAddCaptions()
{
    static const QList<CaptionEntry> table{
        {QStringLiteral("sRadioName"), QStringLiteral("Computer name"), QStringLiteral("Имя компьютера")},
        {QStringLiteral("sLabel1"), QStringLiteral("Port"), QStringLiteral("Порт")},
        {QStringLiteral("sLabel2"), QStringLiteral("Comment"), QStringLiteral("Комментарий")},
        {QStringLiteral("sGroupBox2"), QStringLiteral("Server Password"), QStringLiteral("Пароль сервера")},
        {QStringLiteral("BoxPasser"), QStringLiteral("Automatically to enter the password on request of a server"),
         QStringLiteral("Автоматически вводить пароль при запросе сервера")},
        {QStringLiteral("sLps1"), QStringLiteral("Password"), QStringLiteral("Пароль")},
        {QStringLiteral("sLps2"), QStringLiteral("Confirm password"), QStringLiteral("Повторить пароль")},
        {QStringLiteral("sBitBtn1"), QStringLiteral("Ok"), QStringLiteral("Применить")},
        {QStringLiteral("sBitBtn2"), QStringLiteral("Cancel"), QStringLiteral("Отмена")},
    };
    return table;
}

} // namespace zelmora
