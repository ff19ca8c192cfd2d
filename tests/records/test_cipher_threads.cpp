// The cipher from several threads at once (the batch runner enciphers and
// deciphers on its own thread while the window does): the shared generator
// and the pass phrase read once must stay consistent, which ThreadSanitizer
// checks in its build.

#include "records/CipherNoise.h"
#include "records/StringCipher.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace zelmora;

class TestCipherThreads : public QObject {
    Q_OBJECT

private slots:
    void concurrentRoundTrips()
    {
        reloadCipherPassPhrase(); // the first use races between the threads
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &failures] {
                for (int i = 0; i < 300; ++i) {
                    const QByteArray text = QByteArray::number(t * 1000 + i) + "-pass";
                    const QByteArray form = EncipherText(text, CipherGateKey());
                    if (DecipherText(form, CipherGateKey()) != text)
                        ++failures;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCipherThreads)
#include "test_cipher_threads.moc"
