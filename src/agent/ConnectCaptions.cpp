#include "agent/ConnectCaptions.h"

#include "agent/DeviceClasses.h"

namespace zelmora {

QList<CaptionEntry> formConnectCaptions()
{
    static const QList<CaptionEntry> table = [] {
        QList<CaptionEntry> t{
            {"sLabel1", "Computer name :", "Имя компьютера:"},
            {"sLabel2", "IP address :", "IP адрес :"},
            {"sLabel3", "MAC address :", "MAC адрес :"},
        };
        // Each class's radio button, from the one table of the classes.
        for (const DeviceClassInfo& c : kDeviceClasses)
            t.append({QString::fromLatin1(c.radioName), QString::fromUtf8(c.radioEnglish),
                      QString::fromUtf8(c.radioRussian)});
        t.append(QList<CaptionEntry>{
            {"spBRestart", "Restart", "Перезагрузить"},
            {"spBTurn", "Turn off", "Выключить ПК"},
            {"spBSynhr", "Synchronize", "Синхронизировать"},
            {"spBDisCon", "Disconnect", "Отключиться"},
            {"spBEnable", "Enable", "Включить"},
            {"spBDisable", "Disable", "Блокировать"},
        });
        return t;
    }();
    return table;
}

QList<CaptionEntry> formZastavCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormZastav", "Connect", "Connect"},
        {"sButton1", "Cancel", "Отменить"},
    };
    return table;
}

QList<CaptionEntry> formPasCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormPas", "Password", "Password"},
        {"sLabel1", "The access password to a server", "Введите пароль доступа к серверу"},
        {"sButton1", "Ok", "Ok"},
        {"sButton2", "Cancel", "Отменить"},
    };
    return table;
}

QList<CaptionEntry> formWaitComCaptions()
{
    static const QList<CaptionEntry> table{
        {"sLabel1", "The command is fulfilled, please wait...", "Команда выполняется, ждите..."},
    };
    return table;
}

} // namespace zelmora
