#include "agentd/AgentConfig.h"

#include "base/Errors.h"
#include "records/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelmora::agentd {

namespace {

constexpr qint64 kMaxConfigFile = 65536;

bool isComment(const QByteArray& trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith(';');
}

bool isGroup(const QByteArray& trimmed) { return trimmed.startsWith('[') && trimmed.endsWith(']'); }

struct IntKey {
    const char* key;
    int AgentConfig::*field;
    int min;
    int max;
};

constexpr IntKey kIntKeys[] = {
    {"Port", &AgentConfig::port, 1, 65535},
    {"MaxLineLength", &AgentConfig::maxLineLength, 64, 65536},
    {"IdleTimeout", &AgentConfig::idleTimeoutSec, 1, 86400},
    {"LoginTimeout", &AgentConfig::loginTimeoutSec, 1, 86400},
    {"MaxConnections", &AgentConfig::maxConnections, 1, 1024},
    {"PasswordAttempts", &AgentConfig::passwordAttempts, 1, 1000},
    {"PasswordLockout", &AgentConfig::passwordLockoutSec, 0, 86400},
};

} // namespace

std::optional<AgentConfig> AgentConfig::parse(const QByteArray& text, QString& error)
{
    AgentConfig config;
    bool inGeneral = false;
    int lineNumber = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (isComment(line))
            continue;
        if (isGroup(line)) {
            inGeneral = line == "[General]";
            continue;
        }
        if (!inGeneral)
            continue;
        const auto fail = [&](const QString& why) {
            error = QStringLiteral("line %1: ").arg(lineNumber) + why;
            return std::nullopt;
        };
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return fail(QStringLiteral("not a key=value line"));
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool known = false;
        for (const IntKey& k : kIntKeys) {
            if (key != k.key)
                continue;
            known = true;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < k.min || n > k.max)
                return fail(QString::fromLatin1(key) +
                            QStringLiteral(" must be a number from %1 to %2").arg(k.min).arg(k.max));
            config.*(k.field) = n;
        }
        if (known)
            continue;
        if (key == "ListenAddress") {
            in_addr address{};
            if (::inet_pton(AF_INET, value.constData(), &address) != 1)
                return fail(QStringLiteral("ListenAddress must be a dotted IPv4 address"));
            config.listenAddress = QString::fromLatin1(value);
        } else if (key == "ComputerName") {
            config.computerName = QString::fromUtf8(value);
        } else if (key == "PasswordHash") {
            config.passwordHash = value;
        } else if (key == "StateDirectory") {
            if (!value.startsWith('/'))
                return fail(QStringLiteral("StateDirectory must be an absolute path"));
            config.stateDirectory = QString::fromUtf8(value);
        } else if (key == "TlsCertificate" || key == "TlsKey") {
            if (!value.startsWith('/'))
                return fail(QString::fromLatin1(key) + QStringLiteral(" must be an absolute path"));
            (key == "TlsKey" ? config.tlsKey : config.tlsCertificate) = QString::fromUtf8(value);
        } else if (key == "RequireTls") {
            if (value == "true" || value == "yes" || value == "1")
                config.requireTls = true;
            else if (value == "false" || value == "no" || value == "0")
                config.requireTls = false;
            else
                return fail(QStringLiteral("RequireTls must be true or false"));
        } else if (key == "SlashDateOrder") {
            if (value == "MonthFirst")
                config.slashDateOrder = SlashDateOrder::MonthFirst;
            else if (value == "DayFirst")
                config.slashDateOrder = SlashDateOrder::DayFirst;
            else
                return fail(QStringLiteral("SlashDateOrder must be MonthFirst or DayFirst"));
        } else {
            return fail(QStringLiteral("unknown key ") + QString::fromLatin1(key));
        }
    }
    return config;
}

void AgentConfig::placeTlsFiles(const QString& configPath)
{
    const QString folder = QFileInfo(configPath).absolutePath() + QLatin1Char('/');
    if (tlsCertificate.isEmpty())
        tlsCertificate = folder + QStringLiteral("agent.crt");
    if (tlsKey.isEmpty())
        tlsKey = folder + QStringLiteral("agent.key");
}

std::optional<AgentConfig> AgentConfig::load(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.exists()) {
        AgentConfig config;
        config.placeTlsFiles(path);
        return config;
    }
    if (!QFileInfo(path).isFile()) {
        error = path + QStringLiteral(": not a regular file");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    const QByteArray text = file.read(kMaxConfigFile + 1);
    if (text.size() > kMaxConfigFile) {
        error = path + QStringLiteral(": larger than 64 KiB");
        return std::nullopt;
    }
    QString why;
    auto config = parse(text, why);
    if (!config)
        error = path + QStringLiteral(": ") + why;
    else
        config->placeTlsFiles(path);
    return config;
}

QByteArray AgentConfig::withPasswordHash(const QByteArray& text, const QByteArray& hash)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray entry = "PasswordHash=" + hash;
    qsizetype general = -1;
    bool inGeneral = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (isGroup(line)) {
            inGeneral = line == "[General]";
            if (inGeneral && general < 0)
                general = i;
            continue;
        }
        if (!inGeneral || isComment(line))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == "PasswordHash") {
            if (done) {
                lines.removeAt(i--);
                continue;
            }
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (general < 0) {
            lines.prepend("[General]");
            general = 0;
        }
        lines.insert(general + 1, entry);
    }
    return lines.join('\n') + '\n';
}

void AgentConfig::storePasswordHash(const QString& path, const QByteArray& hash)
{
    QByteArray current;
    // A new file is made private before anything goes into it; the writer
    // keeps the mode of the file it replaces.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw IoError(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        current = SafeFile::readAll(path, kMaxConfigFile);
        // An existing file that others could read is made private too.
        const int existing = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (existing >= 0) {
            ::fchmod(existing, 0600);
            ::close(existing);
        }
    }
    SafeFile::write(path, withPasswordHash(current, hash), SafeFile::Mode::ReplaceExisting);
}

} // namespace zelmora::agentd
