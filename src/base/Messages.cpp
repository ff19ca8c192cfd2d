#include "base/Messages.h"

#include <atomic>

namespace zelmora {
namespace {

const std::array<MessagePair, MsgCount> kPairs = {{
    {Msg::DataFileMissing, "MsgDataFileMissing", "The file with the data is not found", "Файл с данными не найден"},
    {Msg::Reinstall, "MsgReinstall", "Reinstall the program", "Переустановите программу"},
    {Msg::NoRecords, "MsgNoRecords", "There are no records", "Нет записей"},
    {Msg::NotSelected, "MsgNotSelected", "The computer is not selected from the list", "Не выбран компьютер в списке"},
    {Msg::BadIp, "MsgBadIp", "Not correct IP", "Не корректный IP"},
    {Msg::NoName, "MsgNoName", "The computer name is not set", "Не задано имя компьютера"},
    {Msg::PasswordMismatch, "MsgPasswordMismatch", "Access passwords to a server do not coincide",
     "Пароли доступа к серверу не совпадают"},
    {Msg::ConfirmDelete, "MsgConfirmDelete", "You really wish to delete record?",
     "Вы действительно хотите удалить запись ?"},
    {Msg::ComputerUnavailable, "MsgComputerUnavailable", "The computer is unavailable", "Компьютер недоступен"},
    {Msg::ServerUnavailable, "MsgServerUnavailable", "The server is unavailable", "Сервер недоступен"},
    {Msg::WrongPassword, "MsgWrongPassword", "The access password to a server is not true",
     "Пароль доступа к серверу не верен"},
    {Msg::ListEmpty, "MsgListEmpty", "In the list there are no computers", "В списке нет компьютеров"},
    {Msg::NoneSelected, "MsgNoneSelected", "There are no selected computers", "Нет выбранных компьютеров"},
    {Msg::FileExists, "MsgFileExists", "The file exists", "Файл существует"},
    {Msg::MacroLimit, "MsgMacroLimit", "Maximum 10 macro command.", "Допустимо добавить не более 10 макрокоманд"},
    {Msg::ConnectionClosed, "MsgConnectionClosed", "Goodbuy ! Connection Closed", "Соединение закрыто !"},
}};

const std::array<ExtraMessagePair, ExtraMsgCount> kExtraPairs = {{
    {ExtraMsg::NotRegular, "%1 is not an ordinary file (it is %2). It was not used, and nothing was written.",
     "%1 не является обычным файлом (это %2). Файл не использован, ничего не записано."},
    {ExtraMsg::KindFolder, "a folder", "папка"},
    {ExtraMsg::KindPipe, "a named pipe", "именованный канал"},
    {ExtraMsg::KindDevice, "a device", "устройство"},
    {ExtraMsg::KindSocket, "a socket", "сокет"},
    {ExtraMsg::KindOther, "of an unknown kind", "файл неизвестного типа"},
    {ExtraMsg::KindLink, "a symbolic link", "символическая ссылка"},
    {ExtraMsg::KindHardLinked, "a file with other names (hard links)", "файл с другими именами (жёсткими ссылками)"},
    {ExtraMsg::LinkRefused,
     "%1 is a symbolic link that belongs neither to you nor to the owner of its folder. It was not followed, and "
     "nothing was written.",
     "%1 - символическая ссылка, которая не принадлежит ни вам, ни владельцу папки. Ссылка не использована, ничего не "
     "записано."},
    {ExtraMsg::TooLarge,
     "%1 is larger than %2 bytes, more than any computer list or selection can hold. It was not read, and nothing was "
     "written.",
     "%1 больше %2 байт - больше, чем может занимать любой список компьютеров или выборка. Файл не прочитан, ничего не "
     "записано."},
    {ExtraMsg::ListFull, "The computer list already holds %1 computers, the most it can hold. Nothing was written.",
     "В списке компьютеров уже %1 записей - это наибольшее допустимое число. Ничего не записано."},
    {ExtraMsg::FolderBusy,
     "The folder %1 has been locked by another console for %2 seconds. Nothing was written; try again later.",
     "Папка %1 занята другой консолью уже %2 с. Ничего не записано; повторите позже."},
    {ExtraMsg::ListChanged,
     "Another console has changed the computer list. The list has been loaded again and nothing was changed: check "
     "the computer and try again.",
     "Список компьютеров изменён на другой консоли. Список загружен заново, ничего не изменено: проверьте компьютер и "
     "повторите."},
    {ExtraMsg::MacroNameRefused,
     "The macro name must be a plain file name: no \"/\" or \"\\\", not \".\" or \"..\", not too long for a file name",
     "Имя макроса должно быть простым именем файла: без знаков \"/\" и \"\\\", не \".\" и не \"..\", не слишком "
     "длинным"},
    {ExtraMsg::RunInProgress, "A package work is still running. Wait until it finishes",
     "Пакетная работа ещё выполняется. Дождитесь её окончания"},
    {ExtraMsg::ErrorOpenFile, "Error open file", "Error open file"},
    {ExtraMsg::NoFailedRows, "None of the computers that failed in the last run is in the list",
     "Ни одного компьютера, завершившегося с ошибкой в последней работе, нет в списке"},
    {ExtraMsg::ProgressOf, "%1 of %2", "%1 из %2"},
    {ExtraMsg::RunStopping, "Stopping: no further computer is started, those under way finish",
     "Остановка: новые компьютеры не начинаются, начатые завершаются"},
    {ExtraMsg::SummaryOk, "Without errors: %1", "Без ошибок: %1"},
    {ExtraMsg::SummaryFailed, "With errors: %1", "С ошибками: %1"},
    {ExtraMsg::SummaryNotStarted, "Not started: %1", "Не начаты: %1"},
    {ExtraMsg::PasswordTooLong, "The password is too long: at most 42 characters are allowed",
     "Пароль слишком длинный: допустимо не более 42 символов"},
    {ExtraMsg::PasswordUnstorable, "The password contains characters that cannot be stored",
     "Пароль содержит символы, которые нельзя сохранить"},
    {ExtraMsg::AuditNotWritten,
     "The command was carried out, but the audit journal could not be written: %1. The entry is kept (%2 waiting) "
     "and will be written with its original time at the next chance.",
     "Команда выполнена, но записать журнал аудита не удалось: %1. Запись сохранена (ожидают: %2) и будет записана "
     "с исходным временем при первой возможности."},
    {ExtraMsg::AuditNoAnswer, "no reply: the wait was ended by the user",
     "нет ответа: ожидание прервано пользователем"},
    {ExtraMsg::NotSetUp,
     "The console is not set up for this account yet. Run \"zelmora-setup\" in a terminal, then start the console "
     "again.",
     "Консоль ещё не настроена для этой учётной записи. Выполните \"zelmora-setup\" в терминале и запустите консоль "
     "снова."},
    {ExtraMsg::JoinGroup,
     "Your account may not use the data folder %1. Ask an administrator to add you to the group \"zelmora\" "
     "(\"sudo adduser %2 zelmora\"), then log out and log in again.",
     "Вашей учётной записи не разрешено работать с папкой данных %1. Попросите администратора добавить вас в группу "
     "\"zelmora\" (\"sudo adduser %2 zelmora\"), затем выйдите из системы и войдите снова."},
    {ExtraMsg::NotSaved, "Nothing was saved: the list shows what the file holds.",
     "Ничего не сохранено: список показывает то, что записано в файле."},
    {ExtraMsg::HelpFileMissing,
     "The help file %1 is not there. Run \"zelmora-setup\", which puts the help files into the data folder.",
     "Файл справки %1 не найден. Выполните \"zelmora-setup\": он помещает файлы справки в папку данных."},
    {ExtraMsg::HelpViewerMissing,
     "The help cannot be opened: %1 is not installed. Ask an administrator to install it (\"sudo apt install %1\").",
     "Справку нельзя открыть: не установлено %1. Попросите администратора установить (\"sudo apt install %1\")."},
    {ExtraMsg::HelpNotOpened, "The desktop could not open the help file %1.",
     "Рабочему столу не удалось открыть файл справки %1."},
    {ExtraMsg::BadPort, "The port must be digits only, at most %1 of them",
     "Порт должен состоять только из цифр, не более %1"},
    {ExtraMsg::CsvNotUtf8, "The line is not UTF-8 text", "Строка не является текстом UTF-8"},
    {ExtraMsg::CsvUnclosedQuote, "A quoted field is not closed before the end of the file",
     "Поле в кавычках не закрыто до конца файла"},
    {ExtraMsg::CsvStrayQuote, "A quote inside a field that does not begin with one, or text after a closing quote",
     "Кавычка внутри поля, которое не начинается с кавычки, или текст после закрывающей кавычки"},
    {ExtraMsg::CsvTooManyFields, "More fields than the %1 columns", "Полей больше, чем столбцов (%1)"},
    {ExtraMsg::CsvAddressAndName, "Both an IP address and a computer name: give one of them",
     "Указаны и IP-адрес, и имя компьютера: нужно что-то одно"},
    {ExtraMsg::ImportDuplicateList, "Already in the list (row %1)", "Уже есть в списке (строка %1)"},
    {ExtraMsg::ImportDuplicateLine, "The same computer as line %1", "Тот же компьютер, что в строке %1"},
    {ExtraMsg::ImportVerdictAdd, "Add", "Добавить"},
    {ExtraMsg::ImportVerdictSkip, "Duplicate: skip", "Повтор: пропустить"},
    {ExtraMsg::ImportVerdictUpdate, "Duplicate: update", "Повтор: обновить"},
    {ExtraMsg::ImportVerdictError, "Error", "Ошибка"},
    {ExtraMsg::ImportSummary, "Added: %1, updated: %2, duplicates skipped: %3, rows with errors: %4",
     "Добавлено: %1, обновлено: %2, пропущено повторов: %3, строк с ошибками: %4"},
    {ExtraMsg::ImportNothing, "The file holds no computers", "В файле нет компьютеров"},
    {ExtraMsg::ImportBadRows, "%1 rows have errors: nothing was imported",
     "Строк с ошибками: %1; ничего не импортировано"},
    {ExtraMsg::CsvFilter, "CSV files (*.csv);;All files (*)", "Файлы CSV (*.csv);;Все файлы (*)"},
    {ExtraMsg::ScanBadRange,
     "Give a range of IPv4 addresses: a network such as 10.1.2.0/24, or the first and last address such as "
     "10.1.2.10-10.1.2.60",
     "Укажите диапазон IPv4-адресов: сеть, например 10.1.2.0/24, или первый и последний адрес, например "
     "10.1.2.10-10.1.2.60"},
    {ExtraMsg::ScanTooLarge, "The range holds more than %1 addresses", "В диапазоне больше %1 адресов"},
    {ExtraMsg::ScanLoopback, "The range holds loopback addresses (127.x.x.x)",
     "Диапазон содержит адреса обратной петли (127.x.x.x)"},
    {ExtraMsg::ScanMulticast, "The range holds multicast addresses (224.0.0.0 to 239.255.255.255)",
     "Диапазон содержит групповые адреса (от 224.0.0.0 до 239.255.255.255)"},
    {ExtraMsg::ScanNoHost, "The range holds addresses no computer can have (0.x.x.x, 240.0.0.0 and above)",
     "Диапазон содержит адреса, которых не бывает у компьютеров (0.x.x.x, от 240.0.0.0)"},
    {ExtraMsg::ScanSummary, "Agents found: %1, refused: %2, no answer: %3, no greeting: %4",
     "Найдено агентов: %1, отказ: %2, нет ответа: %3, нет приветствия: %4"},
    {ExtraMsg::ScanNotTried, "Not tried after Stop: %1", "Не проверено после остановки: %1"},
    {ExtraMsg::ScanBadPort, "The port must be a number from 1 to 65535", "Порт должен быть числом от 1 до 65535"},
    {ExtraMsg::TlsKeyMismatch,
     "%1 showed a TLS key that is not the one pinned for it. Nothing was sent to it.\n"
     "Pinned key (SHA-256): %2\nKey shown (SHA-256): %3\n"
     "If the computer's key was changed on purpose, pin the new one with Trust computer.",
     "%1 предъявил ключ TLS, не совпадающий с закреплённым за ним. Ему ничего не отправлено.\n"
     "Закреплённый ключ (SHA-256): %2\nПредъявленный ключ (SHA-256): %3\n"
     "Если ключ компьютера заменён намеренно, закрепите новый через «Доверять компьютеру»."},
    {ExtraMsg::TlsNoTls,
     "%1 is reached over TLS only, but no TLS connection could be made (%2). Nothing was sent to it.",
     "%1 доступен только через TLS, но TLS-соединение установить не удалось (%2). Ему ничего не отправлено."},
    {ExtraMsg::TlsPinFileBad,
     "The file of pinned TLS keys cannot be used (%1). No computer is contacted until it is mended.",
     "Файл закреплённых ключей TLS нельзя использовать (%1). Ни с одним компьютером связь не устанавливается, "
     "пока он не исправлен."},
    {ExtraMsg::TlsTrustAsk,
     "%1 shows this TLS key (SHA-256 of its public key):\n\n%2\n\n"
     "Compare it with the fingerprint printed on that computer. Pin this key, so that %1 is always reached over "
     "TLS with this key only?",
     "%1 предъявляет этот ключ TLS (SHA-256 открытого ключа):\n\n%2\n\n"
     "Сравните его с отпечатком, выведенным на том компьютере. Закрепить этот ключ, чтобы связь с %1 всегда шла "
     "только через TLS с этим ключом?"},
    {ExtraMsg::TlsTrustReplace,
     "%1 is pinned to another TLS key:\n%2\n\nIt now shows:\n%3\n\nReplace the pinned key with the one shown?",
     "За %1 закреплён другой ключ TLS:\n%2\n\nСейчас он предъявляет:\n%3\n\nЗаменить закреплённый ключ "
     "предъявленным?"},
    {ExtraMsg::TlsTrusted, "%1 is now reached over TLS only, with the pinned key.",
     "Теперь связь с %1 идёт только через TLS, с закреплённым ключом."},
    {ExtraMsg::TlsNoComputer, "Select a computer in the list first.", "Сначала выберите компьютер в списке."},
    {ExtraMsg::WantsNothing, "This selection ticks no device class, so it wants nothing of the computers.",
     "В этой выборке не отмечен ни один класс устройств: от компьютеров ничего не требуется."},
}};

std::atomic<int> g_language{static_cast<int>(MessageLanguage::None)};

} // namespace

const std::array<MessagePair, MsgCount>& messagePairs() { return kPairs; }

void MessageTable::fill(MessageLanguage language) { g_language.store(static_cast<int>(language)); }

MessageLanguage MessageTable::language() { return static_cast<MessageLanguage>(g_language.load()); }

QString MessageTable::text(Msg id)
{
    const int index = static_cast<int>(id);
    if (index < 0 || index >= MsgCount)
        return {};
    switch (language()) {
    case MessageLanguage::English:
        return QString::fromUtf8(kPairs[index].english);
    case MessageLanguage::Russian:
        return QString::fromUtf8(kPairs[index].russian);
    case MessageLanguage::None:
        break;
    }
    return {};
}

const std::array<ExtraMessagePair, ExtraMsgCount>& extraMessagePairs() { return kExtraPairs; }

QString extraMessage(ExtraMsg id, bool russian)
{
    const int index = static_cast<int>(id);
    if (index < 0 || index >= ExtraMsgCount)
        return {};
    return QString::fromUtf8(russian ? kExtraPairs[index].russian : kExtraPairs[index].english);
}

QString extraMessage(ExtraMsg id) { return extraMessage(id, MessageTable::language() == MessageLanguage::Russian); }

} // namespace zelmora
