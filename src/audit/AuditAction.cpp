#include "audit/AuditAction.h"

#include <array>

namespace zelmora {
namespace {

constexpr std::array<AuditActionInfo, 8> kActions{{
    {AuditAction::Device, "device", "Device", "Устройство"},
    {AuditAction::Restart, "restart", "Restart", "Перезагрузка"},
    {AuditAction::TurnOff, "turn-off", "Turn off", "Выключение"},
    {AuditAction::Clock, "clock", "Clock", "Время"},
    {AuditAction::ListAdd, "list-add", "Added to the list", "Добавлен в список"},
    {AuditAction::ListEdit, "list-edit", "Changed in the list", "Изменён в списке"},
    {AuditAction::ListDelete, "list-delete", "Deleted from the list", "Удалён из списка"},
    {AuditAction::ListImport, "list-import", "Imported into the list", "Импортирован в список"},
}};

} // namespace

const AuditActionInfo& auditActionInfo(AuditAction action)
{
    for (const AuditActionInfo& info : kActions) {
        if (info.action == action)
            return info;
    }
    return kActions.front();
}

QString auditActionName(AuditAction action) { return QString::fromLatin1(auditActionInfo(action).name); }

std::optional<AuditAction> auditActionFromName(const QString& name)
{
    for (const AuditActionInfo& info : kActions) {
        if (name == QLatin1String(info.name))
            return info.action;
    }
    return std::nullopt;
}

QString auditActionCaption(AuditAction action, bool russian)
{
    const AuditActionInfo& info = auditActionInfo(action);
    return QString::fromUtf8(russian ? info.russian : info.english);
}

} // namespace zelmora
