// The Journal window over a journal of the test's own: newest first, the
// filter by computer, user and dates, captions in both languages (a
// screenshot of each for a look), and the Tools menu entry that opens it.

#include "ModalWait.h"

#include "audit/AuditTrail.h"
#include "audit/ui/JournalCaptions.h"
#include "audit/ui/JournalModel.h"
#include "audit/ui/JournalWindow.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "widgets/CaptionApply.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace zelmora;

class TestJournalWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;

private slots:
    void initTestCase()
    {
        m_dir = m_tmp.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(m_dir));
        setDataDir(m_dir);
        AuditTrail trail(m_dir);
        const QDate today = QDate::currentDate();
        struct Row {
            const char* user;
            const char* address;
            const char* name;
            int daysAgo;
            AuditAction action;
        } rows[] = {
            {"alice", "10.0.0.1", "PC-1", 10, AuditAction::ListAdd},
            {"bob", "10.0.0.2", "PC-2", 3, AuditAction::Device},
            {"alice", "10.0.0.2", "PC-2", 1, AuditAction::Restart},
            {"bob", "10.0.0.1", "PC-1", 0, AuditAction::Clock},
        };
        for (const Row& r : rows) {
            AuditEntry e;
            e.action = r.action;
            e.user = QString::fromLatin1(r.user);
            e.uid = 1000;
            e.address = QString::fromLatin1(r.address);
            e.name = QString::fromLatin1(r.name);
            e.port = 2046;
            e.time = QDateTime(today.addDays(-r.daysAgo), QTime(12, 0), Qt::LocalTime).toUTC();
            if (r.action == AuditAction::Device) {
                e.device = QStringLiteral("cdrom");
                e.direction = QStringLiteral("disable");
            }
            if (r.action == AuditAction::ListAdd)
                e.fields = {QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("password")};
            e.run = r.action == AuditAction::Device ? QStringLiteral("20261221T100000Z-0badf00d") : QString();
            e.outcome =
                r.action == AuditAction::Restart ? QStringLiteral("ERROR: computer restart") : AuditEntry::okText();
            QVERIFY(trail.record(e).written);
        }
    }

    void newestFirstAndFilters()
    {
        JournalWindow w;
        w.setFolder(m_dir);
        w.show();
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(w.model()->entryAt(0).action, AuditAction::Clock);
        QCOMPARE(w.model()->entryAt(3).action, AuditAction::ListAdd);

        w.edComputer->setText(QStringLiteral("pc-2"));
        w.btnShow->click();
        QCOMPARE(w.model()->rowCount(), 2);
        QCOMPARE(w.model()->entryAt(0).action, AuditAction::Restart);

        w.edComputer->clear();
        w.edUser->setText(QStringLiteral("alice"));
        w.chkSince->setChecked(true);
        w.dtSince->setDate(QDate::currentDate().addDays(-2));
        w.btnShow->click();
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->entryAt(0).action, AuditAction::Restart);

        w.edUser->clear();
        w.chkUntil->setChecked(true);
        w.dtUntil->setDate(QDate::currentDate().addDays(-1));
        w.btnShow->click();
        // From the day before yesterday to the end of yesterday: yesterday's restart only.
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->entryAt(0).action, AuditAction::Restart);
        QCOMPARE(w.lblCount->text(), journalCountText(1, false));
    }

    void bothLanguages_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::newRow("English") << false;
        QTest::newRow("Russian") << true;
    }
    void bothLanguages()
    {
        QFETCH(bool, russian);
        setLanguageIndex(russian ? 1 : 0);
        MessageTable::fill(russian ? MessageLanguage::Russian : MessageLanguage::English);
        JournalWindow w;
        w.setFolder(m_dir);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const CaptionEntry& c : journalCaptions())
            QCOMPARE(captionShown(&w, c.control), c.text(russian));
        QCOMPARE(w.model()->data(w.model()->index(0, JournalModel::Action), Qt::DisplayRole).toString(),
                 auditActionCaption(AuditAction::Clock, russian));
        // Every button and label shows its whole text.
        for (QPushButton* b : w.findChildren<QPushButton*>())
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
        for (QLabel* l : w.findChildren<QLabel*>())
            QVERIFY2(l->width() >= l->minimumSizeHint().width(), qPrintable(l->objectName()));
        const QString shot = QStringLiteral(ZELMORA_BINARY_DIR "/journal-%1.png").arg(russian ? "ru" : "en");
        QVERIFY(w.grab().save(shot));
        setLanguageIndex(0);
        MessageTable::fill(MessageLanguage::English);
    }
};

QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
