// Pinned computers through the console's windows: Trust computer reads the
// key and pins it when confirmed, Connect then talks over TLS, and a key that
// is not the pin is refused with both fingerprints before anything is sent.
// stunnel4 on loopback puts TLS in front of the agent simulator.

#include "TlsTunnel.h"
#include "agent/TlsPinFile.h"
#include "base/Messages.h"
#include "test_connect_fixture.h"
#include "widgets/ErrorReport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace zelmora;
using namespace zelmora::test;
using zelmora::testing::StunnelProcess;
using zelmora::testing::TestKey;

namespace {

struct TlsAgent {
    AgentSim sim;
    TestKey key;
    StunnelProcess tunnel;
    bool start(const QStringList& args) { return sim.start(args) && tunnel.start(key, sim.port()); }
    QString portText() const { return QString::number(tunnel.port()); }
};

void trustRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->TrustComputer1->trigger(); });
}

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

} // namespace

class TestConnectTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (zelmora::testing::stunnelProgram().isEmpty())
            QSKIP("stunnel4 is not installed (scripts/deps.sh installs it)");
        if (lab::insideLab())
            QSKIP("loopback only");
    }
    void init()
    {
        forgetModalWaits();
        ConnectionState::reset();
    }

    void trustOnFirstUseThenConnect()
    {
        TlsAgent agent;
        QVERIFY2(agent.start({"--name", "PC-TLS"}), qPrintable(agent.sim.error() + agent.tunnel.error()));
        ConnectFixture f({{QStringLiteral("127.0.0.1"), "pc", agent.portText(), ""}});
        // The row's own menu holds it too.
        QVERIFY(Vantor->sListView1->actions().contains(Vantor->TrustComputer1));

        trustRow(0);
        const QString trusted = extraMessage(ExtraMsg::TlsTrusted).arg("127.0.0.1:" + agent.portText());
        QVERIFY(waitUntil([&] { return f.allTexts().contains(trusted); }, 10000));
        QCOMPARE(f.messages.size(), 2);
        QCOMPARE(f.messages[0].kind, MsgKind::Confirmation);
        QVERIFY(f.messages[0].text.contains(QString::fromLatin1(agent.key.fingerprint())));
        QCOMPARE(tls::loadPins(tls::pinFilePath()).find("127.0.0.1", agent.tunnel.port()).value(),
                 agent.key.fingerprint());
        // Reading the key sent the agent nothing.
        QVERIFY(agent.sim.transcript().isEmpty());

        f.messages.clear();
        auto ran = whenModal("FormConnect", [&](QWidget* w) {
            QCOMPARE(FormConnect->sL_PC->text(), QStringLiteral("PC-TLS"));
            QVERIFY(FormConnect->IdTCPClient1.client().isTls());
            w->findChild<QPushButton*>("spBDisCon")->click();
        });
        connectRow(0);
        QVERIFY(*ran);
        QTRY_COMPARE(agent.sim.transcript(), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
    }

    void keyThatIsNotThePinIsRefused_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Russian") << 1;
    }
    void keyThatIsNotThePinIsRefused()
    {
        QFETCH(int, language);
        TlsAgent agent;
        QVERIFY2(agent.start({}), qPrintable(agent.sim.error() + agent.tunnel.error()));
        ConnectFixture f({{QStringLiteral("127.0.0.1"), "pc", agent.portText(), ""}}, language);
        const QByteArray pinned(64, 'c');
        tls::setPin(tls::pinFilePath(), "127.0.0.1", agent.tunnel.port(), pinned);
        connectRow(0);
        QCOMPARE(f.messages.size(), 1);
        const QString expected = extraMessage(ExtraMsg::TlsKeyMismatch, language == 1)
                                     .arg("127.0.0.1:" + agent.portText(), QString::fromLatin1(pinned),
                                          QString::fromLatin1(agent.key.fingerprint()));
        QCOMPARE(f.messages[0].text, expected);
        QCOMPARE(f.messages[0].kind, MsgKind::Warning);
        QVERIFY(!FormConnect->IdTCPClient1.isConnected());
        QTest::qWait(200);
        QVERIFY(agent.sim.transcript().isEmpty());
    }
};

QTEST_MAIN(TestConnectTls)
#include "test_connect_tls.moc"
