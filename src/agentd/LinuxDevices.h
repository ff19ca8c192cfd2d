#pragma once
// What the Linux device controls share: the udev handle, the kind each USB
// storage interface was found to be (a deauthorised interface has no SCSI
// child left to tell), and whether the monitor that applies the blocking to
// devices still to come is running. Every path is the real one (/sys, /dev);
// tests run under umockdev, which redirects them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>

struct udev;
struct udev_device;

namespace zelmora::agentd {

enum class StorageKind { Unknown, Flash, Optical, Floppy };

class LinuxDevices {
public:
    LinuxDevices();
    ~LinuxDevices();
    LinuxDevices(const LinuxDevices&) = delete;
    LinuxDevices& operator=(const LinuxDevices&) = delete;

    udev* handle() const { return m_udev; }

    // The rule for new devices is in force while the device monitor runs.
    void setArmed(bool armed) { m_armed.store(armed); }
    bool armed() const { return m_armed.load(); }

    struct StorageInterface {
        QByteArray syspath;
        StorageKind kind = StorageKind::Unknown;
        bool authorized = true;
    };
    // Every USB interface of class 08 (mass storage), with its kind: read
    // from the device when it can be (subclass 04 a floppy; a SCSI child of
    // type 5 or an sr block device an optical drive; any other SCSI child
    // flash), else the kind it had when last seen.
    QList<StorageInterface> storageInterfaces();

    // Writes value into the sysfs attribute of syspath. False with error set.
    static bool writeAttribute(const QByteArray& syspath, const char* attribute, const QByteArray& value,
                               QString& error);
    // The attribute's value without the line end; empty when unreadable.
    static QByteArray readAttribute(const QByteArray& syspath, const char* attribute);

private:
    StorageKind classify(udev_device* interface);

    udev* m_udev;
    std::atomic<bool> m_armed{false};
    std::mutex m_mutex;
    QHash<QByteArray, StorageKind> m_kinds; // guarded by m_mutex
};

// Enumerates subsystem (and devtype when given) under parent (all when null).
QList<QByteArray> enumerateSyspaths(udev* u, const char* subsystem, const char* devtype = nullptr,
                                    udev_device* parent = nullptr);

} // namespace zelmora::agentd
