#include "fleet/StatusCommand.h"

#include "agent/AddressDiscovery.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/BatchCommand.h"
#include "batch/MacroName.h"
#include "batch/RunSettings.h"
#include "batch/SelectionFile.h"
#include "batch/SessionPackAgent.h"
#include "fleet/FleetCsv.h"
#include "fleet/FleetSweep.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"
#include "records/SiteSettings.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace zelmora {
namespace {

QByteArray line(const QString& text) { return text.toUtf8() + '\n'; }

// A text from the network or a file shown on a terminal: control characters
// become \xNN, so no agent can move the cursor or end the line.
QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x');
        else
            out += c;
    }
    return out;
}

QString classWord(const FleetRow& r, DeviceClass c)
{
    if (!r.status || r.status->state != FleetState::Ok)
        return {};
    return r.status->devices[c] == protocol::DeviceState::Enabled   ? QStringLiteral("enabled")
           : r.status->devices[c] == protocol::DeviceState::Blocked ? QStringLiteral("blocked")
                                                                    : QString();
}

// A selection or macro file read as the batch command reads it; the error
// text when it cannot be used.
std::optional<LoadedSelection> loadSelection(const QString& path, bool isMacro, const QString& macro, QString& error)
{
    QByteArray bytes;
    try {
        if (!SafeFile::exists(path)) {
            error = isMacro ? QStringLiteral("there is no macro \"%1\" (%2)").arg(macro, path)
                            : QStringLiteral("%1: no such file").arg(path);
            return std::nullopt;
        }
        bytes = SafeFile::readAll(path, SelectionFile::MaxBytes);
    } catch (const Error& e) {
        error = QStringLiteral("%1: %2").arg(path, e.text());
        return std::nullopt;
    }
    const QString damaged = BatchCommand::damage(bytes);
    if (!damaged.isEmpty()) {
        error = QStringLiteral("%1 is damaged: %2").arg(path, damaged);
        return std::nullopt;
    }
    return SelectionFile::decode(bytes);
}

std::optional<QString> macroPath(const QString& name, QString& error)
{
    if (DataDir().isEmpty()) {
        error = QStringLiteral("no data folder is set (DirAdmin), so there are no macros");
        return std::nullopt;
    }
    if (MacroName::check(name) != MacroNameCheck::Ok) {
        error = QStringLiteral("\"%1\" cannot be a macro name").arg(name);
        return std::nullopt;
    }
    return MacroName::filePath(name);
}

} // namespace

bool StatusCommand::wanted(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--status"))
            return true;
    }
    return false;
}

void StatusCommand::addOptions(QCommandLineParser& p)
{
    p.addPositionalArgument(QStringLiteral("FILE"),
                            QStringLiteral("The selection file (.pac) whose computers to check."),
                            QStringLiteral("[FILE]"));
    p.addOptions({
        {QStringLiteral("status"), QStringLiteral("Check the state of every computer; change nothing.")},
        {QStringLiteral("macro"), QStringLiteral("Check the computers of the macro NAME instead of a file."),
         QStringLiteral("NAME")},
        {QStringLiteral("all"), QStringLiteral("Check every computer of the computer list.")},
        {QStringLiteral("wanted"),
         QStringLiteral("The selection file whose ticked options say what each class should be."),
         QStringLiteral("FILE")},
        {QStringLiteral("wanted-macro"),
         QStringLiteral("The macro whose ticked options say what each class should be."), QStringLiteral("NAME")},
        {QStringLiteral("parallel"),
         QStringLiteral("Check N computers at once, 1 to %1 (default: the BatchParallel setting).")
             .arg(BatchParallelMax),
         QStringLiteral("N")},
        {QStringLiteral("json"), QStringLiteral("Print one JSON object per computer instead of the text lines.")},
    });
}

std::optional<StatusCommand::Arguments> StatusCommand::arguments(const QCommandLineParser& p, QString& error)
{
    const QString parallel = QStringLiteral("parallel"), wantedFile = QStringLiteral("wanted"),
                  wantedMacro = QStringLiteral("wanted-macro"), macro = QStringLiteral("macro");
    Arguments a;
    a.json = p.isSet(QStringLiteral("json"));
    a.all = p.isSet(QStringLiteral("all"));
    for (const QString& o : {parallel, wantedFile, wantedMacro, macro}) {
        if (p.values(o).size() > 1) {
            error = QStringLiteral("--%1 can be given once").arg(o);
            return std::nullopt;
        }
    }
    if (p.isSet(parallel)) {
        bool ok = false;
        const QString value = p.value(parallel);
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > BatchParallelMax) {
            error = QStringLiteral("--parallel wants a whole number from 1 to %1, not \"%2\"")
                        .arg(BatchParallelMax)
                        .arg(value);
            return std::nullopt;
        }
        a.parallel = n;
    }
    a.macro = p.value(macro);
    if (p.isSet(macro) && a.macro.isEmpty()) {
        error = QStringLiteral("the macro name is empty");
        return std::nullopt;
    }
    a.wantedFile = p.value(wantedFile);
    a.wantedMacro = p.value(wantedMacro);
    if (p.isSet(wantedFile) && p.isSet(wantedMacro)) {
        error = QStringLiteral("give --wanted or --wanted-macro, not both");
        return std::nullopt;
    }
    if ((p.isSet(wantedFile) && a.wantedFile.isEmpty()) || (p.isSet(wantedMacro) && a.wantedMacro.isEmpty())) {
        error = QStringLiteral("the wanted state's name is empty");
        return std::nullopt;
    }
    const QStringList files = p.positionalArguments();
    if (files.size() > 1) {
        error = QStringLiteral("only one selection file can be checked");
        return std::nullopt;
    }
    if (!files.isEmpty()) {
        a.file = files.front();
        if (a.file.isEmpty()) {
            error = QStringLiteral("the file name is empty");
            return std::nullopt;
        }
    }
    const int sources = int(!files.isEmpty()) + int(p.isSet(macro)) + int(a.all);
    if (sources != 1) {
        error = sources == 0 ? QStringLiteral("give a selection file, --macro NAME or --all")
                             : QStringLiteral("give one of a selection file, --macro NAME and --all");
        return std::nullopt;
    }
    return a;
}

QByteArray StatusCommand::json(const FleetRow& r, bool withDrift)
{
    const FleetStatus s = r.status.value_or(FleetStatus{});
    auto orNull = [](const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    QJsonObject o;
    o.insert(QStringLiteral("name"), r.computer.name);
    o.insert(QStringLiteral("address"), s.address.isEmpty() ? r.computer.address : s.address);
    const std::optional<int> port = PackRun::parsePort(r.computer.port);
    o.insert(QStringLiteral("port"), port ? QJsonValue(*port) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("state"), fleetStateKey(s.state));
    for (const DeviceClassInfo& c : kDeviceClasses)
        o.insert(QString::fromLatin1(c.key), orNull(classWord(r, c.id)));
    o.insert(QStringLiteral("agent_name"), orNull(s.agentName));
    o.insert(QStringLiteral("mac"), orNull(s.mac));
    o.insert(QStringLiteral("checked"), orNull(FleetCsv::isoUtc(s.checked)));
    if (withDrift)
        o.insert(QStringLiteral("drift"), QJsonArray::fromStringList(WantedState::driftKeys(r.drift)));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QList<QByteArray> StatusCommand::text(const QList<FleetRow>& rows, bool withDrift)
{
    // Columns: who, port, state, the four classes, agent name, MAC, checked, drift.
    QList<QStringList> cells;
    for (const FleetRow& r : rows) {
        const FleetStatus s = r.status.value_or(FleetStatus{});
        QStringList c;
        c << printable(r.computer.address.isEmpty() ? r.computer.name : r.computer.address)
          << printable(r.computer.port) << fleetStateKey(s.state);
        for (const DeviceClassInfo& d : kDeviceClasses) {
            const QString w = classWord(r, d.id);
            c << (w.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(d.key) + QLatin1Char('=') + w);
        }
        c << (s.agentName.isEmpty() ? QStringLiteral("-") : printable(s.agentName))
          << (s.mac.isEmpty() ? QStringLiteral("-") : s.mac) << FleetCsv::isoUtc(s.checked);
        if (withDrift)
            c << (r.drift.isEmpty()
                      ? QStringLiteral("-")
                      : QStringLiteral("drift=") + WantedState::driftKeys(r.drift).join(QLatin1Char(',')));
        cells << c;
    }
    QList<qsizetype> widths;
    for (const QStringList& c : cells) {
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], c[i].size());
        }
    }
    QList<QByteArray> out;
    for (const QStringList& c : cells) {
        QString l;
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (i > 0)
                l += QStringLiteral("  ");
            l += i + 1 < c.size() ? c[i].leftJustified(widths[i]) : c[i];
        }
        out << line(l);
    }
    return out;
}

int StatusCommand::run(const QStringList& args, ISettingsStore& store, const Services& services,
                       const std::function<void(const QByteArray&)>& out,
                       const std::function<void(const QByteArray&)>& err)
{
    auto bad = [&err](const QString& text) {
        err(line(QStringLiteral("zelmora-batch: ") + text));
        return BadInput;
    };
    CommandLine cl(QStringLiteral("zelmora-batch"),
                   QStringLiteral("Checks the state of every computer of a selection file, a macro or (--all) the "
                                  "computer list and changes nothing on them. Exit status: 0 every computer ok and "
                                  "none drifted, 1 otherwise, 2 bad input."));
    addOptions(cl.parser());
    if (const std::optional<int> exit = cl.parse(QStringList{QStringLiteral("zelmora-batch")} + args, out, err))
        return *exit;
    QString error;
    const std::optional<Arguments> a = arguments(cl.parser(), error);
    if (!a)
        return cl.fail(error, err);

    try {
        applyProgramSettings(store);
    } catch (const Error& e) {
        return bad(QStringLiteral("the settings cannot be read: ") + e.text());
    }
    MessageTable::fill(isRussian() ? MessageLanguage::Russian : MessageLanguage::English);
    readRunSettings(store);

    // Everything is read and judged before any computer is contacted.
    QList<FleetRow> rows;
    if (a->all) {
        if (DataDir().isEmpty())
            return bad(QStringLiteral("no data folder is set (DirAdmin), so there is no computer list"));
        try {
            const ComputerFile file(ListFilePath());
            if (!file.exists())
                return bad(QStringLiteral("%1: no such file").arg(ListFilePath()));
            for (const ComputerRecord& record : file.readAll())
                rows << FleetRow{
                    PackRow{true, record.IpAddress, record.ComputerName, record.PortText, passwordOf(record)},
                    record.Comment,
                    std::nullopt,
                    {}};
        } catch (const Error& e) {
            return bad(QStringLiteral("%1: %2").arg(ListFilePath(), e.text()));
        }
    } else {
        QString path = a->file;
        if (!a->macro.isEmpty()) {
            const std::optional<QString> p = macroPath(a->macro, error);
            if (!p)
                return bad(error);
            path = *p;
        }
        const std::optional<LoadedSelection> loaded = loadSelection(path, !a->macro.isEmpty(), a->macro, error);
        if (!loaded)
            return bad(error);
        for (const PackRow& r : loaded->rows)
            rows << FleetRow{r, QString(), std::nullopt, {}};
    }

    std::optional<WantedState> wanted;
    if (!a->wantedFile.isEmpty() || !a->wantedMacro.isEmpty()) {
        QString path = a->wantedFile;
        if (!a->wantedMacro.isEmpty()) {
            const std::optional<QString> p = macroPath(a->wantedMacro, error);
            if (!p)
                return bad(error);
            path = *p;
        }
        const std::optional<LoadedSelection> loaded =
            loadSelection(path, !a->wantedMacro.isEmpty(), a->wantedMacro, error);
        if (!loaded)
            return bad(error);
        wanted = WantedState::fromOptions(loaded->options.value_or(PackOptions{}));
        if (!wanted->wantsAnything())
            return bad(QStringLiteral("%1 ticks no device class, so it wants nothing").arg(path));
    }

    auto discovery = std::make_shared<const AddressDiscovery>(services.resolver, services.macLookup);
    SystemSleeper sleeper;
    SystemClock clock;
    FleetSweep sweep([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
    sweep.setParallel(a->parallel.value_or(BatchParallel()));
    std::mutex mutex;
    sweep.run(
        [&] {
            QList<PackRow> computers;
            for (const FleetRow& r : rows)
                computers << r.computer;
            return computers;
        }(),
        [&](int index, const FleetStatus& status) {
            std::lock_guard lock(mutex);
            rows[index].status = status;
        });

    bool allOk = true;
    for (FleetRow& r : rows) {
        if (wanted && r.status)
            r.drift = wanted->drift(*r.status);
        if (!r.status || r.status->state != FleetState::Ok || !r.drift.isEmpty())
            allOk = false;
    }
    if (a->json) {
        for (const FleetRow& r : rows)
            out(json(r, wanted.has_value()));
    } else {
        for (const QByteArray& l : text(rows, wanted.has_value()))
            out(l);
    }
    return allOk ? AllOk : SomeNotOk;
}

} // namespace zelmora
