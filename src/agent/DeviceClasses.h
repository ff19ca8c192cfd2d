#pragma once
// The four device classes an agent switches, described once. The protocol,
// the batch run and its options, the device and batch windows, the simulator
// and the status sweep all read this table, so a fifth class (or a changed
// word) is one more row here and nothing else.
//
// The rows are in the order of the batch command codes (CD-ROM first), which
// is also the order of the device window's places, the batch window's option
// boxes and the option bytes of a selection file. The status reply has an
// order of its own (FDD first): `statusPosition` says where each class is.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace zelmora {

enum class DeviceClass { CdRom, Fdd, Flash, FlashWrite };

inline constexpr int kDeviceClassCount = 4;

struct DeviceClassInfo {
    DeviceClass id;
    // The class's word in files and scripts (JSON keys, CSV, drift lists).
    const char* key;
    // "3#Start" / "3#Stop" followed by this word.
    const char* commandWord;
    // Its character in the "4#status" reply, from 0.
    int statusPosition;
    // The ticked byte of its option in a selection file's option block; the
    // Enable and Disable choice bytes follow it.
    int optionByte;
    // Its place among a batch run's steps (Synchronize time has its own,
    // kSyncTimeRunOrder) and the pause after its step.
    int runOrder;
    int pauseAfterMs;
    // The device window shows the command notice before the picture changes.
    bool noticeAfterCommand;
    // The batch step's name (its "Ok: ... - Ok" line) and its failure text.
    const char* stepEnable;
    const char* stepDisable;
    const char* failEnable;
    const char* failDisable;
    // The device window: the radio button and its captions, the picture pair
    // (control names, picture files, what they show).
    const char* radioName;
    const char* radioEnglish;
    const char* radioRussian;
    const char* enabledImage;
    const char* blockedImage;
    const char* enabledPicture;
    const char* blockedPicture;
    const char* enabledAccessible;
    const char* blockedAccessible;
    // The batch window's option box and its captions.
    const char* checkBoxName;
    const char* checkEnglish;
    const char* checkRussian;
    // The class's short column caption (fleet table, summaries).
    const char* columnEnglish;
    const char* columnRussian;
};

// The batch run's place of the Synchronize time step among the class steps.
inline constexpr int kSyncTimeRunOrder = 4;

inline constexpr std::array<DeviceClassInfo, kDeviceClassCount> kDeviceClasses{{
    {
        .id = DeviceClass::CdRom,
        .key = "cdrom",
        .commandWord = "CD",
        .statusPosition = 1,
        .optionByte = 0,
        .runOrder = 1,
        .pauseAfterMs = 2000,
        .noticeAfterCommand = true,
        .stepEnable = "CD-ROM Enable",
        .stepDisable = "CD-ROM Disable",
        .failEnable = "CD-ROM Enable",
        .failDisable = "CD-ROM Disable",
        .radioName = "RadioCD",
        .radioEnglish = "CD-ROM",
        .radioRussian = "CD-ROM",
        .enabledImage = "Image1",
        .blockedImage = "Image2",
        .enabledPicture = "cdrom",
        .blockedPicture = "cdrom_blocked",
        .enabledAccessible = "CD-ROM drive enabled",
        .blockedAccessible = "CD-ROM drive blocked",
        .checkBoxName = "sCheckBox1",
        .checkEnglish = "CD-ROM",
        .checkRussian = "CD-ROM",
        .columnEnglish = "CD-ROM",
        .columnRussian = "CD-ROM",
    },
    {
        .id = DeviceClass::Fdd,
        .key = "floppy",
        .commandWord = "FDD",
        .statusPosition = 0,
        .optionByte = 3,
        .runOrder = 5,
        .pauseAfterMs = 3000,
        .noticeAfterCommand = true,
        .stepEnable = "FDD Enable",
        .stepDisable = "FDD Disable",
        .failEnable = "FDD Enable",
        // The disable failure line reads differently from its Ok line.
        .failDisable = "FLASH FDD Disable",
        .radioName = "RadioFDD",
        .radioEnglish = "FDD",
        .radioRussian = "Дисковод",
        .enabledImage = "Image3",
        .blockedImage = "Image4",
        .enabledPicture = "floppy",
        .blockedPicture = "floppy_blocked",
        .enabledAccessible = "Floppy drive enabled",
        .blockedAccessible = "Floppy drive blocked",
        .checkBoxName = "sCheckBox2",
        .checkEnglish = "FDD",
        .checkRussian = "Дисковод",
        .columnEnglish = "FDD",
        .columnRussian = "Дисковод",
    },
    {
        .id = DeviceClass::Flash,
        .key = "flash",
        .commandWord = "USB",
        .statusPosition = 2,
        .optionByte = 6,
        .runOrder = 2,
        .pauseAfterMs = 0,
        .noticeAfterCommand = false,
        .stepEnable = "FLASH DEVICE Enable",
        .stepDisable = "FLASH DEVICE Disable",
        .failEnable = "FLASH DEVICE Enable",
        .failDisable = "FLASH DEVICE Disable",
        .radioName = "RadioFlash",
        .radioEnglish = "Flash Drive (Full)",
        .radioRussian = "Флеш(полностью)",
        .enabledImage = "Image5",
        .blockedImage = "Image6",
        .enabledPicture = "flash",
        .blockedPicture = "flash_blocked",
        .enabledAccessible = "USB flash drives enabled",
        .blockedAccessible = "USB flash drives blocked",
        .checkBoxName = "sCheckBox3",
        .checkEnglish = "Flash drive",
        .checkRussian = "Флеш",
        .columnEnglish = "USB flash",
        .columnRussian = "Флеш",
    },
    {
        .id = DeviceClass::FlashWrite,
        .key = "flash_write",
        .commandWord = "USBRead",
        .statusPosition = 3,
        .optionByte = 9,
        .runOrder = 3,
        .pauseAfterMs = 0,
        .noticeAfterCommand = false,
        .stepEnable = "FLASH WRITE Enable",
        .stepDisable = "FLASH WRITE Disable (flash read only)",
        .failEnable = "FLASH WRITE Enable",
        .failDisable = "FLASH WRITE Disable (flash read only)",
        .radioName = "RadioFRead",
        .radioEnglish = "Flash Drive (Read only)",
        .radioRussian = "Флеш (Только чтение)",
        .enabledImage = "Image7",
        .blockedImage = "Image8",
        .enabledPicture = "flash_write",
        .blockedPicture = "flash_write_blocked",
        .enabledAccessible = "Writing to USB flash drives allowed",
        .blockedAccessible = "USB flash drives read-only",
        .checkBoxName = "sCheckBox4",
        .checkEnglish = "Flash(Read only)",
        .checkRussian = "Флеш(только чтение)",
        .columnEnglish = "USB write",
        .columnRussian = "Запись на флеш",
    },
}};

constexpr int deviceIndex(DeviceClass c) { return static_cast<int>(c); }
constexpr const DeviceClassInfo& deviceClass(DeviceClass c) { return kDeviceClasses[deviceIndex(c)]; }

// The class of a key ("cdrom", ...), or nothing.
std::optional<DeviceClass> deviceClassOfKey(QStringView key);

// The batch command code of a class: its row for Enable, four more for Disable.
constexpr int deviceCommandCode(DeviceClass c, bool enable)
{
    return deviceIndex(c) + (enable ? 0 : kDeviceClassCount);
}

// The classes in the order a batch run takes their steps.
std::array<DeviceClass, kDeviceClassCount> deviceRunOrder();

} // namespace zelmora
