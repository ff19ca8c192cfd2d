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

} // namespace zelmora
