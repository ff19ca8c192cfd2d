#include "audit/AuditEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>

namespace zelmora {
namespace {

QString capped(const QString& text) { return text.size() > AuditFieldMaxChars ? text.left(AuditFieldMaxChars) : text; }

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : capped(text).toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

class LineWriter {
public:
    void text(const char* key, const QString& value)
    {
        this->key(key);
        appendString(m_out, value);
    }
    void number(const char* key, qint64 value)
    {
        this->key(key);
        m_out += QByteArray::number(value);
    }
    void list(const char* key, const QStringList& values)
    {
        this->key(key);
        m_out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i)
                m_out += ',';
            appendString(m_out, values[i]);
        }
        m_out += ']';
    }
    QByteArray done() { return m_out + '}'; }

private:
    void key(const char* key)
    {
        m_out += m_out.size() == 1 ? "\"" : ",\"";
        m_out += key;
        m_out += "\":";
    }
    QByteArray m_out = "{";
};

QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

} // namespace

QByteArray AuditEntry::toJsonLine() const
{
    LineWriter w;
    w.text("time", timeText(time));
    w.text("user", user);
    w.number("uid", uid);
    w.text("host", host);
    w.text("program", program);
    w.number("pid", pid);
    if (!run.isEmpty())
        w.text("run", run);
    w.text("action", auditActionName(action));
    w.text("address", address);
    w.text("name", name);
    if (port > 0)
        w.number("port", port);
    if (!device.isEmpty())
        w.text("device", device);
    if (!direction.isEmpty())
        w.text("direction", direction);
    w.text("outcome", outcome);
    if (!fields.isEmpty())
        w.list("fields", fields);
    if (count >= 0)
        w.number("count", count);
    w.text("prev", prev);
    return w.done();
}

std::optional<AuditEntry> AuditEntry::fromJsonLine(const QByteArray& line, QString* error)
{
    auto refuse = [error](const QString& why) -> std::optional<AuditEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(parseError.errorString());
    if (!doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    for (const char* key : {"time", "action", "prev"}) {
        if (!o.value(QLatin1String(key)).isString())
            return refuse(QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
    }
    AuditEntry e;
    e.time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    if (!e.time.isValid())
        return refuse(QStringLiteral("bad \"time\""));
    e.time = e.time.toUTC();
    const auto action = auditActionFromName(o.value(QLatin1String("action")).toString());
    if (!action)
        return refuse(QStringLiteral("unknown \"action\""));
    e.action = *action;
    e.user = o.value(QLatin1String("user")).toString();
    e.uid = o.value(QLatin1String("uid")).toInteger(-1);
    e.host = o.value(QLatin1String("host")).toString();
    e.program = o.value(QLatin1String("program")).toString();
    e.pid = o.value(QLatin1String("pid")).toInteger(0);
    e.run = o.value(QLatin1String("run")).toString();
    e.address = o.value(QLatin1String("address")).toString();
    e.name = o.value(QLatin1String("name")).toString();
    e.port = static_cast<int>(o.value(QLatin1String("port")).toInteger(0));
    e.device = o.value(QLatin1String("device")).toString();
    e.direction = o.value(QLatin1String("direction")).toString();
    e.outcome = o.value(QLatin1String("outcome")).toString();
    for (const QJsonValue& v : o.value(QLatin1String("fields")).toArray())
        e.fields.append(v.toString());
    e.count = static_cast<int>(o.value(QLatin1String("count")).toInteger(-1));
    e.prev = o.value(QLatin1String("prev")).toString();
    return e;
}

QString AuditEntry::summary() const
{
    QStringList parts{time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), user, auditActionName(action)};
    if (!device.isEmpty())
        parts << device;
    if (!direction.isEmpty())
        parts << direction;
    if (!address.isEmpty())
        parts << address;
    QString computer = name;
    if (port > 0)
        computer += QStringLiteral(":%1").arg(port);
    if (!computer.isEmpty())
        parts << computer;
    if (!fields.isEmpty())
        parts << fields.join(QLatin1Char(','));
    if (count >= 0)
        parts << QString::number(count);
    if (!run.isEmpty())
        parts << QStringLiteral("run=%1").arg(run);
    parts << outcome;
    return parts.join(QLatin1Char(' '));
}

QList<QByteArray> AuditEntry::journalFields() const
{
    QList<QByteArray> f;
    auto add = [&f](const char* key, const QString& value) {
        if (!value.isEmpty())
            f.append(QByteArray(key) + '=' + capped(value).toUtf8());
    };
    add("MESSAGE", summary());
    f.append(QByteArray("MESSAGE_ID=") + AuditMessageId);
    f.append(ok() ? QByteArray("PRIORITY=5") : QByteArray("PRIORITY=4"));
    add("SYSLOG_IDENTIFIER", program);
    add("ZELMORA_TIME", timeText(time));
    add("ZELMORA_USER", user);
    add("ZELMORA_UID", QString::number(uid));
    add("ZELMORA_HOST", host);
    add("ZELMORA_PROGRAM", program);
    add("ZELMORA_PID", QString::number(pid));
    add("ZELMORA_RUN", run);
    add("ZELMORA_ACTION", auditActionName(action));
    add("ZELMORA_ADDRESS", address);
    add("ZELMORA_NAME", name);
    if (port > 0)
        add("ZELMORA_PORT", QString::number(port));
    add("ZELMORA_DEVICE", device);
    add("ZELMORA_DIRECTION", direction);
    add("ZELMORA_OUTCOME", outcome);
    add("ZELMORA_FIELDS", fields.join(QLatin1Char(',')));
    if (count >= 0)
        add("ZELMORA_COUNT", QString::number(count));
    return f;
}

} // namespace zelmora
