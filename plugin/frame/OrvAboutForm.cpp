/*
 * Builds a fixed-size, always-on-top about dialog. A sunken panel holds a title, the decoder line
 * and a version label. The title and the version each have a grey copy placed behind them as a
 * drop shadow. An OK button accepts the dialog, which centres itself on the primary screen when
 * there is one.
 */
#include "plugin/frame/OrvAboutForm.h"

#include <utility>

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// A 0x00BBGGRR colour as a style sheet colour.
QString Css(uint32_t bgr)
{
    // The bytes are reversed into RGB order, each padded to two hex digits: 0x3060FF gives "color:
    // #ff6030" and 0x7F0000 gives "color: #00007f".
    return QString("color: #%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

QLabel* MakeLabel(QWidget* parent, const QString& text, uint32_t colour, int pointSize, QRect where)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(Css(colour));
    l->setGeometry(where);
    return l;
}

// The shadow: the front label's size, 4 pixels right and 3 down of it, drawn behind it.
void PlaceShadow(QLabel* shadow, const QLabel* front)
{
    // Must run after the front label has its geometry, since the shadow copies that label's size
    // and position.
    shadow->setGeometry(front->x() + 4, front->y() + 3, front->width(), front->height());
    // Siblings are drawn in stacking order, so lowering the grey copy puts it beneath the coloured
    // text it is offset from.
    shadow->lower();
}

}  // namespace

TOrvAboutForm::TOrvAboutForm(const QString& decoderLine, QWidget* owner) : QDialog(owner)
{
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(320, 200);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setGeometry(8, 8, 304, 144);

    // The shadow starts with an empty rectangle; PlaceShadow sizes and moves it once the front
    // label has been placed.
    TitleShadow = MakeLabel(bevel, "Korvanta Tollan", 0x808080, 18, {});
    Title = MakeLabel(bevel, "Korvanta Tollan", 0x3060FF, 18, {20, 12, 264, 34});
    Decoder = new QLabel(decoderLine, bevel);
    Decoder->setGeometry(20, 60, 264, 20);
    Decoder->setAlignment(Qt::AlignCenter);
    VersionShadow = MakeLabel(bevel, "Version 1.16", 0x7F7F7F, 11, {});
    Version = MakeLabel(bevel, "Version 1.16", 0x7F0000, 11, {20, 96, 264, 24});
    for (QLabel* l : {Title, Version, TitleShadow, VersionShadow})
        l->setAlignment(Qt::AlignCenter);
    // Object names let findChild look each label up by name.
    for (auto [label, name] : {std::pair{Title, "Title"}, {TitleShadow, "TitleShadow"}, {Decoder, "Decoder"},
                               {Version, "Version"}, {VersionShadow, "VersionShadow"}})
        label->setObjectName(name);
    PlaceShadow(TitleShadow, Title);
    PlaceShadow(VersionShadow, Version);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setGeometry(122, 162, 76, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);  // Escape cancels as well

    // primaryScreen can return null when no screen is attached, and the dialog then keeps its
    // default position. A 1920 by 1080 screen puts the 320 by 200 dialog at 800, 440.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
}
