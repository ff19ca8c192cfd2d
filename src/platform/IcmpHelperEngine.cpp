#include "platform/IcmpHelperEngine.h"

#include "platform/IcmpHelperProtocol.h"

#include <utility>

namespace zelmora {

namespace {
constexpr int StartTimeoutMs = 3000;
// The helper answers within the echo's own timeout; allow for scheduling.
constexpr int AnswerGraceMs = 2000;
} // namespace

IcmpHelperEngine::IcmpHelperEngine(QString helperPath) : m_path(std::move(helperPath)) {}

IcmpHelperEngine::~IcmpHelperEngine() { close(); }

QString IcmpHelperEngine::method() const { return m_process.running() ? QStringLiteral("helper") : QString(); }

QString IcmpHelperEngine::open(bool* notPermitted)
{
    if (notPermitted)
        *notPermitted = false;
    bool missing = false;
    const QString why = m_process.start(m_path, &missing);
    if (!why.isEmpty()) {
        if (notPermitted)
            *notPermitted = missing;
        return missing ? QStringLiteral("the ICMP helper is not installed (") + why + QStringLiteral(")") : why;
    }
    QByteArray greeting;
    if (!m_process.readLine(&greeting, StartTimeoutMs)) {
        m_process.stop();
        return QStringLiteral("the ICMP helper did not start");
    }
    if (greeting == "READY")
        return {};
    m_process.stop();
    if (greeting.startsWith("DENIED ")) {
        if (notPermitted)
            *notPermitted = true;
        return QStringLiteral("the ICMP helper ") + m_path + QStringLiteral(" lacks its privilege (") +
               QString::fromLatin1(greeting.mid(7)) + QStringLiteral(")");
    }
    if (greeting.startsWith("ERROR "))
        return QString::fromLatin1(greeting.mid(6));
    return QStringLiteral("the ICMP helper sent an unexpected greeting");
}

EchoResult IcmpHelperEngine::echo(const EchoRequest& request)
{
    EchoResult failed;
    failed.kind = EchoResult::Kind::Error;
    failed.sequence = request.sequence;
    if (!m_process.running()) {
        failed.error = QStringLiteral("the ICMP helper is not running");
        return failed;
    }
    QByteArray answer;
    if (!m_process.writeLine(icmphelper::formatRequest(request)) ||
        !m_process.readLine(&answer, request.timeoutMs + AnswerGraceMs)) {
        m_process.stop();
        failed.error = QStringLiteral("the ICMP helper stopped answering");
        return failed;
    }
    std::optional<EchoResult> result = icmphelper::parseResult(answer);
    if (!result || (result->kind == EchoResult::Kind::Reply && result->sequence != request.sequence)) {
        m_process.stop();
        failed.error = QStringLiteral("the ICMP helper sent a malformed answer");
        return failed;
    }
    result->sequence = request.sequence;
    return *result;
}

void IcmpHelperEngine::close() { m_process.stop(); }

} // namespace zelmora
