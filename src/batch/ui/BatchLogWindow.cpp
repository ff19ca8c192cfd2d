#include "batch/ui/BatchLogWindow.h"

#include "base/ProgramState.h"
#include "batch/BatchCaptions.h"
#include "batch/ui/BatchWorker.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

namespace zelmora {

TFormPackCom::TFormPackCom(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPackCom"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaledSize(this, 337, 375));

    sMemo1 = new QPlainTextEdit(this);
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    sMemo1->setGeometry(scaledRect(this, 8, 8, 321, 329));
    sMemo1->setReadOnly(true);
    sMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette white = sMemo1->palette();
    white.setColor(QPalette::Base, Qt::white);
    sMemo1->setPalette(white);
    sMemo1->setAccessibleName(QStringLiteral("Package work log"));
    sMemo1->setAccessibleDescription(QStringLiteral("sMemo1"));

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(scaledRect(this, 232, 344, 97, 25));

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    registerCaptions(objectName(), formPackComCaptions());
    FormCreate();
}

TFormPackCom::~TFormPackCom() { PackThread::stopRunningAndWait(); }

void TFormPackCom::FormCreate()
{
    if (isRussian())
        RussianLang_FormPackCom();
    else
        EnglishLang_FormPackCom();
}

void TFormPackCom::sButton1Click()
{
    sMemo1->clear();
    m_lineCount = 0;
    reject();
}

void TFormPackCom::EnglishLang_FormPackCom() { applyCaptions(this, false); }
void TFormPackCom::RussianLang_FormPackCom() { applyCaptions(this, true); }

void TFormPackCom::appendLine(const QString& line)
{
    if (m_lineCount > 0 && sMemo1->document()->isEmpty()) {
        // The log holds one empty line (a run going on after Close emptied
        // the log can write one first): appending would fill that line
        // instead of adding one, and the empty line would be lost.
        QTextCursor cursor(sMemo1->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(line);
    } else {
        sMemo1->appendPlainText(line);
    }
    ++m_lineCount;
}

QStringList TFormPackCom::lines() const
{
    QStringList out;
    if (m_lineCount == 0)
        return out;
    for (QTextBlock b = sMemo1->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

} // namespace zelmora
