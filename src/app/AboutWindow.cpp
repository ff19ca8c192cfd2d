#include "app/AboutWindow.h"

#include "platform/ShellOpener.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/Skin.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmora {
namespace {

// The same in both languages; registered like every window's table so the
// language switch and its test see the window whole. The two links show
// addresses, not captions.
QList<CaptionEntry> formAboutCaptions()
{
    static const QList<CaptionEntry> table{
        {"FormAbout", "About", "About"},
        {"sLabel1", "Zelmora", "Zelmora"},
        {"sLabel2", "Zelmora for ADMINSTRATOR", "Zelmora for ADMINSTRATOR"},
        {"sLabel3", "Version 1.6 Beta", "Version 1.6 Beta"},
        {"sButton1", "Ok", "Ok"},
    };
    return table;
}

QLabel* link(QWidget* parent, const char* name, const QString& shown)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::RichText);
    l->setOpenExternalLinks(false);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setText(QStringLiteral("<a href=\"open\">%1</a>").arg(shown.toHtmlEscaped()));
    l->setAccessibleName(shown);
    l->setAccessibleDescription(l->objectName());
    return l;
}

} // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FormAbout"));
    setModal(true);
    applySkin(this);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("sPanel1"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);

    Image1 = new QLabel(frame);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QSize picture(scaled(this, 158), scaled(this, 128));
    Image1->setFixedSize(picture);
    Image1->setPixmap(QIcon(QStringLiteral(":/app/icons/about.svg")).pixmap(picture));
    Image1->setAccessibleName(QStringLiteral("Zelmora picture"));
    Image1->setAccessibleDescription(QStringLiteral("Image1"));

    sLabel1 = new QLabel(frame);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont big = sLabel1->font();
    big.setPixelSize(scaled(this, 16));
    big.setBold(true);
    sLabel1->setFont(big);
    sLabel2 = new QLabel(frame);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    sLabel3 = new QLabel(frame);
    sLabel3->setObjectName(QStringLiteral("sLabel3"));
    sWebLabel1 = link(frame, "sWebLabel1", homePageAddress());
    sWebLabel2 = link(frame, "sWebLabel2", mailAddress());

    auto* texts = new QVBoxLayout;
    texts->addWidget(sLabel1);
    texts->addWidget(sLabel2);
    texts->addWidget(sLabel3);
    texts->addStretch(1);
    texts->addWidget(sWebLabel1);
    texts->addWidget(sWebLabel2);
    auto* inner = new QHBoxLayout(frame);
    inner->addWidget(Image1, 0, Qt::AlignTop);
    inner->addSpacing(scaled(this, 12));
    inner->addLayout(texts, 1);

    sButton1 = new QPushButton(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setMinimumSize(scaled(this, 75), scaled(this, 25));
    sButton1->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(sButton1);
    bottom->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame, 1);
    outer->addLayout(bottom);

    registerCaptions(objectName(), formAboutCaptions());
    applyCaptions(this, false);
    setFixedSize(minimumSizeHint().expandedTo(QSize(scaled(this, 505), scaled(this, 223))));

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sWebLabel1, &QLabel::linkActivated, this, guarded([this] { sWebLabel1Click(); }));
    connect(sWebLabel2, &QLabel::linkActivated, this, guarded([this] { sWebLabel2Click(); }));
}

void TFormAbout::sButton1Click() { accept(); }
void TFormAbout::sWebLabel1Click() { shellOpener().openUrl(homePageUrl()); }
void TFormAbout::sWebLabel2Click() { shellOpener().openUrl(mailtoUrl()); }

void TFormAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
}

} // namespace zelmora
