#include "agentd/LinuxDevices.h"

#include <libudev.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelmora::agentd {

namespace {

struct DeviceRef {
    udev_device* d;
    ~DeviceRef()
    {
        if (d)
            udev_device_unref(d);
    }
};

} // namespace

QList<QByteArray> enumerateSyspaths(udev* u, const char* subsystem, const char* devtype, udev_device* parent)
{
    QList<QByteArray> out;
    udev_enumerate* e = udev_enumerate_new(u);
    if (!e)
        return out;
    udev_enumerate_add_match_subsystem(e, subsystem);
    if (parent)
        udev_enumerate_add_match_parent(e, parent);
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e); entry; entry = udev_list_entry_get_next(entry)) {
        const char* path = udev_list_entry_get_name(entry);
        if (devtype) {
            DeviceRef dev{udev_device_new_from_syspath(u, path)};
            const char* type = dev.d ? udev_device_get_devtype(dev.d) : nullptr;
            if (!type || std::strcmp(type, devtype) != 0)
                continue;
        }
        out << QByteArray(path);
    }
    udev_enumerate_unref(e);
    return out;
}

LinuxDevices::LinuxDevices() : m_udev(udev_new()) {}

LinuxDevices::~LinuxDevices()
{
    if (m_udev)
        udev_unref(m_udev);
}

StorageKind LinuxDevices::classify(udev_device* interface)
{
    const char* subclass = udev_device_get_sysattr_value(interface, "bInterfaceSubClass");
    if (subclass && std::strcmp(subclass, "04") == 0)
        return StorageKind::Floppy;
    const QList<QByteArray> scsi = enumerateSyspaths(m_udev, "scsi", "scsi_device", interface);
    for (const QByteArray& path : scsi) {
        if (readAttribute(path, "type").trimmed() == "5")
            return StorageKind::Optical;
    }
    for (const QByteArray& path : enumerateSyspaths(m_udev, "block", nullptr, interface)) {
        if (path.mid(path.lastIndexOf('/') + 1).startsWith("sr"))
            return StorageKind::Optical;
    }
    return scsi.isEmpty() ? StorageKind::Unknown : StorageKind::Flash;
}

QList<LinuxDevices::StorageInterface> LinuxDevices::storageInterfaces()
{
    QList<StorageInterface> out;
    if (!m_udev)
        return out;
    for (const QByteArray& path : enumerateSyspaths(m_udev, "usb", "usb_interface")) {
        DeviceRef dev{udev_device_new_from_syspath(m_udev, path.constData())};
        if (!dev.d)
            continue;
        const char* cls = udev_device_get_sysattr_value(dev.d, "bInterfaceClass");
        if (!cls || std::strcmp(cls, "08") != 0)
            continue;
        StorageInterface s;
        s.syspath = path;
        s.authorized = readAttribute(path, "authorized").trimmed() != "0";
        s.kind = classify(dev.d);
        std::lock_guard lock(m_mutex);
        if (s.kind == StorageKind::Unknown)
            s.kind = m_kinds.value(path, StorageKind::Unknown);
        else
            m_kinds.insert(path, s.kind);
        out << s;
    }
    return out;
}

bool LinuxDevices::writeAttribute(const QByteArray& syspath, const char* attribute, const QByteArray& value,
                                  QString& error)
{
    const QByteArray path = syspath + '/' + attribute;
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const ssize_t n = ::write(fd, value.constData(), size_t(value.size()));
    const int saved = errno;
    ::close(fd);
    if (n != value.size()) {
        error = QString::fromLocal8Bit(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(saved));
        return false;
    }
    return true;
}

QByteArray LinuxDevices::readAttribute(const QByteArray& syspath, const char* attribute)
{
    const QByteArray path = syspath + '/' + attribute;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    QByteArray value = n > 0 ? QByteArray(buf, n) : QByteArray();
    while (value.endsWith('\n'))
        value.chop(1);
    return value;
}

} // namespace zelmora::agentd
