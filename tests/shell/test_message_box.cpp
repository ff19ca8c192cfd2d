// The real message box, shown and answered from the keyboard: titles, icons
// and buttons stay English, Enter takes the default button and Escape the
// escape one, a carriage return breaks the line, and the box stands in the
// middle of the screen even when its owner does not.
#include "ShellFixture.h"

#include "widgets/MessageBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using namespace zelmora;
using namespace zelmora::test;

Q_DECLARE_METATYPE(zelmora::MsgKind)
Q_DECLARE_METATYPE(zelmora::MsgButtons)
Q_DECLARE_METATYPE(zelmora::MsgResult)

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void init() { setMessageHook({}); }

    void shownAndAnswered_data()
    {
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<MsgResult>("result");
        const QStringList ok{QStringLiteral("OK")};
        const QStringList yesNo{QStringLiteral("&Yes"), QStringLiteral("&No")};
        QTest::newRow("warning, Enter") << MsgKind::Warning << MsgButtons::Ok << int(Qt::Key_Return) << "Warning"
                                        << int(QMessageBox::Warning) << ok << MsgResult::Ok;
        QTest::newRow("error, Escape") << MsgKind::Error << MsgButtons::Ok << int(Qt::Key_Escape) << "Error"
                                       << int(QMessageBox::Critical) << ok << MsgResult::Ok;
        QTest::newRow("information, Enter") << MsgKind::Information << MsgButtons::Ok << int(Qt::Key_Return)
                                            << "Information" << int(QMessageBox::Information) << ok << MsgResult::Ok;
        QTest::newRow("confirm, Enter is Yes") << MsgKind::Confirmation << MsgButtons::YesNo << int(Qt::Key_Return)
                                               << "Confirm" << int(QMessageBox::Question) << yesNo << MsgResult::Yes;
        QTest::newRow("confirm, Escape is No") << MsgKind::Confirmation << MsgButtons::YesNo << int(Qt::Key_Escape)
                                               << "Confirm" << int(QMessageBox::Question) << yesNo << MsgResult::No;
    }
    void shownAndAnswered()
    {
        QFETCH(MsgKind, kind);
        QFETCH(MsgButtons, buttons);
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QStringList, captions);
        QFETCH(MsgResult, result);

        // An owner in the screen's corner: the box must not sit over it.
        QWidget owner;
        owner.setGeometry(0, 0, 120, 80);
        owner.show();

        QString shownTitle;
        int shownIcon = -1;
        QStringList shownCaptions;
        QString shownText;
        QPoint offCentre;
        QColor background;
        bool ran = false;
        whenModal(
            QStringLiteral("ZelmoraMessageBox"),
            [&, key](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                shownTitle = box->windowTitle();
                shownIcon = box->icon();
                for (QAbstractButton* b : box->buttons())
                    shownCaptions.append(b->text());
                shownText = box->text();
                offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
                background = box->palette().color(QPalette::Window);
                QTest::keyClick(box, static_cast<Qt::Key>(key));
            },
            &ran);
        const MsgResult answer = ShowMessage(QStringLiteral("first line\rsecond line"), kind, buttons, &owner);
        QVERIFY(ran);
        QCOMPARE(answer, result);
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownIcon, icon);
        shownCaptions.sort();
        captions.sort();
        QCOMPARE(shownCaptions, captions);
        QCOMPARE(shownText, QStringLiteral("first line\nsecond line"));
        QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QCOMPARE(background, QColor(0xC0, 0xC0, 0xC0));
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
