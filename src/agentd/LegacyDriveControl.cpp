#include "agentd/LegacyDriveControl.h"

#include <libudev.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zelmora::agentd {

namespace {

const char* driverOf(LegacyDriveControl::Kind kind)
{
    return kind == LegacyDriveControl::Kind::Optical ? "sr" : "floppy";
}
const char* busOf(LegacyDriveControl::Kind kind)
{
    return kind == LegacyDriveControl::Kind::Optical ? "scsi" : "platform";
}

} // namespace

LegacyDriveControl::LegacyDriveControl(LinuxDevices& devices, Kind kind) : m_devices(devices), m_kind(kind) {}

QList<LegacyDriveControl::Drive> LegacyDriveControl::drives()
{
    QList<Drive> out;
    udev* u = m_devices.handle();
    if (!u)
        return out;
    const bool optical = m_kind == Kind::Optical;
    for (const QByteArray& path : enumerateSyspaths(u, busOf(m_kind), optical ? "scsi_device" : nullptr)) {
        udev_device* dev = udev_device_new_from_syspath(u, path.constData());
        if (!dev)
            continue;
        const char* name = udev_device_get_sysname(dev);
        bool match = name != nullptr;
        if (optical)
            match = match && LinuxDevices::readAttribute(path, "type") == "5" &&
                    !udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
        else
            match = match && std::strncmp(name, "floppy.", 7) == 0;
        if (match) {
            const char* driver = udev_device_get_driver(dev);
            Drive d{path, QByteArray(name), driver && std::strcmp(driver, driverOf(m_kind)) == 0, {}};
            if (optical) {
                for (const QByteArray& g : enumerateSyspaths(u, "scsi_generic", nullptr, dev)) {
                    udev_device* gd = udev_device_new_from_syspath(u, g.constData());
                    if (gd && udev_device_get_devnode(gd))
                        d.genericNodes << QByteArray(udev_device_get_devnode(gd));
                    if (gd)
                        udev_device_unref(gd);
                }
            }
            out << d;
        }
        udev_device_unref(dev);
    }
    return out;
}

bool LegacyDriveControl::blocked()
{
    if (!m_devices.armed())
        return false;
    for (const Drive& d : drives()) {
        if (d.bound)
            return false;
        for (const QByteArray& node : d.genericNodes) {
            struct stat st {};
            if (::stat(node.constData(), &st) == 0 && (st.st_mode & 077))
                return false;
        }
    }
    return true;
}

bool LegacyDriveControl::block(QString& error)
{
    bool ok = true;
    for (const Drive& d : drives()) {
        QString why;
        if (d.bound && !LinuxDevices::writeAttribute(d.syspath, "driver/unbind", d.sysname, why)) {
            ok = false;
            error = why;
        }
        for (const QByteArray& node : d.genericNodes) {
            if (::chmod(node.constData(), 0600) != 0) {
                ok = false;
                error =
                    QString::fromLocal8Bit(node) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            }
        }
    }
    return ok;
}

bool LegacyDriveControl::enable(QString& error)
{
    bool ok = true;
    const QByteArray bind = QByteArray("/sys/bus/") + busOf(m_kind) + "/drivers/" + driverOf(m_kind);
    for (const Drive& d : drives()) {
        QString why;
        if (!d.bound && !LinuxDevices::writeAttribute(bind, "bind", d.sysname, why)) {
            ok = false;
            error = why;
        }
        for (const QByteArray& node : d.genericNodes) {
            // The group (cdrom, disk) gets its access back, as udev gives it.
            if (::chmod(node.constData(), 0660) != 0) {
                ok = false;
                error =
                    QString::fromLocal8Bit(node) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            }
        }
    }
    return ok;
}

} // namespace zelmora::agentd
