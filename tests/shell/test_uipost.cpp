#include "base/TsanAnnotations.h"
#include "base/UiPost.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace zelmora;

namespace {
// A worker like the console's: builds texts on its own thread, hands each to the
// UI thread, frees itself when done.
class Producer : public QThread {
public:
    Producer(QObject* sink, QStringList* out, int n) : m_sink(sink), m_out(out), m_n(n) {}
    ~Producer() override { ZELMORA_HAPPENS_AFTER(this); }

protected:
    void run() override
    {
        for (int i = 0; i < m_n; ++i) {
            m_last = QStringLiteral("line %1").arg(i);
            const QString line = m_last;
            QStringList* out = m_out;
            UiPost::post(m_sink, [out, line] { out->append(line); });
        }
        ZELMORA_HAPPENS_BEFORE(this);
    }

private:
    QObject* m_sink;
    QStringList* m_out;
    int m_n;
    QString m_last;
};
} // namespace

class TestUiPost : public QObject {
    Q_OBJECT
private slots:
    void linesArriveOnTheUiThreadInOrder()
    {
        UiPost::install();
        QObject sink;
        QStringList got;
        auto* worker = new Producer(&sink, &got, 500);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        QSignalSpy destroyed(worker, &QObject::destroyed);
        worker->start();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 500, 10000);
        QTRY_COMPARE(destroyed.count(), 1);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(got.at(i), QStringLiteral("line %1").arg(i));
    }
    void workForAGoneTargetIsDropped()
    {
        bool ran = false;
        auto* sink = new QObject;
        UiPost::post(sink, [&ran] { ran = true; });
        delete sink;
        QTest::qWait(50);
        QVERIFY(!ran);
    }
    void anExceptionNeverReachesTheLoop()
    {
        QObject sink;
        int handled = 0;
        bool after = false;
        UiPost::setErrorHandler([&handled] { ++handled; });
        UiPost::post(&sink, [] { throw std::runtime_error("boom"); });
        UiPost::post(&sink, [&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(handled, 1);
        UiPost::setErrorHandler({});
    }
};

QTEST_GUILESS_MAIN(TestUiPost)
#include "test_uipost.moc"
