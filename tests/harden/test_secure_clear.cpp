// The password wiper: a buffer held alone is overwritten in place; a shared
// one, a literal or raw data is never written through (that would detach and
// wipe a copy, or change what another owner sees).

#include "base/SecureClear.h"

#include <QTest>

using namespace zelmora;

class TestSecureClear : public QObject {
    Q_OBJECT

private slots:
    void ownBufferIsZeroed()
    {
        QByteArray bytes("Vq3-secret-bytes");
        bytes.detach();
        const char* before = bytes.constData();
        QVERIFY(secureWipe(bytes));
        QCOMPARE(bytes.constData(), before); // in place, no fresh copy
        QCOMPARE(bytes, QByteArray(16, '\0'));

        QString text = QStringLiteral("Пароль-secret");
        text.detach();
        const QChar* at = text.constData();
        QVERIFY(secureWipe(text));
        QCOMPARE(text.constData(), at);
        QCOMPARE(text, QString(13, QChar(0)));
    }

    void sharedBufferIsLeftToItsOtherOwner()
    {
        QByteArray bytes("shared-secret");
        bytes.detach();
        const QByteArray other = bytes;
        QVERIFY(!secureWipe(bytes));
        secureClear(bytes);
        QVERIFY(bytes.isEmpty());
        QCOMPARE(other, QByteArray("shared-secret"));

        QString text = QString::fromLatin1("shared-text");
        const QString copy = text;
        secureClear(text);
        QVERIFY(text.isEmpty());
        QCOMPARE(copy, QStringLiteral("shared-text"));
    }

    void staticAndRawDataAreNeverWritten()
    {
        static const char raw[] = "raw-secret";
        QByteArray view = QByteArray::fromRawData(raw, sizeof raw - 1);
        QVERIFY(!secureWipe(view));
        secureClear(view);
        QCOMPARE(QByteArray(raw), QByteArray("raw-secret"));

        QString literal = QStringLiteral("literal");
        QVERIFY(!secureWipe(literal)); // read-only storage: writing would fault
        secureClear(literal);
        QVERIFY(literal.isEmpty());

        QByteArray empty;
        secureClear(empty);
        QVERIFY(empty.isEmpty());
    }

    void wipedOnScopeExit()
    {
        QString typed = QString::fromUtf8("typed-Zx81");
        typed.detach();
        {
            WipeOnExit guard(typed);
            QCOMPARE(typed, QStringLiteral("typed-Zx81"));
        }
        QVERIFY(typed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSecureClear)
#include "test_secure_clear.moc"
