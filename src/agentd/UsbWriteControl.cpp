#include "agentd/UsbWriteControl.h"

#include <libudev.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelmora::agentd {

bool KernelBlockReadOnly::setReadOnly(const QByteArray&, const QByteArray& devnode, bool readOnly, QString& error)
{
    // O_NONBLOCK: a drive without a medium still opens.
    const int fd = ::open(devnode.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = QString::fromLocal8Bit(devnode) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int value = readOnly ? 1 : 0;
    const bool ok = ::ioctl(fd, BLKROSET, &value) == 0;
    if (!ok)
        error = QString::fromLocal8Bit(devnode) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

int KernelBlockReadOnly::readOnly(const QByteArray& devnode)
{
    const int fd = ::open(devnode.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    int value = 0;
    const int r = ::ioctl(fd, BLKROGET, &value);
    ::close(fd);
    return r == 0 ? (value ? 1 : 0) : -1;
}

UsbWriteControl::UsbWriteControl(LinuxDevices& devices, IBlockReadOnly& ops) : m_devices(devices), m_ops(ops) {}

QList<UsbWriteControl::Disk> UsbWriteControl::usbDisks()
{
    QList<Disk> out;
    udev* u = m_devices.handle();
    if (!u)
        return out;
    for (const QByteArray& path : enumerateSyspaths(u, "block")) {
        udev_device* dev = udev_device_new_from_syspath(u, path.constData());
        if (!dev)
            continue;
        const char* name = udev_device_get_sysname(dev);
        const char* node = udev_device_get_devnode(dev);
        const bool usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device") != nullptr;
        if (usb && node && name && std::strncmp(name, "sr", 2) != 0)
            out << Disk{path, QByteArray(node), LinuxDevices::readAttribute(path, "ro") == "1"};
        udev_device_unref(dev);
    }
    return out;
}

bool UsbWriteControl::blocked()
{
    if (!m_devices.armed())
        return false;
    for (const Disk& d : usbDisks()) {
        if (!d.readOnly)
            return false;
    }
    return true;
}

bool UsbWriteControl::setAll(bool readOnly, QString& error)
{
    bool ok = true;
    for (const Disk& d : usbDisks()) {
        if (d.readOnly == readOnly)
            continue;
        QString why;
        if (!m_ops.setReadOnly(d.syspath, d.devnode, readOnly, why)) {
            ok = false;
            error = why;
        }
    }
    return ok;
}

bool UsbWriteControl::block(QString& error) { return setAll(true, error); }
bool UsbWriteControl::enable(QString& error) { return setAll(false, error); }

} // namespace zelmora::agentd
