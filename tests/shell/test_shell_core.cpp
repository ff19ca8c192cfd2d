#include "base/AnsiCodec.h"
#include "base/Messages.h"

#include <QTest>

using namespace zelmora;

class TestShellCore : public QObject {
    Q_OBJECT
private slots:
    void codecRoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(ansi::encode(ansi::decode(all)), all);
    }
    void codecCyrillicIsOneBytePerLetter()
    {
        const QString text = QString::fromUtf8("Компьютер");
        const QByteArray bytes = ansi::encode(text);
        QCOMPARE(bytes.size(), text.size());
        QCOMPARE(bytes.at(0), static_cast<char>(0xCA)); // 'К' in windows-1251
        QCOMPARE(ansi::decode(bytes), text);
    }
    void codecUnmappableBecomesQuestionMark()
    {
        QCOMPARE(ansi::encode(QString::fromUtf8("a\u4e2db\U0001F600c")), QByteArray("a?b?c"));
    }
    void codecRejectsUnknownCodePage()
    {
        QVERIFY(!ansi::setCodePage(QStringLiteral("no-such-code-page")));
        QCOMPARE(ansi::codePage(), QStringLiteral("windows-1251"));
    }
    void messageTableStartsEmptyAndSwitches()
    {
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QString());
        MessageTable::fill(MessageLanguage::English);
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QStringLiteral("Goodbuy ! Connection Closed"));
        MessageTable::fill(MessageLanguage::Russian);
        QCOMPARE(MessageTable::text(Msg::ConnectionClosed), QString::fromUtf8("Соединение закрыто !"));
        QCOMPARE(MessageTable::text(Msg::ConfirmDelete), QString::fromUtf8("Вы действительно хотите удалить запись ?"));
    }
    void everyMessageHasBothTextsInOrder()
    {
        const auto& pairs = messagePairs();
        for (int i = 0; i < MsgCount; ++i) {
            QCOMPARE(static_cast<int>(pairs[i].id), i);
            QVERIFY(QByteArray(pairs[i].english).size() > 0);
            QVERIFY(QByteArray(pairs[i].russian).size() > 0);
            // Every Russian text must survive the code page (one byte a letter).
            const QString ru = QString::fromUtf8(pairs[i].russian);
            QVERIFY2(ansi::decode(ansi::encode(ru)) == ru, pairs[i].name);
        }
    }
};

QTEST_GUILESS_MAIN(TestShellCore)
#include "test_shell_core.moc"
