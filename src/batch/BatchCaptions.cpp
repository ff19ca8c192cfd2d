#include "batch/BatchCaptions.h"

#include "agent/DeviceClasses.h"

namespace zelmora {

QList<CaptionEntry> formPackCaptions()
{
    static const QList<CaptionEntry> table = [] {
        QList<CaptionEntry> t{
            {"FormPack", "Package work", "Package work"},
            {"sGroupBox1", "Select computer", "Выбор компьютера"},
            {"ListPack#0", "IP", "IP"},
            {"ListPack#1", "Name", "Имя компьютера"},
            {"ListPack#2", "Port", "Порт"},
            {"ListPack#3", "Password", "Пароль"},
            {"sBitBtn1", "Save file", "Сохранить файл"},
            {"sBitBtn2", "Open file", "Открыть файл"},
            {"sBitBtn3", "Creat macro command", "Создать макрос"},
        };
        // Each class's option box, from the one table of the classes.
        for (const DeviceClassInfo& c : kDeviceClasses)
            t.append({QString::fromLatin1(c.checkBoxName), QString::fromUtf8(c.checkEnglish),
                      QString::fromUtf8(c.checkRussian)});
        t.append(QList<CaptionEntry>{
            {"sCheckBox5", "Computer", "Компьютер"},
            {"sCheckBox6", "Synchronize time", "Синхронизировать время"},
            {"sRadioButton1", "Enable", "Включить"},
            {"sRadioButton2", "Disable", "Блокировать"},
            {"sRadioButton3", "Enable", "Включить"},
            {"sRadioButton4", "Disable", "Блокировать"},
            {"sRadioButton5", "Enable", "Включить"},
            {"sRadioButton6", "Disable", "Блокировать"},
            {"sRadioButton7", "Enable", "Включить"},
            {"sRadioButton8", "Disable", "Блокировать"},
            {"sRadioButton9", "Restart", "Перезагрузить"},
            {"sRadioButton10", "Turn off", "Выключить"},
            {"sBitBtn4", "Start", "Выполнить"},
            {"sBitBtn5", "Close", "Закрыть"},
            {"sLabel1", "At once:", "Одновременно:"},
            {"sBitBtn6", "Tick failed ones", "Отметить неудачные"},
            {"actTickFailed", "Tick failed ones", "Отметить неудачные"},
        });
        return t;
    }();
    return table;
}

QList<CaptionEntry> formPackComCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormPackCom", "Package work", "Package work"},
        {"sButton1", "Close", "Закрыть"},
        {"sLabel1", "Computers done:", "Обработано компьютеров:"},
        {"sLabel3", "Elapsed time:", "Прошло времени:"},
        {"sButton2", "Stop", "Остановить"},
        {"sLabel5", "Result:", "Итог:"},
        {"sButton3", "Save log", "Сохранить журнал"},
    };
    return table;
}

QList<CaptionEntry> formMacroCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormMacro", "Macro command", "Macro command"},
        {"sLabel1", "Name - Macro comand", "Название макроса"},
        {"sButton1", "Ok", "Ok"},
        {"sButton2", "Cancel", "Отмена"},
    };
    return table;
}

} // namespace zelmora
