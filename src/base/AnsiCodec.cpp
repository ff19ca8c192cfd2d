#include "base/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>

namespace zelmora::ansi {
namespace {

std::mutex g_mutex;
QString g_codePage = QStringLiteral("windows-1251");

QString current()
{
    std::lock_guard lock(g_mutex);
    return g_codePage;
}

} // namespace

QString codePage() { return current(); }

bool setCodePage(const QString& name)
{
    QStringEncoder probe(name.toUtf8().constData());
    if (!probe.isValid())
        return false;
    std::lock_guard lock(g_mutex);
    g_codePage = name;
    return true;
}

QByteArray encode(const QString& text)
{
    const QByteArray name = current().toUtf8();
    QStringEncoder whole(name.constData(), QStringConverter::Flag::Stateless);
    QByteArray out = whole(text);
    if (!whole.hasError())
        return out;
    // Some characters do not exist in the code page: encode one character (or
    // surrogate pair) at a time so each unmappable one becomes exactly one '?'.
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder one(name.constData(), QStringConverter::Flag::Stateless);
        QByteArray piece = one(QStringView(text).mid(i, len));
        if (one.hasError() || piece.size() != 1)
            out.append('?');
        else
            out.append(piece);
        i += len - 1;
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder(current().toUtf8().constData(), QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

} // namespace zelmora::ansi
