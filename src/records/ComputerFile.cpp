#include "records/ComputerFile.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/SecureClear.h"
#include "records/SafeFile.h"
#include "records/StringCipher.h"

#include <QFile>
#include <QFileInfo>

namespace zelmora {
namespace {

constexpr int kPasswordCapacity = 255;

QString withPath(const QString& text, const QString& path) { return QStringLiteral("%1 (%2)").arg(text, path); }

// The whole records of the file; a partial tail is dropped.
QByteArray wholeRecords(const QString& path)
{
    QByteArray data = SafeFile::readAll(path);
    data.truncate(data.size() - data.size() % ComputerRecord::Size);
    return data;
}

void checkIndex(int index, qsizetype count, const QString& path)
{
    if (index < 0 || index >= count)
        throw IoError(withPath(QStringLiteral("Read beyond end of file"), path));
}

} // namespace

ComputerFile::ComputerFile(QString path) : m_path(std::move(path)) {}

bool ComputerFile::exists() const
{
    const QFileInfo info(m_path);
    return info.exists() && !info.isDir();
}

int ComputerFile::count() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(withPath(file.errorString(), m_path));
    return static_cast<int>(file.size() / ComputerRecord::Size);
}

QList<ComputerRecord> ComputerFile::readAll() const
{
    const QByteArray data = wholeRecords(m_path);
    QList<ComputerRecord> records;
    records.reserve(data.size() / ComputerRecord::Size);
    for (qsizetype at = 0; at < data.size(); at += ComputerRecord::Size)
        records.append(ComputerRecord::fromBytes(QByteArrayView(data).sliced(at, ComputerRecord::Size)));
    return records;
}

ComputerRecord ComputerFile::read(int index) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(withPath(file.errorString(), m_path));
    checkIndex(index, file.size() / ComputerRecord::Size, m_path);
    if (!file.seek(qint64{index} * ComputerRecord::Size))
        throw IoError(withPath(file.errorString(), m_path));
    const QByteArray bytes = file.read(ComputerRecord::Size);
    if (bytes.size() != ComputerRecord::Size)
        throw IoError(withPath(QStringLiteral("Read beyond end of file"), m_path));
    return ComputerRecord::fromBytes(bytes);
}

void ComputerFile::append(const ComputerRecord& record)
{
    QByteArray data = wholeRecords(m_path);
    data.append(record.toBytes());
    SafeFile::write(m_path, data, SafeFile::Mode::ReplaceExisting);
}

void ComputerFile::rewrite(int index, const ComputerRecord& record)
{
    QByteArray data = SafeFile::readAll(m_path);
    const qsizetype count = data.size() / ComputerRecord::Size;
    if (index == count) {
        // A row the list holds beyond the file's end (an earlier append that
        // failed): store it where its index says, over any partial tail.
        data.truncate(count * ComputerRecord::Size);
        data.append(record.toBytes());
    } else {
        checkIndex(index, count, m_path);
        data.replace(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size, record.toBytes());
    }
    SafeFile::write(m_path, data, SafeFile::Mode::ReplaceExisting);
}

void ComputerFile::remove(int index)
{
    QByteArray data = wholeRecords(m_path);
    checkIndex(index, data.size() / ComputerRecord::Size, m_path);
    data.remove(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size);
    SafeFile::write(m_path, data, SafeFile::Mode::ReplaceExisting);
}

QString passwordOf(const ComputerRecord& record)
{
    if (record.Password.isEmpty())
        return {};
    QByteArray plain = DecipherText(record.Password, CipherGateKey());
    const QString text = ansi::decode(plain);
    secureClear(plain);
    return text;
}

QByteArray encipherPassword(const QString& plain)
{
    QByteArray bytes = ansi::encode(plain);
    QByteArray stored = EncipherText(bytes, CipherGateKey()).left(kPasswordCapacity);
    secureClear(bytes);
    return stored;
}

} // namespace zelmora
