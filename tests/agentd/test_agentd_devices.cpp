// The Linux device classes against devices umockdev makes up (this test runs
// with umockdev's preload library, tests/agentd/umockdev-wrapper.sh, which
// gives it a /sys and /dev of its own; it refuses to run otherwise, so it can
// never touch the machine's own devices): a USB stick, a composite keyboard
// and storage device, a USB optical drive, a USB floppy. The `authorized`
// attributes after each command, a device that arrives while its class is
// blocked, and the status read back. Last, the drives not on USB: an optical
// drive on SATA and a floppy drive, whose driver links and bind/unbind files
// the test makes in the testbed as the kernel has them.

// glib's headers name a member "signals": before Qt's keyword macros.
#include <umockdev.h>

#include <QTest>

#include "agent/Protocol.h"
#include "agentd/CombinedControl.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/DeviceMonitor.h"
#include "agentd/LegacyDriveControl.h"
#include "agentd/LinuxDevices.h"
#include "agentd/UsbStorageControl.h"
#include "agentd/UsbWriteControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelmora;
using namespace zelmora::agentd;

namespace {

// Stands for BLKROSET on a node umockdev cannot give an ioctl: sets the sysfs
// flag the kernel would.
class MockReadOnly : public IBlockReadOnly {
public:
    explicit MockReadOnly(UMockdevTestbed* tb) : m_tb(tb) {}
    bool setReadOnly(const QByteArray& syspath, const QByteArray&, bool readOnly, QString&) override
    {
        umockdev_testbed_set_attribute(m_tb, syspath.constData(), "ro", readOnly ? "1" : "0");
        ++calls;
        return true;
    }
    int calls = 0;

private:
    UMockdevTestbed* m_tb;
};

QByteArray attr(const QByteArray& syspath, const char* name) { return LinuxDevices::readAttribute(syspath, name); }

} // namespace

class TestAgentdDevices : public QObject {
    Q_OBJECT

    UMockdevTestbed* tb = nullptr;
    QByteArray hub;
    // the interfaces
    QByteArray stick, keyboard, composite, optical, floppy;
    QByteArray stickDisk, stickPart, compositeDisk;

    QByteArray add(const char* subsystem, const char* name, const QByteArray& parent, QList<const char*> attrs,
                   QList<const char*> props)
    {
        attrs << nullptr;
        props << nullptr;
        gchar* path =
            umockdev_testbed_add_devicev(tb, subsystem, name, parent.isEmpty() ? nullptr : parent.constData(),
                                         const_cast<gchar**>(attrs.data()), const_cast<gchar**>(props.data()));
        const QByteArray result(path);
        g_free(path);
        return result;
    }

    QByteArray usbDevice(const char* name)
    {
        return add("usb", name, hub, {"idVendor", "0781", "idProduct", "5567"}, {"DEVTYPE", "usb_device"});
    }
    QByteArray iface(const QByteArray& parent, const char* name, const char* cls, const char* subclass)
    {
        return add("usb", name, parent, {"bInterfaceClass", cls, "bInterfaceSubClass", subclass, "authorized", "1"},
                   {"DEVTYPE", "usb_interface"});
    }
    QByteArray scsi(const QByteArray& parent, const char* name, const char* type)
    {
        return add("scsi", name, parent, {"type", type}, {"DEVTYPE", "scsi_device"});
    }
    QByteArray disk(const QByteArray& parent, const char* name, const char* devtype)
    {
        const QByteArray node = QByteArray("/dev/") + name;
        return add("block", name, parent, {"ro", "0"}, {"DEVTYPE", devtype, "DEVNAME", node.constData()});
    }

    // A USB stick: device, storage interface, SCSI disk of type 0, disk and partition.
    void addStick(const char* dev, QByteArray& ifacePath, QByteArray* diskPath = nullptr,
                  QByteArray* partPath = nullptr)
    {
        const QByteArray d = usbDevice(dev);
        ifacePath = iface(d, (QByteArray(dev) + ":1.0").constData(), "08", "06");
        const QByteArray s = scsi(ifacePath, (QByteArray(dev).replace('-', '9') + ":0:0:0").constData(), "0");
        const QByteArray name = QByteArray("sd") + char('a' + (dev[2] - '0'));
        const QByteArray blk = disk(s, name.constData(), "disk");
        const QByteArray part = disk(blk, (name + "1").constData(), "partition");
        if (diskPath)
            *diskPath = blk;
        if (partPath)
            *partPath = part;
    }

private slots:
    void initTestCase()
    {
        if (!qgetenv("LD_PRELOAD").contains("libumockdev-preload"))
            QFAIL("umockdev's preload library is not loaded: refusing to touch this machine's own devices");
        tb = umockdev_testbed_new();
        hub = add("usb", "usb1", {}, {}, {"DEVTYPE", "usb_device"});
        // The /sys this process sees must be the testbed's: the kernel's own
        // has /sys/kernel, a testbed has not.
        if (QFile::exists("/sys/kernel") || !QFile::exists(QString::fromLocal8Bit(hub)))
            QFAIL("/sys is not the testbed's: refusing to touch this machine's own devices");
        addStick("1-1", stick, &stickDisk, &stickPart);
        // A composite device: a keyboard and a storage interface.
        const QByteArray c = usbDevice("1-2");
        keyboard = iface(c, "1-2:1.0", "03", "01");
        composite = iface(c, "1-2:1.1", "08", "06");
        compositeDisk = disk(scsi(composite, "8:0:0:0", "0"), "sdc", "disk");
        // A USB optical drive: its SCSI child is of type 5, with an sr disk.
        optical = iface(usbDevice("1-3"), "1-3:1.0", "08", "06");
        disk(scsi(optical, "9:0:0:0", "5"), "sr1", "disk");
        // A USB floppy: subclass 04 (UFI).
        floppy = iface(usbDevice("1-4"), "1-4:1.0", "08", "04");
    }

    void cleanupTestCase()
    {
        if (tb)
            g_object_unref(tb);
    }

    void classified()
    {
        LinuxDevices devices;
        QHash<QByteArray, StorageKind> kinds;
        for (const auto& s : devices.storageInterfaces())
            kinds.insert(s.syspath, s.kind);
        QCOMPARE(kinds.size(), 4); // not the keyboard
        QCOMPARE(kinds.value(stick), StorageKind::Flash);
        QCOMPARE(kinds.value(composite), StorageKind::Flash);
        QCOMPARE(kinds.value(optical), StorageKind::Optical);
        QCOMPARE(kinds.value(floppy), StorageKind::Floppy);
    }

    // Each class blocks its own interfaces and no other; the keyboard of the
    // composite device is never touched; enabling authorises them again.
    void storageClasses()
    {
        LinuxDevices devices;
        devices.setArmed(true);
        UsbStorageControl flash(devices, StorageKind::Flash);
        UsbStorageControl cd(devices, StorageKind::Optical);
        UsbStorageControl fdd(devices, StorageKind::Floppy);
        QVERIFY(!flash.blocked());
        QVERIFY(!cd.blocked());
        QString error;
        QVERIFY2(flash.block(error), qPrintable(error));
        QCOMPARE(attr(stick, "authorized"), QByteArray("0"));
        QCOMPARE(attr(composite, "authorized"), QByteArray("0"));
        QCOMPARE(attr(keyboard, "authorized"), QByteArray("1"));
        QCOMPARE(attr(optical, "authorized"), QByteArray("1"));
        QCOMPARE(attr(floppy, "authorized"), QByteArray("1"));
        QVERIFY(flash.blocked());
        QVERIFY(!cd.blocked());

        QVERIFY2(cd.block(error), qPrintable(error));
        QCOMPARE(attr(optical, "authorized"), QByteArray("0"));
        QCOMPARE(attr(floppy, "authorized"), QByteArray("1"));
        QVERIFY2(fdd.block(error), qPrintable(error));
        QCOMPARE(attr(floppy, "authorized"), QByteArray("0"));
        QVERIFY(cd.blocked() && fdd.blocked());

        // Enabling flash leaves the optical drive and the floppy blocked.
        QVERIFY2(flash.enable(error), qPrintable(error));
        QCOMPARE(attr(stick, "authorized"), QByteArray("1"));
        QCOMPARE(attr(composite, "authorized"), QByteArray("1"));
        QCOMPARE(attr(optical, "authorized"), QByteArray("0"));
        QCOMPARE(attr(floppy, "authorized"), QByteArray("0"));
        QVERIFY(!flash.blocked());
        QVERIFY(cd.enable(error) && fdd.enable(error));
        QCOMPARE(attr(optical, "authorized"), QByteArray("1"));
        QCOMPARE(attr(floppy, "authorized"), QByteArray("1"));

        // Without the monitor the rule for new devices is not armed: not blocked.
        QVERIFY(flash.block(error));
        devices.setArmed(false);
        QVERIFY(!flash.blocked());
        QVERIFY(flash.enable(error));
    }

    // A deauthorised interface has no SCSI child left on a real kernel: the
    // kind seen before still holds.
    void kindRemembered()
    {
        LinuxDevices devices;
        devices.setArmed(true);
        QByteArray iface2, disk2;
        addStick("1-5", iface2, &disk2);
        UsbStorageControl flash(devices, StorageKind::Flash);
        UsbStorageControl cd(devices, StorageKind::Optical);
        QString error;
        QVERIFY(flash.block(error));
        QCOMPARE(attr(iface2, "authorized"), QByteArray("0"));
        // What the kernel does on deauthorising: the children go.
        umockdev_testbed_remove_device(tb, disk2.constData());
        umockdev_testbed_remove_device(tb, disk2.left(disk2.lastIndexOf("/block/")).constData());
        QVERIFY(flash.blocked());
        QVERIFY(cd.enable(error));
        QCOMPARE(attr(iface2, "authorized"), QByteArray("0")); // not taken for an optical drive
        QVERIFY(flash.enable(error));
        QCOMPARE(attr(iface2, "authorized"), QByteArray("1"));
    }

    void usbWrite()
    {
        LinuxDevices devices;
        devices.setArmed(true);
        MockReadOnly ops(tb);
        UsbWriteControl write(devices, ops);
        QStringList names;
        for (const auto& d : write.usbDisks())
            names << QString::fromLatin1(d.syspath.mid(d.syspath.lastIndexOf('/') + 1));
        names.sort();
        QVERIFY2(names.contains("sdb") && names.contains("sdb1") && names.contains("sdc"), qPrintable(names.join(',')));
        QVERIFY(!names.contains("sr1")); // the optical drive is the CD-ROM class's
        QVERIFY(!write.blocked());
        QString error;
        QVERIFY(write.block(error));
        QCOMPARE(attr(stickDisk, "ro"), QByteArray("1"));
        QCOMPARE(attr(stickPart, "ro"), QByteArray("1"));
        QVERIFY(write.blocked());
        // A partition table read again clears the flag: not blocked until applied again.
        umockdev_testbed_set_attribute(tb, stickPart.constData(), "ro", "0");
        QVERIFY(!write.blocked());
        QVERIFY(write.block(error));
        QVERIFY(write.blocked());
        QVERIFY(write.enable(error));
        QCOMPARE(attr(stickDisk, "ro"), QByteArray("0"));
        QVERIFY(!write.blocked());
    }

    // The whole chain as the agent runs it: the enforcer over the Linux
    // controls, the monitor's events; a stick that arrives while flash is
    // blocked is deauthorised, and one that arrives while writing is blocked
    // is read-only.
    void arrivalWhileBlocked()
    {
        LinuxDevices devices;
        MockReadOnly ops(tb);
        UsbStorageControl flashUsb(devices, StorageKind::Flash);
        UsbStorageControl cdUsb(devices, StorageKind::Optical);
        UsbStorageControl fddUsb(devices, StorageKind::Floppy);
        LegacyDriveControl cdOther(devices, LegacyDriveControl::Kind::Optical);
        LegacyDriveControl fddOther(devices, LegacyDriveControl::Kind::Floppy);
        CombinedControl cd({&cdUsb, &cdOther});
        CombinedControl fdd({&fddUsb, &fddOther});
        UsbWriteControl write(devices, ops);
        DeviceEnforcer enforcer({&cd, &fdd, &flashUsb, &write}, {});
        DeviceMonitor monitor(devices);
        QString error;
        QVERIFY2(monitor.start(error), qPrintable(error));
        enforcer.start();
        QCOMPARE(enforcer.statusText(), QByteArray("0000"));
        QVERIFY(enforcer.set(DeviceClass::Flash, true, error));
        QCOMPARE(enforcer.statusText(), QByteArray("0010"));

        QByteArray late, lateDisk;
        addStick("1-6", late, &lateDisk);
        QCOMPARE(attr(late, "authorized"), QByteArray("1"));
        QCOMPARE(enforcer.statusText(), QByteArray("0000")); // read back: a flash device is not blocked
        umockdev_testbed_uevent(tb, late.left(late.lastIndexOf('/')).constData(), "add");
        umockdev_testbed_uevent(tb, late.constData(), "add");
        pollfd p{monitor.fd(), POLLIN, 0};
        QVERIFY(::poll(&p, 1, 5000) == 1);
        QStringList seen;
        QTRY_VERIFY((monitor.drain(&seen) || !seen.isEmpty()) && !seen.isEmpty());
        QVERIFY2(seen.join(',').contains(QLatin1String("add ")), qPrintable(seen.join(',')));
        enforcer.reapply();
        QCOMPARE(attr(late, "authorized"), QByteArray("0"));
        QCOMPARE(enforcer.statusText(), QByteArray("0010"));

        QVERIFY(enforcer.set(DeviceClass::Flash, false, error));
        QVERIFY(enforcer.set(DeviceClass::FlashWrite, true, error));
        QCOMPARE(enforcer.statusText(), QByteArray("0001"));
        QByteArray late2, late2Disk;
        addStick("1-7", late2, &late2Disk);
        QCOMPARE(enforcer.statusText(), QByteArray("0000"));
        umockdev_testbed_uevent(tb, late2Disk.constData(), "add");
        QVERIFY(::poll(&p, 1, 5000) == 1);
        QVERIFY(monitor.drain());
        enforcer.reapply();
        QCOMPARE(attr(late2Disk, "ro"), QByteArray("1"));
        QCOMPARE(enforcer.statusText(), QByteArray("0001"));
        QVERIFY(enforcer.set(DeviceClass::FlashWrite, false, error));
    }

    // Drives not on USB: the optical drive's sr driver and the floppy's
    // driver are unbound (the name written to the driver's unbind file, as
    // the kernel takes it) and bound again; the optical drive's SCSI generic
    // node is closed to all but root and given back to its group. A SATA
    // disk, the USB optical drive (its interface is the USB class's) and a
    // drive of the other kind are never touched. umockdev makes no driver
    // links, so the test lays them out as sysfs has them, with relative
    // targets that stay inside the testbed, and plays the kernel's part of
    // removing and restoring the link.
    void legacyDrives()
    {
        gchar* rootDir = umockdev_testbed_get_root_dir(tb);
        const QByteArray root(rootDir);
        g_free(rootDir);
        const auto real = [&](const QByteArray& sysPath) { return root + sysPath; };
        for (const char* driver : {"scsi/drivers/sr", "scsi/drivers/sd", "platform/drivers/floppy"}) {
            const QByteArray dir = real(QByteArray("/sys/bus/") + driver);
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dir)));
            for (const char* file : {"/bind", "/unbind"}) {
                QFile f(QString::fromLocal8Bit(dir + file));
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
        }
        const auto bindLink = [&](const QByteArray& syspath, const char* driver) {
            // From /sys/devices/NAME: up two levels to /sys.
            const QByteArray target = QByteArray("../../bus/") + driver;
            return ::symlink(target.constData(), real(syspath + "/driver").constData()) == 0;
        };
        const auto unbindLink = [&](const QByteArray& syspath) {
            return ::unlink(real(syspath + "/driver").constData()) == 0;
        };
        const auto fileText = [&](const char* driver, const char* file) {
            QFile f(QString::fromLocal8Bit(real(QByteArray("/sys/bus/") + driver + file)));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
        };
        const auto clearFiles = [&] {
            for (const char* driver : {"scsi/drivers/sr", "scsi/drivers/sd", "platform/drivers/floppy"})
                for (const char* file : {"/bind", "/unbind"})
                    QFile(QString::fromLocal8Bit(real(QByteArray("/sys/bus/") + driver + file)))
                        .open(QIODevice::WriteOnly | QIODevice::Truncate);
        };
        const auto modeOf = [](const QByteArray& node) {
            struct stat st {};
            return ::stat(node.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };

        const QByteArray sata = scsi({}, "2:0:0:0", "5");
        disk(sata, "sr0", "disk");
        add("scsi_generic", "sg0", sata, {}, {"DEVNAME", "/dev/sg0"});
        const QByteArray sataDisk = scsi({}, "3:0:0:0", "0");
        add("scsi_generic", "sg1", sataDisk, {}, {"DEVNAME", "/dev/sg1"});
        const QByteArray fdd = add("platform", "floppy.0", {}, {}, {});
        disk(fdd, "fd0", "disk");
        QVERIFY(bindLink(sata, "scsi/drivers/sr"));
        QVERIFY(bindLink(sataDisk, "scsi/drivers/sd"));
        QVERIFY(bindLink(fdd, "platform/drivers/floppy"));
        // The generic nodes in the testbed's /dev, made here: a /dev path the
        // testbed lacks falls through to the machine's own.
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(real("/dev"))));
        for (const char* node : {"/dev/sg0", "/dev/sg1"}) {
            QFile f(QString::fromLocal8Bit(real(node)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(::chmod(node, 0660) == 0);
            QCOMPARE(QFileInfo(QString::fromLocal8Bit(real(node))).permissions() & QFile::ReadGroup, QFile::ReadGroup);
        }

        LinuxDevices devices;
        devices.setArmed(true);
        LegacyDriveControl cd(devices, LegacyDriveControl::Kind::Optical);
        LegacyDriveControl floppyDrive(devices, LegacyDriveControl::Kind::Floppy);
        const QList<LegacyDriveControl::Drive> drives = cd.drives();
        QCOMPARE(drives.size(), 1); // not the SATA disk, not the USB optical drive
        QCOMPARE(drives[0].sysname, QByteArray("2:0:0:0"));
        QVERIFY(drives[0].bound);
        QCOMPARE(drives[0].genericNodes, QList<QByteArray>{"/dev/sg0"});
        QCOMPARE(floppyDrive.drives().size(), 1);
        QVERIFY(!cd.blocked());
        QVERIFY(!floppyDrive.blocked());

        QString error;
        QVERIFY2(cd.block(error), qPrintable(error));
        QCOMPARE(fileText("scsi/drivers/sr", "/unbind"), QByteArray("2:0:0:0"));
        QCOMPARE(fileText("scsi/drivers/sd", "/unbind"), QByteArray());
        QCOMPARE(fileText("platform/drivers/floppy", "/unbind"), QByteArray());
        QCOMPARE(modeOf("/dev/sg0"), 0600);
        QCOMPARE(modeOf("/dev/sg1"), 0660);
        // Read back from the kernel: still bound until it lets go.
        QVERIFY(!cd.blocked());
        QVERIFY(unbindLink(sata));
        QVERIFY(cd.blocked());
        QVERIFY(!floppyDrive.blocked());
        // The rule for new drives is not in force without the monitor.
        devices.setArmed(false);
        QVERIFY(!cd.blocked());
        devices.setArmed(true);
        // Someone gives the node back: not blocked, and blocking again closes it.
        QVERIFY(::chmod("/dev/sg0", 0666) == 0);
        QVERIFY(!cd.blocked());
        clearFiles();
        QVERIFY2(cd.block(error), qPrintable(error));
        QCOMPARE(fileText("scsi/drivers/sr", "/unbind"), QByteArray()); // already unbound
        QCOMPARE(modeOf("/dev/sg0"), 0600);
        QVERIFY(cd.blocked());

        QVERIFY2(floppyDrive.block(error), qPrintable(error));
        QCOMPARE(fileText("platform/drivers/floppy", "/unbind"), QByteArray("floppy.0"));
        QVERIFY(unbindLink(fdd));
        QVERIFY(floppyDrive.blocked());

        clearFiles();
        QVERIFY2(cd.enable(error), qPrintable(error));
        QCOMPARE(fileText("scsi/drivers/sr", "/bind"), QByteArray("2:0:0:0"));
        QCOMPARE(fileText("platform/drivers/floppy", "/bind"), QByteArray());
        QCOMPARE(modeOf("/dev/sg0"), 0660);
        QVERIFY(bindLink(sata, "scsi/drivers/sr"));
        QVERIFY(!cd.blocked());
        QVERIFY(floppyDrive.blocked());
        QVERIFY2(floppyDrive.enable(error), qPrintable(error));
        QCOMPARE(fileText("platform/drivers/floppy", "/bind"), QByteArray("floppy.0"));
        QVERIFY(bindLink(fdd, "platform/drivers/floppy"));
        QVERIFY(!floppyDrive.blocked());

        // The driver refuses (a drive that is gone): the error names the file.
        QVERIFY(unbindLink(fdd));
        QFile::remove(QString::fromLocal8Bit(real("/sys/bus/platform/drivers/floppy/bind")));
        QVERIFY(!floppyDrive.enable(error));
        QVERIFY2(error.contains(QLatin1String("/sys/bus/platform/drivers/floppy/bind")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestAgentdDevices)
#include "test_agentd_devices.moc"
