#include "fleet/FleetCaptions.h"

#include "agent/DeviceClasses.h"

namespace zelmora {

QList<CaptionEntry> fleetColumnCaptions()
{
    static const QList<CaptionEntry> table = [] {
        QList<CaptionEntry> t{
            {"ListFleet#0", "Address or name", "Адрес или имя"},
            {"ListFleet#1", "Port", "Порт"},
            {"ListFleet#2", "Comment", "Комментарий"},
            {"ListFleet#3", "State", "Состояние"},
        };
        for (int i = 0; i < kDeviceClassCount; ++i)
            t.append({QStringLiteral("ListFleet#%1").arg(4 + i), QString::fromUtf8(kDeviceClasses[i].columnEnglish),
                      QString::fromUtf8(kDeviceClasses[i].columnRussian)});
        const int next = 4 + kDeviceClassCount;
        t.append({QStringLiteral("ListFleet#%1").arg(next), "Drift", "Отклонения"});
        t.append({QStringLiteral("ListFleet#%1").arg(next + 1), "Reported name", "Имя от сервера"});
        t.append({QStringLiteral("ListFleet#%1").arg(next + 2), "MAC address", "MAC адрес"});
        t.append({QStringLiteral("ListFleet#%1").arg(next + 3), "Checked at (UTC)", "Проверено (UTC)"});
        return t;
    }();
    return table;
}

QList<CaptionEntry> formFleetCaptions()
{
    static const QList<CaptionEntry> table = [] {
        QList<CaptionEntry> t{
            {"FormFleet", "Fleet status", "Состояние компьютеров"},
            {"sLabelFilter", "Filter:", "Фильтр:"},
            {"chkProblems", "Only problems", "Только проблемы"},
            {"chkDrifted", "Only drifted", "Только с отклонениями"},
            {"btnRefresh", "Refresh all", "Обновить все"},
            {"btnRefreshSelected", "Refresh selected", "Обновить выбранные"},
            {"btnStop", "Stop", "Остановить"},
            {"sLabelAuto", "Auto-refresh, s (0 = off):", "Автообновление, с (0 = выкл.):"},
            {"btnWanted", "Wanted state...", "Требуемое состояние..."},
            {"btnApply", "Apply to drifted", "Применить к отклонившимся"},
            {"btnExport", "Export CSV...", "Экспорт в CSV..."},
            {"btnClose", "Close", "Закрыть"},
        };
        t.append(fleetColumnCaptions());
        return t;
    }();
    return table;
}

QString fleetText(FleetText text, bool russian)
{
    struct Text {
        const char* english;
        const char* russian;
    };
    static constexpr Text kTexts[] = {
        {"Computers: %1", "Компьютеров: %1"},
        {"%1 enabled, %2 blocked, %3 drifted", "%1 включено, %2 заблокировано, %3 с отклонением"},
        {"Checked %1 of %2", "Проверено %1 из %2"},
        {"Wanted state: none", "Требуемое состояние: нет"},
        {"Wanted state: %1", "Требуемое состояние: %1"},
        {"No computer differs from the wanted state.", "Ни один компьютер не отличается от требуемого состояния."},
        {"Checking...", "Проверка..."},
    };
    const Text& t = kTexts[static_cast<int>(text)];
    return QString::fromUtf8(russian ? t.russian : t.english);
}

} // namespace zelmora
