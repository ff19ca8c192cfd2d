#include "app/MainWindowCaptions.h"

namespace zelmora {

QList<CaptionEntry> vantorCaptions()
{
    static const QList<CaptionEntry> table{
        {QStringLiteral("BoxComp"), QStringLiteral("Computer"), QStringLiteral("Компьютер")},
        {QStringLiteral("sListView1#0"), QStringLiteral("IP address"), QStringLiteral("IP адрес")},
        {QStringLiteral("sListView1#1"), QStringLiteral("Computer name"), QStringLiteral("Имя компьютера")},
        {QStringLiteral("sListView1#2"), QStringLiteral("Port"), QStringLiteral("Порт")},
        {QStringLiteral("sListView1#3"), QStringLiteral("Comment"), QStringLiteral("Комментарий")},
        {QStringLiteral("sbAdd"), QStringLiteral("Add computer"), QStringLiteral("Добавить компьютер")},
        {QStringLiteral("sbEdit"), QStringLiteral("Edit"), QStringLiteral("Редактировать")},
        {QStringLiteral("sbDel"), QStringLiteral("Delete computer"), QStringLiteral("Удалить компьютер")},
        {QStringLiteral("sBPack"), QStringLiteral("Package work"), QStringLiteral("Пакетная работа")},
        {QStringLiteral("sbCon"), QStringLiteral("Connect"), QStringLiteral("Соединиться")},
        {QStringLiteral("sButton1"), QStringLiteral("Close"), QStringLiteral("Закрыть")},
        {QStringLiteral("ools1"), QStringLiteral("Tools"), QStringLiteral("Инструменты")},
        {QStringLiteral("Ping1"), QStringLiteral("Ping"), QStringLiteral("Пинг")},
        {QStringLiteral("racert1"), QStringLiteral("Tracert"), QStringLiteral("Трассировка")},
        {QStringLiteral("Import1"), QStringLiteral("Import computers..."), QStringLiteral("Импорт компьютеров...")},
        {QStringLiteral("Export1"), QStringLiteral("Export computers..."), QStringLiteral("Экспорт компьютеров...")},
        {QStringLiteral("Find1"), QStringLiteral("Find computers..."), QStringLiteral("Поиск компьютеров...")},
        {QStringLiteral("TrustComputer1"), QStringLiteral("Trust computer..."),
         QStringLiteral("Доверять компьютеру...")},
        {QStringLiteral("Journal1"), QStringLiteral("Journal"), QStringLiteral("Журнал")},
        {QStringLiteral("Fleet1"), QStringLiteral("Fleet status"), QStringLiteral("Состояние компьютеров")},
        {QStringLiteral("Language1"), QStringLiteral("Language"), QStringLiteral("Язык")},
        {QStringLiteral("English1"), QStringLiteral("English"), QStringLiteral("Английский")},
        {QStringLiteral("Russian1"), QStringLiteral("Russian"), QStringLiteral("Русский")},
        {QStringLiteral("Macrocommand1"), QStringLiteral("Macro command"), QStringLiteral("Макросы")},
        {QStringLiteral("About1"), QStringLiteral("About"), QStringLiteral("О программе")},
        {QStringLiteral("Help1"), QStringLiteral("Help"), QStringLiteral("Справка")},
        {QStringLiteral("Homepage1"), QStringLiteral("Home page"), QStringLiteral("Домашняя страница")},
        {QStringLiteral("About2"), QStringLiteral("About"), QStringLiteral("О программе")},
    };
    return table;
}

} // namespace zelmora
