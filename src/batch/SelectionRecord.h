#pragma once
// SelectionRecord: one 355-byte record of a batch selection file or a macro
// file. Texts are a length byte followed by a fixed number of single-byte
// characters in the console's code page; unused bytes are zero.
//
//   offset  size  field
//        0    21  address   (capacity 20)
//       21    51  name      (capacity 50)
//       72    11  port text (capacity 10)
//       83   256  password  (capacity 255, the enciphered form)
//      339    16  options   (first record of a file only; zero elsewhere)

#include "batch/PackOptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zelmora {

struct SelectionRecord {
    static constexpr int Size = 355;
    static constexpr int OptionsOffset = 339;

    QString Address;
    QString Name;
    QString PortText;
    QByteArray Password; // enciphered; empty when none
    OptionBytes Options{};

    // Exactly Size bytes; a text longer than its field is cut to the field.
    QByteArray toBytes() const;
    // The same Size bytes written at out.
    void writeTo(char* out) const;
    // Reads the first Size bytes of `bytes` (the caller passes whole records
    // only). A length byte over its field's capacity is cut to the capacity,
    // so nothing outside the field is ever read.
    static SelectionRecord fromBytes(QByteArrayView bytes);
};

} // namespace zelmora
