#include "batch/BatchCommand.h"

#include "base/ControlText.h"

#include "agent/AddressDiscovery.h"
#include "audit/AuditTrail.h"
#include "base/CommandLine.h"
#include "base/ControlText.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/BatchReport.h"
#include "batch/MacroName.h"
#include "batch/RunSettings.h"
#include "batch/SelectionFile.h"
#include "batch/SessionPackAgent.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "records/SafeFile.h"
#include "records/SiteSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace zelmora {
namespace {

constexpr int kRecordSize = 355;

QByteArray line(const QString& text) { return text.toUtf8() + '\n'; }

} // namespace

void BatchCommand::addOptions(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The selection file (.pac) to run."),
                                 QStringLiteral("[FILE]"));
    parser.addOptions({
        {QStringLiteral("macro"), QStringLiteral("Run the macro NAME of the data folder instead of a file."),
         QStringLiteral("NAME")},
        {QStringLiteral("parallel"),
         QStringLiteral("Work on N computers at once, 1 to %1 (default: the BatchParallel setting).")
             .arg(BatchParallelMax),
         QStringLiteral("N")},
        {QStringLiteral("json"),
         QStringLiteral("Print one JSON object per computer and a closing summary object instead of the log.")},
        {QStringLiteral("junit"), QStringLiteral("Also write a JUnit XML report to FILE, one test case per computer."),
         QStringLiteral("FILE")},
        {QStringLiteral("only-failed"),
         QStringLiteral("Run only the computers that failed or were unavailable in FILE, an earlier --json output."),
         QStringLiteral("FILE")},
        // Answered by the status command before this parser sees it.
        {QStringLiteral("status"), QStringLiteral("Check the state of every computer instead of running "
                                                  "(zelmora-batch --status --help says more).")},
    });
}

std::optional<BatchCommand::Arguments> BatchCommand::arguments(const QCommandLineParser& parser, QString& error)
{
    Arguments a;
    a.json = parser.isSet(QStringLiteral("json"));
    a.junit = parser.value(QStringLiteral("junit"));
    a.onlyFailed = parser.value(QStringLiteral("only-failed"));
    for (const char* option : {"junit", "only-failed"}) {
        if (parser.isSet(QLatin1String(option)) && parser.value(QLatin1String(option)).isEmpty()) {
            error = QStringLiteral("--%1 needs a file name").arg(QLatin1String(option));
            return std::nullopt;
        }
    }
    const QStringList macros = parser.values(QStringLiteral("macro"));
    if (macros.size() > 1) {
        error = QStringLiteral("only one macro can be run");
        return std::nullopt;
    }
    if (!macros.isEmpty()) {
        a.macro = macros.first();
        if (a.macro.isEmpty()) {
            error = QStringLiteral("the macro name is empty");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("parallel"))) {
        const QString value = parser.value(QStringLiteral("parallel"));
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > BatchParallelMax) {
            error = QStringLiteral("--parallel wants a whole number from 1 to %1, not \"%2\"")
                        .arg(BatchParallelMax)
                        .arg(value);
            return std::nullopt;
        }
        a.parallel = n;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        error = QStringLiteral("only one selection file can be run");
        return std::nullopt;
    }
    const bool haveFile = !files.isEmpty();
    if (haveFile == !macros.isEmpty()) {
        error = haveFile ? QStringLiteral("give a selection file or --macro, not both")
                         : QStringLiteral("give a selection file or --macro NAME");
        return std::nullopt;
    }
    if (haveFile) {
        a.file = files.first();
        if (a.file.isEmpty()) {
            error = QStringLiteral("the file name is empty");
            return std::nullopt;
        }
    }
    return a;
}

QString BatchCommand::damage(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("it holds no computers");
    if (bytes.size() % kRecordSize != 0)
        return QStringLiteral("its size (%1 bytes) is not a whole number of %2-byte records")
            .arg(bytes.size())
            .arg(kRecordSize);
    struct Field {
        int offset;
        int capacity;
        const char* what;
    };
    const Field fields[] = {{0, 20, "address"}, {21, 50, "name"}, {72, 10, "port"}, {83, 255, "password"}};
    const qsizetype records = bytes.size() / kRecordSize;
    for (qsizetype r = 0; r < records; ++r) {
        const auto* record = reinterpret_cast<const unsigned char*>(bytes.constData()) + r * kRecordSize;
        for (const Field& f : fields) {
            if (record[f.offset] > f.capacity)
                return QStringLiteral("record %1: the %2 is longer than its field")
                    .arg(r + 1)
                    .arg(QLatin1String(f.what));
        }
        for (int b = 339; b < kRecordSize; ++b) {
            if (record[b] > 1 || (r > 0 && record[b] != 0))
                return QStringLiteral("record %1: option byte %2 is %3").arg(r + 1).arg(b - 339).arg(record[b]);
        }
    }
    return {};
}

int BatchCommand::run(const QStringList& args, ISettingsStore& store, const Services& services,
                      const std::function<void(const QByteArray&)>& out,
                      const std::function<void(const QByteArray&)>& err)
{
    auto bad = [&err](const QString& text) {
        err(line(QStringLiteral("zelmora-batch: ") + text));
        return BadInput;
    };
    CommandLine cl(QStringLiteral("zelmora-batch"),
                   QStringLiteral("Runs a selection file or a macro of the console's data folder with the options\n"
                                  "stored in it, and prints the log; a one-line summary goes to standard error.\n"
                                  "Exit status: 0 every step succeeded, 1 some failed, 2 bad input, 4 only\n"
                                  "computers that could not be reached failed."));
    addOptions(cl.parser());
    if (const std::optional<int> exit = cl.parse(QStringList{cl.program()} + args, out, err))
        return *exit;
    QString error;
    const std::optional<Arguments> a = arguments(cl.parser(), error);
    if (!a)
        return cl.fail(error, err);

    // The console's settings: a missing DirAdmin matters only for a macro.
    try {
        applyProgramSettings(store);
    } catch (const Error& e) {
        return bad(QStringLiteral("the settings cannot be read: ") + e.text());
    }
    MessageTable::fill(isRussian() ? MessageLanguage::Russian : MessageLanguage::English);
    readRunSettings(store);
    AuditTrail::programWide().readSettings(store);
    // What an earlier run of this user could not write goes first.
    AuditTrail::programWide().flush(AuditTrail::RetryLockWaitMs);

    QString path = a->file;
    if (!a->macro.isEmpty()) {
        if (DataDir().isEmpty())
            return bad(QStringLiteral("no data folder is set (DirAdmin), so there are no macros"));
        if (MacroName::check(a->macro) != MacroNameCheck::Ok)
            return bad(QStringLiteral("\"%1\" cannot be a macro name").arg(a->macro));
        path = MacroName::filePath(a->macro);
    }

    // Read once, through the same checks as the console (plain files of ours
    // only, size capped); then judged whole before anything runs.
    QByteArray bytes;
    try {
        if (!SafeFile::exists(path)) {
            if (!a->macro.isEmpty())
                return bad(QStringLiteral("there is no macro \"%1\" (%2)").arg(a->macro, path));
            return bad(QStringLiteral("%1: no such file").arg(path));
        }
        bytes = SafeFile::readAll(path, SelectionFile::MaxBytes);
    } catch (const Error& e) {
        return bad(QStringLiteral("%1: %2").arg(path, e.text()));
    }
    const QString damaged = damage(bytes);
    if (!damaged.isEmpty())
        return bad(QStringLiteral("%1 is damaged: %2").arg(path, damaged));
    const LoadedSelection loaded = SelectionFile::decode(bytes);

    PackInput input{loaded.rows, loaded.options.value_or(PackOptions{})};
    if (!a->onlyFailed.isEmpty()) {
        // The computers that did not make it last time, matched by the row's
        // address, name and port; every other row is left out.
        QList<BatchReport::RowKey> again;
        try {
            QString why;
            const std::optional<QList<BatchReport::RowKey>> keys =
                BatchReport::notOkIn(SafeFile::readAll(a->onlyFailed, MaxJsonBytes), why);
            if (!keys)
                return bad(QStringLiteral("%1: %2").arg(a->onlyFailed, why));
            again = *keys;
        } catch (const Error& e) {
            return bad(QStringLiteral("%1: %2").arg(a->onlyFailed, e.text()));
        }
        for (PackRow& row : input.rows)
            row.ticked = row.ticked && again.contains(BatchReport::keyOf(row));
    }
    const int parallel = a->parallel.value_or(BatchParallel());

    // Every computer has a connection and connection values of its own; the
    // lines go out as the run passes them on.
    auto discovery = std::make_shared<const AddressDiscovery>(services.resolver, services.macLookup);
    std::unique_ptr<IPackAgent> agent = SessionPackAgent::withOwnConnection(discovery);
    SystemSleeper sleeper;
    PackRun::LineSink sink;
    if (!a->json)
        // One language for the whole run: each line is put into words at once.
        sink = [&out](const LogLine& said) { out(line(visibleControls(said.text()))); };
    PackRun packRun(*agent, sleeper, sink);
    packRun.setParallel(parallel, [discovery] { return SessionPackAgent::withOwnConnection(discovery); });
    packRun.setAudit(&AuditTrail::programWide());
    QElapsedTimer clock;
    clock.start();
    const PackRunResult& result = packRun.run(std::move(input));
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // What the journal could not take during the run gets one more chance
    // now; what it still cannot take is said, never dropped silently.
    const AuditTrail::Recorded audit = AuditTrail::programWide().flush();
    if (!audit.written) {
        // This process ends here: what waits is also shown on standard error
        // (a timer's journal keeps it). What the user's spool holds is
        // written by the next program of this user; what only this process
        // held is gone with it, so it is said.
        err(line(QStringLiteral("zelmora-batch: the audit journal could not be written (%1); its entries follow")
                     .arg(audit.error)));
        for (const AuditEntry& entry : AuditTrail::programWide().unwritten())
            err(entry.toJsonLine() + '\n');
        if (audit.spooled > 0)
            err(line(
                QStringLiteral("zelmora-batch: %1 of them wait to be written at the next chance").arg(audit.spooled)));
        if (audit.pending > audit.spooled)
            err(line(QStringLiteral("zelmora-batch: %1 of them could not be kept for a next chance")
                         .arg(audit.pending - audit.spooled)));
        AuditTrail::programWide().takePending();
    }

    int status = BatchReport::exitStatus(result);
    const BatchReport::Counts counts = BatchReport::count(result);
    if (a->json) {
        for (const PackComputerResult& pc : result.computers)
            out(BatchReport::computerJson(pc, loaded.rows.value(pc.row)));
        out(BatchReport::summaryJson(counts, status));
    }
    if (!a->junit.isEmpty()) {
        const QString suite = a->macro.isEmpty() ? QFileInfo(path).fileName() : QStringLiteral("macro ") + a->macro;
        try {
            SafeFile::write(a->junit, BatchReport::junit(result, loaded.rows, suite, seconds));
        } catch (const Error& e) {
            err(line(
                QStringLiteral("zelmora-batch: the JUnit report was not written: %1: %2").arg(a->junit, e.text())));
            status = SomeFailed;
        }
    }
    err(line(BatchReport::summaryLine(counts)));
    return status;
}

} // namespace zelmora
