// The ping and trace windows under the offscreen platform, over scripted
// probes: the log they show, the Close button's texts, what closing does, and
// screenshots of both after a run in both languages.
#include "ScriptedIcmp.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/TsanAnnotations.h"
#include "base/UiPost.h"
#include "platform/SettingsStore.h"
#include "tools/PingEngine.h"
#include "tools/ui/PingWindow.h"
#include "tools/ui/PingWorker.h"
#include "tools/ui/TraceWindow.h"
#include "widgets/CaptionApply.h"
#include "widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <mutex>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const std::uint32_t hostB = ip(10, 77, 0, 2);
const std::uint32_t router1 = ip(10, 77, 0, 254);
const std::uint32_t router2 = ip(10, 77, 1, 2);
const std::uint32_t hostC = ip(10, 77, 2, 1);

QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void shoot(QWidget* w, const QString& name)
{
#ifdef ZELMORA_TSAN
    // Qt converts images on its own uninstrumented thread pool; the normal
    // build takes the screenshots.
    (void)w;
    (void)name;
    return;
#endif
    const QString dir = QStringLiteral(ZELMORA_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name);
}

TFormTracert::Parts scriptedTrace(FakeClock* clock, std::shared_ptr<ScriptedProbe>* keep = nullptr,
                                  std::function<void(const EchoRequest&)> onEcho = {})
{
    auto probe = std::make_shared<ScriptedProbe>(clock);
    probe->onEcho = std::move(onEcho);
    probe->fallback = [](const EchoRequest& r) {
        if (r.ttl == 1)
            return exceeded(router1, 1);
        if (r.ttl == 2)
            return r.sequence % 3 == 1 ? silence() : exceeded(router2, 4);
        return reply(hostC, 28, 62, 7);
    };
    auto lookup = std::make_shared<ScriptedLookup>();
    lookup->names.insert("host-c", hostC);
    lookup->reverseNames.insert(router1, "router-1");
    lookup->reverseNames.insert(hostC, "host-c");
    if (keep)
        *keep = probe;
    return {probe, lookup, std::shared_ptr<IClock>(clock, [](IClock*) {})};
}

} // namespace

class TestToolsGui : public QObject {
    Q_OBJECT
    FakeClock m_clock;

private slots:
    void initTestCase() { UiPost::install(); }

    void pingRunShowsLinesAndRestoresButtons()
    {
        TFormPing w;
        auto probe = std::make_shared<ScriptedProbe>();
        probe->script = {reply(hostB, 60, 64, 0), reply(hostB, 60, 64, 15), silence()};
        auto lookup = std::make_shared<ScriptedLookup>();
        lookup->names.insert("host-b", hostB);
        w.setEngine(std::make_shared<PingEngine>(probe, lookup));
        w.show();
        QCOMPARE(w.edtHost->text(), QStringLiteral("zelmora.example.org"));
        QCOMPARE(w.spnPing->value(), 4);
        w.edtHost->setText(QStringLiteral("http://host-b"));
        w.spnPing->setValue(3);
        w.btnPing->click();
        QVERIFY(!w.btnPing->isEnabled());
        QTRY_VERIFY(w.btnPing->isEnabled());
        QCOMPARE(w.sButton1->text(), QStringLiteral("Close"));
        QCOMPARE(items(w.lstReplies),
                 (QStringList{"Pinging: host-b.      Please wait !", "",
                              "60 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time<1 ms",
                              "60 bytes from 10.77.0.2: icmp_seq=2 ttl=64 time=15 ms",
                              "0 bytes from 0.0.0.0: icmp_seq=3 ttl=0 time<1 ms", "",
                              "Ping statistics: ", "   Packets: Sent = 3, Received = 2, Lost = 1", ""}));
        shoot(&w, QStringLiteral("ping-en.png"));
        w.RussianLang_FormPing();
        shoot(&w, QStringLiteral("ping-ru.png"));
        w.EnglishLang_FormPing();

        // Closing empties the list but keeps the host and the count.
        w.sButton1->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.lstReplies->count(), 0);
        QCOMPARE(w.edtHost->text(), QStringLiteral("http://host-b"));
        QCOMPARE(w.spnPing->value(), 3);
    }

    void pingStartsWithTheHomePageHost_data()
    {
        QTest::addColumn<QString>("homePage");
        QTest::addColumn<QString>("host");
        QTest::newRow("default") << QString() << "zelmora.example.org";
        QTest::newRow("own home page") << "http://intranet.example.org:8080/zelmora"
                                       << "intranet.example.org";
        QTest::newRow("not a web address") << "file:///etc/passwd"
                                           << "zelmora.example.org";
    }

    void pingStartsWithTheHomePageHost()
    {
        QFETCH(QString, homePage);
        QFETCH(QString, host);
        QTemporaryDir dir;
        auto store = std::make_shared<FileSettingsStore>(dir.filePath("u.conf"), dir.filePath("s.conf"));
        if (!homePage.isEmpty())
            store->writeString(QStringLiteral("HomePage"), homePage);
        setSettingsStore(store);
        const auto restore = qScopeGuard([] { setSettingsStore(nullptr); });
        TFormPing w;
        QCOMPARE(w.edtHost->text(), host);
    }

    void pingCountField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("empty counts as 1") << "" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("over") << "99" << 12;
        QTest::newRow("inside") << "7" << 7;
    }

    void pingCountField()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        TFormPing w;
        auto* edit = w.spnPing->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClicks(edit, QStringLiteral("x")); // not a digit: refused
        QCOMPARE(edit->text(), typed);
        QGuiApplication::clipboard()->setText(QStringLiteral("x")); // nor pasted
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), typed);
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(w.spnPing, &leave);
        QCOMPARE(w.spnPing->value(), value);
    }

    void pingCloseDuringRunStopsIt()
    {
        TFormPing w;
        auto probe = std::make_shared<ScriptedProbe>();
        std::atomic<bool> release{false};
        probe->fallback = [&](const EchoRequest&) {
            while (!release)
                QThread::msleep(1);
            return reply(hostB, 60, 64, 0);
        };
        auto lookup = std::make_shared<ScriptedLookup>();
        lookup->names.insert("host-b", hostB);
        w.setEngine(std::make_shared<PingEngine>(probe, lookup));
        w.show();
        w.edtHost->setText("host-b");
        w.btnPing->click();
        QTRY_COMPARE(w.lstReplies->count(), 2);
        QCOMPARE(w.sButton1->text(), QStringLiteral("Please wait !"));
        w.close();
        QVERIFY(w.btnPing->isEnabled());
        QCOMPARE(w.sButton1->text(), QStringLiteral("Close"));
        release = true;
        QVERIFY(w.waitForRuns(5000));
        QCoreApplication::processEvents();
        QCOMPARE(w.lstReplies->count(), 0); // the echo in progress added nothing
        QCOMPARE(probe->requests.size(), std::size_t(1));
    }

    void pingWorkerIsNamedAndNicer()
    {
        // What the worker looks like from inside an echo: its name for
        // debuggers (Qt's and the system's) and its scheduling.
        struct Seen {
            std::mutex m;
            QString qtName;
            QString osName;
            QThread::Priority priority = QThread::InheritPriority;
            int nice = -100;
            bool onUiThread = true;
        } seen;
        errno = 0;
        const int uiNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        QCOMPARE(errno, 0);

        TFormPing w;
        auto probe = std::make_shared<ScriptedProbe>();
        probe->onEcho = [&](const EchoRequest&) {
            std::lock_guard lock(seen.m);
            QThread* self = QThread::currentThread();
            seen.qtName = self->objectName();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen.osName = QString::fromLatin1(name);
            seen.priority = self->priority();
            seen.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            seen.onUiThread = self == qApp->thread();
        };
        probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 0); };
        auto lookup = std::make_shared<ScriptedLookup>();
        lookup->names.insert("host-b", hostB);
        w.setEngine(std::make_shared<PingEngine>(probe, lookup));
        w.show();
        w.edtHost->setText("host-b");
        w.spnPing->setValue(1);
        w.btnPing->click();
        QTRY_VERIFY(w.btnPing->isEnabled());
        QVERIFY(w.waitForRuns(5000));
        std::lock_guard lock(seen.m);
        QVERIFY(!seen.onUiThread);
        QCOMPARE(seen.qtName, QStringLiteral("PingName"));
        QCOMPARE(seen.osName, QStringLiteral("PingName"));
        QVERIFY(seen.priority < QThread::NormalPriority);
        QCOMPARE(seen.nice, std::min(uiNice + PingThread::NiceSteps, 19));
    }

    void toolsDropTheHttpPrefixOnce_data()
    {
        QTest::addColumn<bool>("tracert");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("ping, upper case") << false << "HTTP://host-b"
                                          << "host-b";
        QTest::newRow("ping, prefix twice") << false << "http://http://host-b"
                                            << "http://host-b";
        QTest::newRow("tracert, upper case") << true << "HTTP://host-c"
                                             << "host-c";
        QTest::newRow("tracert, prefix twice") << true << "http://http://host-c"
                                               << "http://host-c";
        QTest::newRow("tracert, plain") << true << "host-c"
                                        << "host-c";
    }

    void toolsDropTheHttpPrefixOnce()
    {
        QFETCH(bool, tracert);
        QFETCH(QString, typed);
        QFETCH(QString, resolved);
        auto lookup = std::make_shared<ScriptedLookup>();
        if (tracert) {
            TFormTracert w;
            w.setPartsFactory([&] {
                TFormTracert::Parts parts = scriptedTrace(&m_clock);
                parts.lookup = lookup;
                return parts;
            });
            w.show();
            w.edAddr->setText(typed);
            w.btnStart->click();
            QTRY_VERIFY(w.btnStart->isEnabled());
            QVERIFY(w.waitForTraces(5000));
        } else {
            TFormPing w;
            w.setEngine(std::make_shared<PingEngine>(std::make_shared<ScriptedProbe>(), lookup));
            w.show();
            w.edtHost->setText(typed);
            w.btnPing->click();
            QTRY_VERIFY(w.btnPing->isEnabled());
            QVERIFY(w.waitForRuns(5000));
        }
        QCOMPARE(lookup->asked, QStringList{resolved});
    }

    void windowsAreFixedCentredAndSkinned_data()
    {
        QTest::addColumn<bool>("tracert");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("ping") << false << "PING" << QSize(435, 350);
        QTest::newRow("tracert") << true << "Tracert" << QSize(523, 440);
    }

    void windowsAreFixedCentredAndSkinned()
    {
        QFETCH(bool, tracert);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        std::unique_ptr<QDialog> w;
        if (tracert)
            w = std::make_unique<TFormTracert>();
        else
            w = std::make_unique<TFormPing>();
        for (bool russian : {false, true}) {
            if (auto* t = dynamic_cast<TFormTracert*>(w.get()))
                russian ? t->RussianLang_FormTracert() : t->EnglishLang_FormTracert();
            else
                russian ? static_cast<TFormPing*>(w.get())->RussianLang_FormPing()
                        : static_cast<TFormPing*>(w.get())->EnglishLang_FormPing();
            QCOMPARE(w->windowTitle(), title); // the same in both languages
        }
        w->show();
        QCOMPARE(w->size(), size);
        QCOMPARE(w->minimumSize(), size);
        QCOMPARE(w->maximumSize(), size);
        const QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        w->close();
    }

    void tracertHasItsOwnIcon()
    {
        TFormTracert w;
        QVERIFY(w.testAttribute(Qt::WA_SetWindowIcon));
        QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
        QVERIFY(w.windowIcon().cacheKey() != QApplication::windowIcon().cacheKey());
    }

    void tracertRunAndScreenshots()
    {
        TFormTracert w;
        w.setPartsFactory([this] { return scriptedTrace(&m_clock); });
        w.show();
        QCOMPARE(w.sedCount->value(), 30);
        w.edAddr->setText(QStringLiteral("HTTP://host-c"));
        w.btnStart->click();
        QVERIFY(!w.btnStart->isEnabled());
        QCOMPARE(w.sButton1->text(), QStringLiteral("Please wait !"));
        QTRY_VERIFY(w.btnStart->isEnabled());
        QCOMPARE(w.sButton1->text(), QStringLiteral("Close"));
        QCOMPARE(w.memShowTracert->toPlainText(),
                 QStringLiteral("\nTracing rout to host-c [10.77.2.1]\n"
                                "over maximum of hops: 30:\n"
                                "  1:      1 ms     1 ms     1 ms  router-1[10.77.0.254]\n"
                                "  2:     *         4 ms     4 ms  10.77.1.2\n"
                                "  3:      7 ms     7 ms     7 ms  host-c[10.77.2.1]\n"
                                "Trace complete.\n"));
        shoot(&w, QStringLiteral("tracert-en.png"));
        w.RussianLang_FormTracert();
        shoot(&w, QStringLiteral("tracert-ru.png"));
        w.EnglishLang_FormTracert();
        w.sButton1->click();
        QCOMPARE(w.memShowTracert->toPlainText(), QString());
        QCOMPARE(w.edAddr->text(), QString());
    }

    void tracertFailureGoesBackToIdle_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("log");
        QTest::newRow("unresolvable") << QStringLiteral("nowhere") << QStringLiteral("\nName or service not known\n\n");
        QTest::newRow("unsendable") << QStringLiteral("host-c")
                                    << QStringLiteral("\nTracing rout to host-c [10.77.2.1]\n"
                                                      "over maximum of hops: 30:\nNo route to host\n\n");
    }

    void tracertFailureGoesBackToIdle()
    {
        QFETCH(QString, host);
        QFETCH(QString, log);
        TFormTracert w;
        w.setPartsFactory([this] {
            std::shared_ptr<ScriptedProbe> probe;
            TFormTracert::Parts parts = scriptedTrace(&m_clock, &probe);
            probe->fallback = [](const EchoRequest&) { return failure(QStringLiteral("No route to host")); };
            return parts;
        });
        w.RussianLang_FormTracert();
        w.show();
        w.edAddr->setText(host);
        w.btnStart->click();
        QCOMPARE(w.sButton1->text(), QStringLiteral("Ждите !"));
        QTRY_VERIFY(w.btnStart->isEnabled());
        QCOMPARE(w.sButton1->text(), QStringLiteral("Закрыть"));
        QCOMPARE(w.memShowTracert->toPlainText(), log);
    }

    void tracertClosedDuringTraceRunsOnIntoEmptiedLog()
    {
        TFormTracert w;
        std::atomic<bool> release{false};
        w.setPartsFactory([&] {
            return scriptedTrace(&m_clock, nullptr, [&](const EchoRequest& r) {
                if (r.ttl == 2)
                    while (!release)
                        QThread::msleep(1);
            });
        });
        w.show();
        w.edAddr->setText("host-c");
        w.btnStart->click();
        QTRY_VERIFY(w.memShowTracert->toPlainText().contains(QLatin1String("router-1")));
        w.close();
        QCOMPARE(w.memShowTracert->toPlainText(), QString());
        QVERIFY(w.btnStart->isEnabled());
        release = true;
        QTRY_VERIFY(w.memShowTracert->toPlainText().contains(QLatin1String("Trace complete.")));
        QVERIFY(w.memShowTracert->toPlainText().startsWith(QLatin1String("  2: ")));
    }

    void toolsMenuHidesMainWindowWhileOpen()
    {
        setMessageHook([](const ShownMessage&) { return MsgResult::Ok; });
        auto* main = new TVantor;
        Vantor = main;
        main->show();
        TFormPing ping;
        TFormTracert tracert;
        FormPing = &ping;
        FormTracert = &tracert;
        linkWindows();
        struct Seen {
            QWidget* modal = nullptr;
            bool mainVisible = true;
        };
        for (QAction* action : {main->Ping1, main->racert1}) {
            Seen seen;
            // Poll with a fresh single shot each time; a watchdog closes a
            // stray modal so a failure cannot hang the run.
            std::function<void(int)> poll = [&](int left) {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal || left == 0) {
                    seen.modal = modal;
                    seen.mainVisible = main->isVisible();
                    if (modal)
                        modal->findChild<QPushButton*>(QStringLiteral("sButton1"))->click();
                    return;
                }
                QTimer::singleShot(10, [&, left] { poll(left - 1); });
            };
            QTimer::singleShot(10, [&] { poll(300); });
            action->trigger();
            QCOMPARE(seen.modal,
                     action == main->Ping1 ? static_cast<QWidget*>(&ping) : static_cast<QWidget*>(&tracert));
            QVERIFY(!seen.mainVisible);
            QVERIFY(main->isVisible());
        }
        FormPing = nullptr;
        FormTracert = nullptr;
        Vantor = nullptr;
        delete main;
        setMessageHook(nullptr);
    }

    void captionsFollowTheTable()
    {
        TFormPing ping;
        TFormTracert tracert;
        for (bool russian : {true, false}) {
            if (russian) {
                ping.RussianLang_FormPing();
                tracert.RussianLang_FormTracert();
            } else {
                ping.EnglishLang_FormPing();
                tracert.EnglishLang_FormTracert();
            }
            for (QWidget* w : {static_cast<QWidget*>(&ping), static_cast<QWidget*>(&tracert)}) {
                const CaptionTable table = captionsOf(w->objectName());
                QVERIFY(!table.entries.isEmpty());
                for (const CaptionEntry& e : table.entries)
                    QCOMPARE(captionShown(w, e.control), e.text(russian));
            }
        }
    }
};

QTEST_MAIN(TestToolsGui)
#include "test_tools_gui.moc"
