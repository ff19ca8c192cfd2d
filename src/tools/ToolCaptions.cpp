#include "tools/ToolCaptions.h"

#include <array>

namespace zelmora {

namespace {

constexpr std::array<ToolCaptionPair, 5> pingTable{{
    {"FormPing", "PING", "PING"},
    {"sLabel1", "Host (IP or Domain name)", "Хост (IP или имя домена)"},
    {"sLabel2", "Pings", "К-во пингов"},
    {"btnPing", "Ping", "Пинговать"},
    {"sButton1", "Close", "Закрыть"},
}};

constexpr std::array<ToolCaptionPair, 6> tracertTable{{
    {"FormTracert", "Tracert", "Tracert"},
    {"Label1", "Host:", "Хост"},
    {"Label2", "Tracert log:", "Трассировка"},
    {"Label3", "Hops:", "К-во прыжков"},
    {"btnStart", "Start", "Старт"},
    {"sButton1", "Close", "Закрыть"},
}};

} // namespace

std::span<const ToolCaptionPair> pingCaptionTable() { return pingTable; }
std::span<const ToolCaptionPair> tracertCaptionTable() { return tracertTable; }

QString toolWaitText(bool russian) { return russian ? QStringLiteral("Ждите !") : QStringLiteral("Please wait !"); }

QString toolCloseText(bool russian) { return russian ? QStringLiteral("Закрыть") : QStringLiteral("Close"); }

} // namespace zelmora
