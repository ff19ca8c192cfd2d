#include "tools/ToolCaptions.h"

namespace zelmora {

QList<CaptionEntry> pingCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormPing", "PING", "PING"},        {"sLabel1", "Host (IP or Domain name)", "Хост (IP или имя домена)"},
        {"sLabel2", "Pings", "К-во пингов"}, {"btnPing", "Ping", "Пинговать"},
        {"sButton1", "Close", "Закрыть"},
    };
    return table;
}

QList<CaptionEntry> tracertCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormTracert", "Tracert", "Tracert"},
        {"Label1", "Host:", "Хост"},
        {"Label2", "Tracert log:", "Трассировка"},
        {"Label3", "Hops:", "К-во прыжков"},
        {"btnStart", "Start", "Старт"},
        {"sButton1", "Close", "Закрыть"},
    };
    return table;
}

QString toolWaitText(bool russian) { return russian ? QStringLiteral("Ждите !") : QStringLiteral("Please wait !"); }

QString toolCloseText(bool russian) { return russian ? QStringLiteral("Закрыть") : QStringLiteral("Close"); }

} // namespace zelmora
