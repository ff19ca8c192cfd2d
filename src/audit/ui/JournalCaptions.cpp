#include "audit/ui/JournalCaptions.h"

namespace zelmora {

QList<CaptionEntry> journalCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormJournal", "Journal", "Журнал"},
        {"lblComputer", "Computer (address or name):", "Компьютер (адрес или имя):"},
        {"lblUser", "User:", "Пользователь:"},
        {"chkSince", "From", "С"},
        {"chkUntil", "To", "По"},
        {"btnShow", "Show", "Показать"},
        {"btnClose", "Close", "Закрыть"},
        {"JournalTable#0", "Time", "Время"},
        {"JournalTable#1", "User", "Пользователь"},
        {"JournalTable#2", "Host", "Хост"},
        {"JournalTable#3", "Program", "Программа"},
        {"JournalTable#4", "Action", "Действие"},
        {"JournalTable#5", "Address", "Адрес"},
        {"JournalTable#6", "Name", "Имя"},
        {"JournalTable#7", "Port", "Порт"},
        {"JournalTable#8", "Device or fields", "Устройство или поля"},
        {"JournalTable#9", "Direction or count", "Направление или число"},
        {"JournalTable#10", "Outcome", "Результат"},
        {"JournalTable#11", "Run", "Запуск"},
    };
    return table;
}

QString journalCountText(int count, bool russian)
{
    return russian ? QStringLiteral("Записей: %1").arg(count) : QStringLiteral("%1 entries").arg(count);
}

} // namespace zelmora
