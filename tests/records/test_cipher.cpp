// The password cipher: published MD5 and RC4 vectors, the hexadecimal codec,
// the noise layer, the gated entry points and the pass phrase setting.

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "platform/SettingsStore.h"
#include "records/CipherNoise.h"
#include "records/CipherSettings.h"
#include "records/HexRc4.h"
#include "records/StringCipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <vector>

using namespace zelmora;

namespace {

// A settings store holding only what a test puts in it.
class MapStore : public ISettingsStore {
public:
    std::map<QString, QString> values;
    bool failReads = false;

    QString readString(const QString& name) override
    {
        if (failReads)
            throw SettingsError(QStringLiteral("Invalid data type for '%1'").arg(name));
        auto it = values.find(name);
        return it == values.end() ? QString() : it->second;
    }
    std::int32_t readInteger(const QString& name) override { return readString(name).toInt(); }
    void writeInteger(const QString& name, std::int32_t value) override { values[name] = QString::number(value); }
    void writeString(const QString& name, const QString& value) override { values[name] = value; }
    bool contains(const QString& name) override { return values.count(name) != 0; }
};

QByteArray printable(int length, int seed)
{
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text.append(static_cast<char>(0x20 + (seed * 31 + i * 7) % 95));
    return text;
}

bool isUpperHex(const QByteArray& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

class TestCipher : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        setSettingsStore(std::make_shared<MapStore>());
        useSettingsForCipher();
        reloadCipherPassPhrase();
    }

    void md5Vectors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        // RFC 1321, appendix A.5.
        QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        QTest::newRow("alnum") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                               << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("digits x8") << QByteArray("1234567890").repeated(8)
                                   << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }
    void md5Vectors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        QCOMPARE(Md5(input).toHex(), digest);
    }

    void rc4Vectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("stream");
        // RFC 6229: key stream (encryption of zero bytes) at the given offsets.
        const QByteArray k40 = QByteArray::fromHex("0102030405");
        const QByteArray k128 = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
        const QByteArray k128b = QByteArray::fromHex("1ada31d5cf688221c109163908ebe51d");
        QTest::newRow("40-bit @0") << k40 << 0 << QByteArray("b2396305f03dc027ccc3524a0a1118a8");
        QTest::newRow("40-bit @16") << k40 << 16 << QByteArray("6982944f18fc82d589c403a47a0d0919");
        QTest::newRow("40-bit @240") << k40 << 240 << QByteArray("28cb1132c96ce286421dcaadb8b69eae");
        QTest::newRow("40-bit @4080") << k40 << 4080 << QByteArray("068326a2118416d21f9d04b2cd1ca050");
        QTest::newRow("128-bit @0") << k128 << 0 << QByteArray("9ac7cc9a609d1ef7b2932899cde41b97");
        QTest::newRow("128-bit @1520") << k128 << 1520 << QByteArray("b40110c4190b5622a96116b0017ed297");
        QTest::newRow("128-bit @4080") << k128 << 4080 << QByteArray("ff38265c1642c1abe8d3c2fe5e572bf8");
        QTest::newRow("128-bit other @0") << k128b << 0 << QByteArray("5442ccb9d5c7a086b1a3429bc686c29b");
        QTest::newRow("128-bit other @240") << k128b << 240 << QByteArray("c7fffd5f1d8893dd8ad9c6d1b4cd6f29");
    }
    void rc4Vectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, offset);
        QFETCH(QByteArray, stream);
        const QByteArray out = Rc4(key, QByteArray(offset + 16, '\0'));
        QCOMPARE(out.mid(offset).toHex(), stream);
        // The same call undoes itself.
        QCOMPARE(Rc4(key, out), QByteArray(offset + 16, '\0'));
    }

    void hexEncode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("616263");
        QTest::newRow("ten is uppercase 0A") << QByteArray("\x0a") << QByteArray("0A");
        QTest::newRow("zero and ff") << QByteArray("\x00\xff", 2) << QByteArray("00FF");
        QTest::newRow("high halves") << QByteArray("\xab\xcd\xef") << QByteArray("ABCDEF");
    }
    void hexEncode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hex);
        QCOMPARE(HexEncode(bytes), hex);
        QCOMPARE(HexDecode(hex), bytes);
    }

    void hexDecode_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one char") << QByteArray("6") << QByteArray();
        QTest::newRow("lowercase") << QByteArray("0a0bff") << QByteArray("\x0a\x0b\xff");
        QTest::newRow("mixed case") << QByteArray("aBcD") << QByteArray("\xab\xcd");
        QTest::newRow("odd tail ignored") << QByteArray("616") << QByteArray("a");
        QTest::newRow("odd bad tail ignored") << QByteArray("61Z") << QByteArray("a");
        QTest::newRow("non-hex pair is a space") << QByteArray("61ZZ63") << QByteArray("a c");
        QTest::newRow("half-bad pair is a space") << QByteArray("6G6263") << QByteArray(" bc");
        QTest::newRow("second half bad") << QByteArray("616x63") << QByteArray("a c");
        QTest::newRow("spaces and signs") << QByteArray(" 1-2") << QByteArray("  ");
        QTest::newRow("g after f") << QByteArray("fgFG") << QByteArray("  ");
        QTest::newRow("NUL bytes") << QByteArray("\0\0"
                                                 "41",
                                                 4)
                                   << QByteArray(" A");
        QTest::newRow("high bytes") << QByteArray("\xc0\xc1"
                                                  "41")
                                    << QByteArray(" A");
    }
    void hexDecode()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexDecode(hex), bytes);
    }

    void noiseCharSet()
    {
        int members = 0;
        for (int c = 0; c < 256; ++c) {
            if (!isNoiseChar(static_cast<unsigned char>(c)))
                continue;
            ++members;
            QVERIFY2(c < 32 || c == 127, qPrintable(QString::number(c)));
        }
        QCOMPARE(members, 30);
        for (const unsigned char kept : {0x00, 0x0A, 0x0D})
            QVERIFY(!isNoiseChar(kept));
        // The map itself is what isNoiseChar reads.
        QCOMPARE(NoiseCharSet()[0] >> 1 & 1U, 1U);
        QCOMPARE(NoiseCharSet()[1] >> 63 & 1U, 1U); // 0x7F
    }

    void addNoiseKeepsTextAndLastChar()
    {
        for (int length = 0; length <= 42; ++length) {
            const QByteArray text = printable(length, length);
            for (int draw = 0; draw < 20; ++draw) {
                const QByteArray noisy = AddNoise(text);
                if (length == 0) {
                    QVERIFY(noisy.isEmpty());
                    continue;
                }
                QVERIFY(noisy.size() >= 2 * length && noisy.size() <= 3 * length - 1);
                QCOMPARE(noisy.back(), text.back());
                QByteArray printableOnly;
                for (const char c : noisy) {
                    if (isNoiseChar(static_cast<unsigned char>(c)))
                        continue;
                    printableOnly.append(c);
                }
                QCOMPARE(printableOnly, text);
                QCOMPARE(RemoveNoise(noisy), text);
            }
        }
    }

    void removeNoise_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one noise char kept") << QByteArray("\x01") << QByteArray("\x01");
        QTest::newRow("all noise keeps the last") << QByteArray("\x01\x02\x03") << QByteArray("\x03");
        QTest::newRow("last noise char kept") << QByteArray("ab\x1f") << QByteArray("ab\x1f");
        QTest::newRow("earlier noise char lost") << QByteArray("a\x1f"
                                                               "b")
                                                 << QByteArray("ab");
        QTest::newRow("DEL removed") << QByteArray("a\x7f"
                                                   "b")
                                     << QByteArray("ab");
        QTest::newRow("LF and CR are not noise") << QByteArray("a\nb\r") << QByteArray("a\nb\r");
        QTest::newRow("NUL is not noise") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
        QTest::newRow("runs of noise") << QByteArray("\x01\x02x\x03\x04y") << QByteArray("xy");
        QTest::newRow("high bytes stay") << QByteArray("\x81\x9f") << QByteArray("\x81\x9f");
    }
    void removeNoise()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QCOMPARE(RemoveNoise(input), output);
    }

    void encipheredLengthBounds()
    {
        const QByteArray key = CipherGateKey();
        for (int length = 0; length <= 42; ++length) {
            for (int draw = 0; draw < 50; ++draw) {
                const QByteArray text = printable(length, draw);
                const QByteArray form = EncipherText(text, key);
                QVERIFY(isUpperHex(form));
                QCOMPARE(form.size() % 2, 0);
                if (length == 0)
                    QCOMPARE(form.size(), 2);
                else
                    QVERIFY2(form.size() >= 4 * length + 2 && form.size() <= 6 * length,
                             qPrintable(QStringLiteral("L=%1 got %2").arg(length).arg(form.size())));
                QVERIFY(form.size() <= 255);
                QCOMPARE(DecipherText(form, key), text);
            }
        }
    }

    void roundTripVariesAndDeciphers()
    {
        const QByteArray key = CipherGateKey();
        const QByteArray text("S3cret pass!");
        QSet<QByteArray> forms;
        for (int i = 0; i < 20; ++i) {
            const QByteArray form = EncipherText(text, key);
            QCOMPARE(DecipherText(form, key), text);
            forms.insert(form);
        }
        QVERIFY(forms.size() > 1);
        // Empty in, empty out, both ways.
        QCOMPARE(DecipherText(EncipherText(QByteArray(), key), key), QByteArray());
        QCOMPARE(DecipherText(QByteArray(), key), QByteArray());
        // Single-byte code page text beyond ASCII (Cyrillic in Windows-1251).
        const QByteArray cyrillic("\xcf\xe0\xf0\xee\xeb\xfc");
        QCOMPARE(DecipherText(EncipherText(cyrillic, key), key), cyrillic);
    }

    // Every value below n is drawn about equally often, none outside it
    // (n from one to well past the noise's needs); nothing for n below one.
    void drawsUniformBelow_data()
    {
        QTest::addColumn<int>("n");
        for (int n : {1, 2, 3, 7, 30, 256, 1000})
            QTest::addRow("%d", n) << n;
    }
    void drawsUniformBelow()
    {
        QFETCH(int, n);
        const int draws = 200 * n;
        std::vector<int> counts(static_cast<std::size_t>(n));
        cipher_random::Draws many;
        for (int i = 0; i < draws; ++i) {
            const int value = i % 2 ? many.below(n) : cipher_random::below(n);
            QVERIFY2(value >= 0 && value < n, qPrintable(QString::number(value)));
            ++counts[static_cast<std::size_t>(value)];
        }
        // Chi-square with n - 1 degrees of freedom; the bound is far above
        // its 99.99th percentile, a biased draw exceeds it by orders.
        double chi = 0;
        for (int c : counts)
            chi += (c - 200.0) * (c - 200.0) / 200.0;
        QVERIFY2(chi <= 1.5 * (n - 1) + 60, qPrintable(QString::number(chi)));
        QCOMPARE(cipher_random::below(0), 0);
        QCOMPARE(cipher_random::below(-3), 0);
        QCOMPARE(many.below(0), 0);
    }

    void noiseMemberInTextRule()
    {
        const QByteArray key = CipherGateKey();
        // At the end it survives; before the end it is lost.
        QCOMPARE(DecipherText(EncipherText("abc\x1f", key), key), QByteArray("abc\x1f"));
        QCOMPARE(DecipherText(EncipherText("ab\x1f"
                                           "c",
                                           key),
                              key),
                 QByteArray("abc"));
    }

    void gateKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("lower case") << CipherGateKey().toLower();
        QTest::newRow("upper case") << CipherGateKey().toUpper();
        QTest::newRow("one short") << CipherGateKey().chopped(1);
        QTest::newRow("one more") << CipherGateKey() + 'x';
        QTest::newRow("trailing NUL") << CipherGateKey() + QByteArray(1, '\0');
    }
    void gateKey()
    {
        QFETCH(QByteArray, key);
        QVERIFY(key != CipherGateKey());
        const QByteArray text("plain text");
        QCOMPARE(EncipherText(text, key), text);
        const QByteArray form = EncipherText(text, CipherGateKey());
        QCOMPARE(DecipherText(form, key), form);
    }

    void gateKeyIsSevenPrintable()
    {
        QCOMPARE(CipherGateKey().size(), 7);
        QCOMPARE(BuiltInCipherPassPhrase().size(), 64);
        for (const char c : BuiltInCipherPassPhrase() + CipherGateKey())
            QVERIFY(c > 0x20 && c < 0x7F);
    }

    // A form written by a separate implementation of the format
    // (tests/data/records/make_fixtures.py): noise, random byte 0x5A, RC4 keyed
    // with MD5 of the built-in pass phrase, uppercase hex.
    void decipherKnownForm()
    {
        QFile fixture(QStringLiteral(ZELMORA_TEST_DATA "/records/pcdata_golden.dt"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray record = fixture.readAll().mid(2 * 1116, 1116);
        const QByteArray form = record.mid(345, static_cast<unsigned char>(record[344]));
        QCOMPARE(DecipherText(form, CipherGateKey()), QByteArray("Pa55word"));
    }

    void unknownAlgorithmFailsLikeTheProvider()
    {
        const QByteArray phrase = BuiltInCipherPassPhrase();
        const QByteArray working = EncryptToHex("abc", phrase, CALG_MD5);
        QCOMPARE(working.size(), 4); // random byte + text, not hexadecimal
        QCOMPARE(working.mid(1), QByteArray("abc"));
        QCOMPARE(DecryptFromHex("616263", phrase, CALG_MD5), QByteArray("abc"));
        QVERIFY(!DeriveCipherKey(phrase, CALG_MD5).valid);
        const CipherKey rc4 = DeriveCipherKey(phrase, CALG_RC4);
        QVERIFY(rc4.valid);
        QCOMPARE(rc4.key, Md5(phrase));
    }

    void badHexPairSpoilsOnePosition()
    {
        const QByteArray text("abcdefgh");
        const QByteArray hex = EncryptToHex(text, BuiltInCipherPassPhrase(), CALG_RC4);
        QByteArray damaged = hex;
        damaged[2 * 3] = 'Z'; // the byte of text[2] (after the random first byte)
        const QByteArray plain = DecryptFromHex(damaged, BuiltInCipherPassPhrase(), CALG_RC4);
        QCOMPARE(plain.size(), text.size());
        int differing = 0;
        for (int i = 0; i < text.size(); ++i)
            differing += plain[i] != text[i];
        QVERIFY(differing <= 1);
        QCOMPARE(plain.left(2), text.left(2));
        QCOMPARE(plain.mid(3), text.mid(3));
    }

    void passPhraseSetting()
    {
        auto store = std::make_shared<MapStore>();
        setSettingsStore(store);
        reloadCipherPassPhrase();
        QCOMPARE(CipherPassPhrase(), BuiltInCipherPassPhrase());
        const QByteArray builtInForm = EncipherText("secret", CipherGateKey());

        store->values[QStringLiteral("CipherPassPhrase")] = QStringLiteral("another phrase of this site");
        // Read once: a change shows only after a reload.
        QCOMPARE(CipherPassPhrase(), BuiltInCipherPassPhrase());
        reloadCipherPassPhrase();
        QCOMPARE(CipherPassPhrase(), QByteArray("another phrase of this site"));
        const QByteArray siteForm = EncipherText("secret", CipherGateKey());
        QCOMPARE(DecipherText(siteForm, CipherGateKey()), QByteArray("secret"));
        QVERIFY(DecipherText(builtInForm, CipherGateKey()) != QByteArray("secret"));

        // Empty or unreadable: the built-in value serves.
        store->values[QStringLiteral("CipherPassPhrase")] = QString();
        reloadCipherPassPhrase();
        QCOMPARE(CipherPassPhrase(), BuiltInCipherPassPhrase());
        store->values[QStringLiteral("CipherPassPhrase")] = QStringLiteral("x");
        store->failReads = true;
        reloadCipherPassPhrase();
        QCOMPARE(CipherPassPhrase(), BuiltInCipherPassPhrase());
        QCOMPARE(DecipherText(builtInForm, CipherGateKey()), QByteArray("secret"));
    }

    // Every printable pass phrase works when written as the README shows: in
    // double quotes, \" for a quote and \\ for a backslash. What the file
    // format would change, or the code page cannot store, stops the start-up.
    void passPhraseWrittenInTheFile_data()
    {
        QTest::addColumn<QByteArray>("line"); // empty: the phrase written as the README shows
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        auto row = [](const char* name, const QString& phrase) {
            QTest::newRow(name) << QByteArray() << phrase << QString();
        };
        row("built-in, with ';'", QString::fromLatin1(BuiltInCipherPassPhrase()));
        row(";", QStringLiteral("one;two"));
        row(",", QStringLiteral("one,two"));
        row("quotes", QStringLiteral("\"quoted\" and 'single'"));
        row("backslash", QStringLiteral("C:\\path\\"));
        row("=", QStringLiteral("a=b=c"));
        row("leading and trailing blanks", QStringLiteral("  blanks  "));
        row("Cyrillic", QStringLiteral("Пароль; сайта"));
        row("@ first", QStringLiteral("@String(x)"));
        row("every printable ASCII character", [] {
            QString all;
            for (char16_t c = 0x20; c < 0x7F; ++c)
                all.append(QChar(c));
            return all;
        }());
        QTest::newRow("the README's example")
            << QByteArray("CipherPassPhrase=\"our \\\"site\\\" phrase; C:\\\\keys, v=2 \"")
            << QStringLiteral("our \"site\" phrase; C:\\keys, v=2 ") << QString();
        QTest::newRow("built-in unquoted")
            << "CipherPassPhrase=" + BuiltInCipherPassPhrase() << QString() << "';' starts a comment";
        QTest::newRow(", unquoted") << QByteArray("CipherPassPhrase=one,two") << QString() << "a list";
        QTest::newRow("empty after a comment")
            << QByteArray("CipherPassPhrase= ;the site's") << QString() << "';' starts a comment";
        QTest::newRow("empty") << QByteArray("CipherPassPhrase=\"\"") << QString() << "is empty";
        QTest::newRow("not in the code page")
            << QByteArray("CipherPassPhrase=\"\xe5\xaf\x86\xe7\xa0\x81\"") << QString() << "code page";
    }
    void passPhraseWrittenInTheFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, phrase);
        QFETCH(QString, refusal);
        if (line.isEmpty()) {
            QString escaped = phrase;
            escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
            line = "CipherPassPhrase=\"" + escaped.toUtf8() + '"';
        }
        QTemporaryDir dir;
        QFile file(dir.filePath("system.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nDirAdmin=/srv/zelmora\n" + line + "\nLangAdmin=0\n");
        file.close();
        setSettingsStore(std::make_shared<FileSettingsStore>(dir.filePath("user.conf"), dir.filePath("system.conf")));
        const QByteArray before = CipherPassPhrase();
        if (!refusal.isEmpty()) {
            try {
                useSettingsForCipher();
                QFAIL("accepted");
            } catch (const SettingsError& e) {
                QVERIFY2(e.text().contains(refusal) && e.text().contains("'CipherPassPhrase'"), qPrintable(e.text()));
                // The refusal names what is wrong, never the phrase itself.
                QVERIFY(!e.text().contains(QString::fromLatin1(BuiltInCipherPassPhrase().left(12))));
            }
            QCOMPARE(CipherPassPhrase(), before);
            return;
        }
        useSettingsForCipher();
        QCOMPARE(CipherPassPhrase(), ansi::encode(phrase));
        const QByteArray stored = EncipherText("secret", CipherGateKey());
        QCOMPARE(DecipherText(stored, CipherGateKey()), QByteArray("secret"));
    }
};

QTEST_GUILESS_MAIN(TestCipher)
#include "test_cipher.moc"
