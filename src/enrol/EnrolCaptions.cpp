#include "enrol/EnrolCaptions.h"

namespace zelmora {

QList<CaptionEntry> formImportCaptions()
{
    static const QList<CaptionEntry> table{
        {QString::fromLatin1(kFormImportObjectName), QStringLiteral("Import computers"),
         QStringLiteral("Импорт компьютеров")},
        {QStringLiteral("GroupRows"), QStringLiteral("Rows of the file"), QStringLiteral("Строки файла")},
        {QStringLiteral("ListRows#0"), QStringLiteral("Line"), QStringLiteral("Строка")},
        {QStringLiteral("ListRows#1"), QStringLiteral("Verdict"), QStringLiteral("Решение")},
        {QStringLiteral("ListRows#2"), QStringLiteral("IP address or name"), QStringLiteral("IP адрес или имя")},
        {QStringLiteral("ListRows#3"), QStringLiteral("Port"), QStringLiteral("Порт")},
        {QStringLiteral("ListRows#4"), QStringLiteral("Comment"), QStringLiteral("Комментарий")},
        {QStringLiteral("ListRows#5"), QStringLiteral("Password"), QStringLiteral("Пароль")},
        {QStringLiteral("ListRows#6"), QStringLiteral("Reason"), QStringLiteral("Причина")},
        {QStringLiteral("BoxUpdate"), QStringLiteral("Update the computers of the list that rows repeat"),
         QStringLiteral("Обновлять компьютеры списка, которые повторяются в файле")},
        {QStringLiteral("ButtonImport"), QStringLiteral("Import"), QStringLiteral("Импортировать")},
        {QStringLiteral("ButtonCancel"), QStringLiteral("Cancel"), QStringLiteral("Отмена")},
    };
    return table;
}

QList<CaptionEntry> formScanCaptions()
{
    static const QList<CaptionEntry> table{
        {QString::fromLatin1(kFormScanObjectName), QStringLiteral("Find computers"),
         QStringLiteral("Поиск компьютеров")},
        {QStringLiteral("LabelRange"), QStringLiteral("Addresses"), QStringLiteral("Адреса")},
        {QStringLiteral("LabelPort"), QStringLiteral("Port"), QStringLiteral("Порт")},
        {QStringLiteral("ButtonStart"), QStringLiteral("Start"), QStringLiteral("Начать")},
        {QStringLiteral("ButtonStop"), QStringLiteral("Stop"), QStringLiteral("Остановить")},
        {QStringLiteral("GroupFound"), QStringLiteral("Computers with an agent"),
         QStringLiteral("Компьютеры с агентом")},
        {QStringLiteral("ListFound#0"), QStringLiteral("IP address"), QStringLiteral("IP адрес")},
        {QStringLiteral("ListFound#1"), QStringLiteral("Port"), QStringLiteral("Порт")},
        {QStringLiteral("ListFound#2"), QStringLiteral("Computer name"), QStringLiteral("Имя компьютера")},
        {QStringLiteral("ListFound#3"), QStringLiteral("Password"), QStringLiteral("Пароль")},
        {QStringLiteral("ButtonImport"), QStringLiteral("Import"), QStringLiteral("Импортировать")},
        {QStringLiteral("ButtonClose"), QStringLiteral("Close"), QStringLiteral("Закрыть")},
    };
    return table;
}

} // namespace zelmora
