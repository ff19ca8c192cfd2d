// The newer windows and message boxes in both languages, with realistic
// content (250 computers, long names, every fleet state, long Russian texts):
// every label and button shows its whole text, every column its whole header,
// every input control has an accessible name. A picture of each is written to
// the build tree's screenshots/ (or to ZELMORA_SCREENSHOT_DIR) for a look.
#include "ModalWait.h"
#include "TestDataDir.h"

#include "audit/AuditEntry.h"
#include "audit/AuditTrail.h"
#include "audit/ui/JournalWindow.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/SelectionFile.h"
#include "enrol/ImportRows.h"
#include "enrol/ui/ImportPreviewModel.h"
#include "enrol/ui/ImportWindow.h"
#include "enrol/ui/ScanWindow.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/ui/FleetWindow.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace zelmora;
using namespace zelmora::test;

namespace {

struct ListRow {
    QString ip, name, port, password;
};

QString shotDir()
{
    QString dir = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// What a window shows cut short or unnamed, one line each.
QStringList faults(QWidget* window)
{
    QStringList out;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        if (l->wordWrap() ? l->heightForWidth(l->width()) > l->height() : l->sizeHint().width() > l->width())
            out << QStringLiteral("label cut: %1 \"%2\"").arg(l->objectName(), l->text().left(40));
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // Its own measure of what the caption needs, with the style's margins.
        if (b->sizeHint().width() > b->width())
            out << QStringLiteral("button cut: %1 \"%2\"").arg(b->objectName(), b->text());
    }
    for (QTableView* t : window->findChildren<QTableView*>()) {
        QHeaderView* h = t->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c) || (h->stretchLastSection() && c == h->count() - 1))
                continue;
            const QString caption = t->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            if (h->fontMetrics().horizontalAdvance(caption) + margins > h->sectionSize(c))
                out << QStringLiteral("column cut: %1 \"%2\"").arg(t->objectName(), caption);
        }
    }
    // The first column tells the rows apart: none of its texts is cut.
    for (QTableView* t : window->findChildren<QTableView*>()) {
        const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        for (int r = 0; r < t->model()->rowCount(); ++r) {
            const QString text = t->model()->index(r, 0).data(Qt::DisplayRole).toString();
            if (t->fontMetrics().horizontalAdvance(text) + margins > t->columnWidth(0)) {
                out << QStringLiteral("cell cut: %1 \"%2\"").arg(t->objectName(), text);
                break;
            }
        }
    }
    QList<QWidget*> inputs;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QTableView*>(w) || qobject_cast<QProgressBar*>(w))
            inputs << w;
    for (QWidget* w : inputs) {
        // A spin box's or combo box's own line edit is named by its owner.
        if (qobject_cast<QLineEdit*>(w) && w->parentWidget() && !inputs.contains(w->parentWidget()) &&
            (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
            continue;
        if (qobject_cast<QLineEdit*>(w) &&
            (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
            continue;
        bool buddied = false;
        for (QLabel* l : window->findChildren<QLabel*>())
            buddied = buddied || l->buddy() == w;
        if (!buddied && w->accessibleName().isEmpty())
            out << QStringLiteral("no accessible name: %1 (%2)").arg(w->objectName(), w->metaObject()->className());
    }
    return out;
}

void check(QWidget* w, const QString& name)
{
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(shotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    const QStringList found = faults(w);
    QVERIFY2(found.isEmpty(), qPrintable(name + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
}

// A long host name of the kind real sites use.
QString hostName(int i)
{
    // 50 characters, the most a listed name holds.
    return QStringLiteral("ws-accounting-floor3-%1.branch-office.example.org").arg(i % 1000, 3, 10, QLatin1Char('0'));
}

FleetStatus statusFor(int i)
{
    FleetStatus s;
    s.state = static_cast<FleetState>(i % 6);
    s.checked = QDateTime(QDate(2026, 12, 21), QTime(10, i % 60, 0), Qt::UTC);
    if (s.state != FleetState::Unavailable)
        s.mac = QStringLiteral("02-77-0A-00-%1-%2")
                    .arg(i / 256, 2, 16, QLatin1Char('0'))
                    .arg(i % 256, 2, 16, QLatin1Char('0'));
    if (s.state == FleetState::Ok) {
        s.agentName = QStringLiteral("ACCOUNTS-WORKSTATION-%1").arg(i);
        const auto e = protocol::DeviceState::Enabled;
        const auto b = protocol::DeviceState::Blocked;
        const int k = i / 6;
        s.devices = protocol::DeviceStates::inStatusOrder({k % 2 ? e : b, k % 3 ? b : e, k % 4 ? b : e, b});
    }
    return s;
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_data;
    std::shared_ptr<FileSettingsStore> m_store;

    void language(bool russian)
    {
        setLanguageIndex(russian ? 1 : 0);
        MessageTable::fill(russian ? MessageLanguage::Russian : MessageLanguage::English);
    }

private slots:
    void initTestCase()
    {
        QList<ListRow> rows;
        for (int i = 0; i < 250; ++i)
            rows << ListRow{i % 2 ? QString() : QStringLiteral("10.77.%1.%2").arg(i / 200).arg(i % 200 + 1),
                            i % 2 ? hostName(i) : QString(), QStringLiteral("2046"), QString()};
        m_data = makeDataDir(m_tmp.path(), rows);
        m_store = installSettings(m_tmp.path(), m_data, 0);
        setDataDir(m_data);
        AuditTrail trail(m_data);
        for (int i = 0; i < 40; ++i) {
            AuditEntry e;
            e.action = i % 3 ? AuditAction::Device : AuditAction::ListImport;
            e.user = QStringLiteral("administrator%1").arg(i % 4);
            e.uid = 1000 + i % 4;
            e.address = QStringLiteral("10.77.0.%1").arg(i + 1);
            e.name = hostName(i);
            e.port = 2046;
            e.time = QDateTime(QDate(2026, 12, 20), QTime(9, i, 0), Qt::UTC);
            if (e.action == AuditAction::Device) {
                e.device = QStringLiteral("flash");
                e.direction = i % 2 ? QStringLiteral("enable") : QStringLiteral("disable");
            }
            e.outcome = i % 5 ? AuditEntry::okText() : QStringLiteral("ERROR: Socket operation timed out");
            QVERIFY(trail.record(e).written);
        }
    }

    void cleanup()
    {
        language(false);
        setMessageHook({});
    }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("russian");
        for (const char* w : {"fleet", "journal", "import", "scan"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1-en").arg(QLatin1String(w)))) << QString::fromLatin1(w) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1-ru").arg(QLatin1String(w)))) << QString::fromLatin1(w) << true;
        }
    }
    void windows()
    {
        QFETCH(QString, window);
        QFETCH(bool, russian);
        language(russian);
        // fleet-status, journal, import-250 and find-idle: not the other window
        // tests' names, whose pictures the help pages show.
        const QString shot = window == u"fleet"    ? QStringLiteral("fleet-status")
                             : window == u"import" ? QStringLiteral("import-250")
                             : window == u"scan"   ? QStringLiteral("find-idle")
                                                   : window;
        const QString name = shot + (russian ? QStringLiteral("-ru") : QStringLiteral("-en"));
        if (window == u"fleet") {
            TFormFleet w;
            w.FormShow();
            QCOMPARE(w.model()->rowCount(), 250);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // As opened, before any language switch fits the columns again.
            const QStringList opened = faults(&w).filter(QStringLiteral("cell cut"));
            QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QStringLiteral("; "))));
            std::vector<std::pair<int, FleetStatus>> found;
            for (int i = 0; i < 250; ++i)
                found.emplace_back(i, statusFor(i));
            w.model()->applyStatuses(found);
            // A wanted state with USB flash blocked: the drift column and Apply.
            PackOptions wanted;
            wanted.device(DeviceClass::Flash) = {true, false};
            const QString policy = m_data + QStringLiteral("/FILES/usb-flash-blocked-in-every-office.pac");
            SelectionFile::save(policy, {PackRow{true, QStringLiteral("10.0.0.1"), {}, QStringLiteral("1"), {}}},
                                wanted);
            QVERIFY(w.setWantedFile(policy));
            russian ? w.RussianLang_FormFleet() : w.EnglishLang_FormFleet(); // the summary of what is shown
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            check(&w, name);
        } else if (window == u"journal") {
            JournalWindow w;
            w.setFolder(m_data);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            check(&w, name);
        } else if (window == u"import") {
            QByteArray csv = "address,port,comment,password\n";
            for (int i = 0; i < 250; ++i)
                csv += (i % 7 == 3 ? QByteArray("10.0.0.300") : hostName(i + 500).toUtf8()) + ",2046," +
                       QByteArray("\"Бухгалтерия, второй этаж, кабинет ") + QByteArray::number(i) + "\"\n";
            csv += "10.77.0.1,2046,already listed\n";
            ImportWindow w;
            w.setRows(QStringLiteral("/home/administrator/Documents/computers-of-the-branch-office.csv"),
                      importRowsOf(csv).rows, ComputerFile(ListFilePath()).readAll());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Why a row is refused is in sight at the window's own size, however long the comments.
            QHeaderView* header = w.ListRows->horizontalHeader();
            QVERIFY(header->sectionViewportPosition(ImportPreviewModel::Columns - 1) + 150 <=
                    w.ListRows->viewport()->width());
            check(&w, name);
        } else {
            ScanWindow w;
            w.EditRange->setText(QStringLiteral("192.168.100.1-192.168.100.254"));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            check(&w, name);
        }
    }

    // The message boxes of trust, the TLS refusal and the start-up, each as
    // the real box shows it.
    void messages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("russian");
        const struct {
            const char* name;
            ExtraMsg id;
        } rows[] = {
            {"trust-ask", ExtraMsg::TlsTrustAsk}, {"trust-replace", ExtraMsg::TlsTrustReplace},
            {"trust-done", ExtraMsg::TlsTrusted}, {"tls-mismatch", ExtraMsg::TlsKeyMismatch},
            {"tls-no-tls", ExtraMsg::TlsNoTls},   {"not-set-up", ExtraMsg::NotSetUp},
            {"join-group", ExtraMsg::JoinGroup},
        };
        for (const auto& r : rows)
            for (bool ru : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(r.name), ru ? u"ru" : u"en")))
                    << QString::fromLatin1(r.name) << int(r.id) << ru;
    }
    void messages()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(bool, russian);
        language(russian);
        const QString who = hostName(7) + QStringLiteral(":2046");
        const QString pinned = QStringLiteral("3f1c5e0a9b7d2c4e6f8a0b1c3d5e7f9a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e");
        const QString shown = QStringLiteral("a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff");
        QString text = extraMessage(static_cast<ExtraMsg>(id), russian);
        switch (static_cast<ExtraMsg>(id)) {
        case ExtraMsg::TlsTrustAsk:
            text = text.arg(who, shown);
            break;
        case ExtraMsg::TlsTrustReplace:
        case ExtraMsg::TlsKeyMismatch:
            text = text.arg(who, pinned, shown);
            break;
        case ExtraMsg::TlsNoTls:
            text = text.arg(who, QStringLiteral("The remote host closed the connection"));
            break;
        case ExtraMsg::JoinGroup:
            text = text.arg(QStringLiteral("/var/lib/zelmora"), QStringLiteral("administrator"));
            break;
        case ExtraMsg::TlsTrusted:
            text = text.arg(who);
            break;
        default:
            break;
        }
        bool seen = false;
        setMessageHook({});
        armModalWait(
            QStringLiteral("ZelmoraMessageBox"),
            [&](QWidget* box) {
                seen = true;
                check(box,
                      QStringLiteral("message-") + name + (russian ? QStringLiteral("-ru") : QStringLiteral("-en")));
                // Nothing of the text is left outside the screen.
                QVERIFY(box->width() <= box->screen()->availableGeometry().width());
                box->close();
            },
            5000, 8000);
        ShowMessage(text, MsgKind::Confirmation, MsgButtons::YesNo, nullptr);
        QVERIFY(seen);
    }
};

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
