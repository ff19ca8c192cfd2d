// The connection windows in both languages: no caption is wider than its
// control, and a picture of each is saved for the documentation.
#include "test_connect_fixture.h"

#include "agent/ui/CommandNotice.h"
#include "agent/ui/ConnectProgress.h"
#include "agent/ui/PasswordPrompt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace zelmora;
using namespace zelmora::test;

namespace {

QString outDir()
{
    const QString dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Controls whose text needs more room than they have.
QStringList clipped(QWidget* window)
{
    QStringList out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->text().isEmpty())
            continue;
        // A push button's size hint has a minimum width of its own; what
        // matters is the caption and the icon beside it, with a margin.
        int needs = b->sizeHint().width();
        if (qobject_cast<QPushButton*>(b))
            needs = b->fontMetrics().horizontalAdvance(b->text()) +
                    (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + 12;
        if (needs > b->width())
            out << b->objectName() + QStringLiteral(" ") + b->text();
    }
    for (QLabel* l : window->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->sizeHint().width() > l->width())
            out << l->objectName() + QStringLiteral(" ") + l->text();
    return out;
}

void save(QWidget* w, const QString& name)
{
    w->show();
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(outDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    w->hide();
}

protocol::DeviceStates all(protocol::DeviceState s) { return protocol::DeviceStates::inStatusOrder({s, s, s, s}); }

} // namespace

class TestConnectScreens : public QObject {
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
};

void TestConnectScreens::windows_data()
{
    QTest::addColumn<bool>("russian");
    QTest::newRow("en") << false;
    QTest::newRow("ru") << true;
}

void TestConnectScreens::windows()
{
    QFETCH(bool, russian);
    const QString lang = russian ? QStringLiteral("ru") : QStringLiteral("en");
    ConnectFixture f({}, russian ? 1 : 0);
    applyLanguageToSecondaryWindows(russian);
    Vantor->hide();

    FormConnect->IdTCPClient1Connected(QStringLiteral("HOST-B"));
    FormConnect->setAddressLabels(QStringLiteral("10.77.0.2"), QStringLiteral("02.77.0A.00.00.02"));
    for (QWidget* w : std::initializer_list<QWidget*>{FormConnect, FormZastav, FormPas, FormWaitCom})
        QVERIFY2(clipped(w).isEmpty(), qPrintable(clipped(w).join(QStringLiteral(", "))));

    FormConnect->showDeviceStates(all(protocol::DeviceState::Enabled));
    save(FormConnect, QStringLiteral("device-enabled-") + lang);
    FormConnect->showDeviceStates(all(protocol::DeviceState::Blocked));
    FormConnect->RadioFRead->setChecked(true);
    save(FormConnect, QStringLiteral("device-blocked-") + lang);
    FormConnect->RadioCD->setChecked(true);

    FormZastav->ProgressBar1->setValue(40);
    FormZastav->Timer1->stop();
    FormZastav->show();
    FormZastav->Timer1->stop();
    FormZastav->ProgressBar1->setValue(40);
    QVERIFY(FormZastav->grab().save(outDir() + QStringLiteral("/progress-") + lang + QStringLiteral(".png")));
    FormZastav->reject();

    FormPas->sEdit1->setText(QStringLiteral("secret"));
    save(FormPas, QStringLiteral("password-") + lang);
    FormPas->sEdit1->clear();

    FormWaitCom->show();
    FormWaitCom->Timer1->stop();
    FormWaitCom->sProgressBar1->setValue(50);
    QVERIFY(FormWaitCom->grab().save(outDir() + QStringLiteral("/notice-") + lang + QStringLiteral(".png")));
    for (int i = 0; i < 10 && FormWaitCom->isVisible(); ++i)
        FormWaitCom->Timer1Timer();
    QVERIFY(!FormWaitCom->isVisible());
}

QTEST_MAIN(TestConnectScreens)
#include "test_connect_screens.moc"
