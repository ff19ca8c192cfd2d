#include "agent/ConnectCaptions.h"

#include <array>

namespace zelmora {
namespace {

constexpr std::array<CaptionPair, 12> kFormConnect{{
    {"sLabel1", "Computer name :", "Имя компьютера:"},
    {"sLabel2", "IP address :", "IP адрес :"},
    {"sLabel3", "MAC address :", "MAC адрес :"},
    {"RadioFlash", "Flash Drive (Full)", "Флеш(полностью)"},
    {"RadioFDD", "FDD", "Дисковод"},
    {"RadioFRead", "Flash Drive (Read only)", "Флеш (Только чтение)"},
    {"spBRestart", "Restart", "Перезагрузить"},
    {"spBTurn", "Turn off", "Выключить ПК"},
    {"spBSynhr", "Synchronize", "Синхронизировать"},
    {"spBDisCon", "Disconnect", "Отключиться"},
    {"spBEnable", "Enable", "Включить"},
    {"spBDisable", "Disable", "Блокировать"},
}};

constexpr std::array<CaptionPair, 1> kFormZastav{{
    {"sButton1", "Cancel", "Отменить"},
}};

constexpr std::array<CaptionPair, 2> kFormPas{{
    {"sLabel1", "The access password to a server", "Введите пароль доступа к серверу"},
    {"sButton2", "Cancel", "Отменить"},
}};

constexpr std::array<CaptionPair, 1> kFormWaitCom{{
    {"sLabel1", "The command is fulfilled, please wait...", "Команда выполняется, ждите..."},
}};

} // namespace

QString captionText(const CaptionPair& pair, bool russian)
{
    return QString::fromUtf8(russian ? pair.russian : pair.english);
}

std::span<const CaptionPair> formConnectCaptions() { return kFormConnect; }
std::span<const CaptionPair> formZastavCaptions() { return kFormZastav; }
std::span<const CaptionPair> formPasCaptions() { return kFormPas; }
std::span<const CaptionPair> formWaitComCaptions() { return kFormWaitCom; }

} // namespace zelmora
