// The console's own windows with distinctive passwords: a connection with the
// stored password of a list row, and one with passwords typed into the
// password prompt (wrong first). Nothing the windows show, the messages, the
// process's output (the simulator's included) or any file the run leaves
// (data folder, settings, screenshots of the prompt with a typed password)
// may hold a password in clear.

#include "SecretSearch.h"
#include "test_connect_fixture.h"

#include "base/Messages.h"
#include "widgets/ErrorReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const QString kStored = QStringLiteral("Hs6&stored-Щ3w");
const QString kWrong = QStringLiteral("Lp4*typed-wrong");
const QString kRight = QStringLiteral("Mn9@typed-Эright");
const QStringList kAll = {kStored, kWrong, kRight};

void click(QWidget* window, const char* name) { window->findChild<QPushButton*>(name)->click(); }

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

// Every text a window of the program shows right now.
QStringList shownTexts()
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->echoMode() == QLineEdit::Normal)
            out << edit->text();
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        out << w->windowTitle() << w->toolTip() << w->accessibleName();
    }
    return out;
}

} // namespace

class TestSecretsWindows : public QObject {
    Q_OBJECT

private slots:
    void connectionsLeaveNoPasswordInClear()
    {
        const QString home = qEnvironmentVariable("ZELMORA_TEST_HOME", QDir::homePath());
        const QString outputPath = home + QStringLiteral("/captured-output.txt");
        QStringList seen;
        QStringList messages;
        {
            CaptureOutput capture(outputPath);
            AgentSim stored, typed;
            QVERIFY2(stored.start({"--password", kStored, "--name", "STORED-PC"}), qPrintable(stored.error()));
            QVERIFY2(typed.start({"--password", kRight, "--name", "TYPED-PC"}), qPrintable(typed.error()));
            ConnectFixture f({{AgentSim::address(), "stored", stored.portText(), kStored},
                              {AgentSim::address(), "typed", typed.portText(), ""}});

            auto device = whenModal("FormConnect", [&](QWidget* w) {
                seen << shownTexts();
                click(w, "spBDisCon");
            });
            connectRow(0);
            QVERIFY(*device);

            whenModal("FormPas", [&](QWidget* w) {
                auto* edit = w->findChild<QLineEdit*>("sEdit1");
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                edit->setText(kWrong);
                seen << shownTexts();
                w->grab().save(home + QStringLiteral("/password-prompt.png"));
                click(w, "sButton1");
                QVERIFY(edit->text().isEmpty()); // the field forgets a refused password
                edit->setText(kRight);
                click(w, "sButton1");
            });
            auto second = whenModal("FormConnect", [&](QWidget* w) {
                seen << shownTexts();
                click(w, "spBDisCon");
            });
            connectRow(1);
            QVERIFY(*second);
            messages = f.allTexts();
            QVERIFY(messages.contains(MessageTable::text(Msg::WrongPassword)));

            // The list file holds the stored password, enciphered only.
            int searched = 0;
            QCOMPARE(filesWithLeaks(f.dir.path(), kAll, searched), QStringList());
            QVERIFY(searched >= 2); // the list and the settings
        }
        QFile output(outputPath);
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray captured = output.readAll();
        QCOMPARE(leakIn(captured, kAll), QString());
        QCOMPARE(leakIn(seen.join('\n').toUtf8(), kAll), QString());
        QCOMPARE(leakIn(messages.join('\n').toUtf8(), kAll), QString());
        int searched = 0;
        QCOMPARE(filesWithLeaks(home, kAll, searched), QStringList());
        QVERIFY(QFile::exists(home + QStringLiteral("/password-prompt.png")));
    }
};

QTEST_MAIN(TestSecretsWindows)
#include "test_secrets_windows.moc"
