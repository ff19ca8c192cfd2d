#pragma once
// The six states a status sweep can find a computer in, described once: the
// word that files and scripts use, the text the window shows in both
// languages, its picture and whether it counts as a problem.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace zelmora {

enum class FleetState { Unavailable, NoAgent, PasswordNeeded, PasswordRefused, NoStatus, Ok };

inline constexpr int kFleetStateCount = 6;

struct FleetStateInfo {
    FleetState id;
    const char* key;     // "unavailable", ... (CSV, JSON, the command's text)
    const char* english; // the window's text
    const char* russian;
    const char* icon; // the picture's name among the fleet icons
    bool problem;     // "only problems" shows it
};

inline constexpr std::array<FleetStateInfo, kFleetStateCount> kFleetStates{{
    {FleetState::Unavailable, "unavailable", "Unavailable", "Недоступен", "state_unavailable", true},
    {FleetState::NoAgent, "no-agent", "No agent", "Нет сервера", "state_no_agent", true},
    {FleetState::PasswordNeeded, "password-needed", "Password needed", "Нужен пароль", "state_password", true},
    {FleetState::PasswordRefused, "password-refused", "Password refused", "Пароль не принят", "state_password", true},
    {FleetState::NoStatus, "no-status", "No status", "Нет состояния", "state_no_status", true},
    {FleetState::Ok, "ok", "OK", "В порядке", "state_ok", false},
}};

constexpr int fleetStateIndex(FleetState s) { return static_cast<int>(s); }
constexpr const FleetStateInfo& fleetState(FleetState s) { return kFleetStates[fleetStateIndex(s)]; }

QString fleetStateKey(FleetState s);
QString fleetStateText(FleetState s, bool russian);
std::optional<FleetState> fleetStateOfKey(QStringView key);

} // namespace zelmora
