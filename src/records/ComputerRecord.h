#pragma once
// ComputerRecord: one 1116-byte record of the computer list file pcdata.dt.
// Texts are length-prefixed single-byte strings; integers little-endian.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zelmora {

struct ComputerRecord {
    static constexpr int Size = 1116;

    QString IpAddress;    // capacity 20; empty when given by name
    QString ComputerName; // capacity 50
    QString PortText;     // capacity 10
    QString Comment;      // capacity 255
    QByteArray Password;  // capacity 255; the enciphered form, empty when none stored

    // Exactly Size bytes: texts cut to capacity, Reserved1 = 0, Reserved2/3
    // empty, Reserved4 = 1, every unused byte zero.
    QByteArray toBytes() const;
    // Reads Size bytes (fewer is an error left to the caller); a length byte
    // over its capacity is cut to the capacity; no byte outside is read.
    static ComputerRecord fromBytes(QByteArrayView bytes);
    // The record as the file holds it once written: texts cut to their
    // capacity and passed through the code page.
    ComputerRecord stored() const { return fromBytes(toBytes()); }
    // The stored bytes of the address, name and port of a record's Size bytes,
    // without decoding the rest (for scans of a whole list).
    struct KeyFields {
        QByteArrayView ip, name, port;
    };
    static KeyFields keyFieldsOf(QByteArrayView record);
    // Whether the two show the same computer in the list once stored: the same
    // address, name, port and comment (the password is not shown).
    bool showsSameAs(const ComputerRecord& other) const;
};

} // namespace zelmora
