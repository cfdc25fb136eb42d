/*
 * A framed caption widget. The constructor sets a raised two-pixel frame, the parent's colour and
 * a 100 by 30 size. The text, alignment and font setters store their value and repaint. Paint
 * draws the frame and then the caption, centred vertically and placed across by the alignment. A
 * resize can recompute the font height, and a scripted click fires only while the widget is
 * enabled.
 */
#include "components/QelStaticText.h"
#include "components/QelButton.h"
#include <QEvent>

TQelStaticText::TQelStaticText(QWidget* parent) : TQelFramedWindow(parent)
{
    SetFrameStyle(fsRaised);
    SetFrameWidth(2);
    SetParentColor(true);
    resize(100, 30);
}

TQelStaticText::~TQelStaticText() { BeginDestroy(); }

void TQelStaticText::SetText(const QString& text)
{
    caption_ = text;
    Repaint();
}

void TQelStaticText::SetAlignment(TAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    Repaint();
}

void TQelStaticText::SetFont(const platform::TFont& f)
{
    if (f == font_)
        return;
    font_ = f;
    Repaint();
}

void TQelStaticText::Paint(platform::TCanvas& canvas)
{
    PaintFrame(canvas);
    canvas.Font = font_;
    const QSize extent = canvas.TextExtent(caption_);
    // The caption is centred vertically: a height of 30 with a text extent of 14 gives y = (30 -
    // 14) / 2 = 8.
    const int y = (height() - extent.height()) / 2;
    int x = 0;
    switch (alignment_) {
    case taLeftJustify: x = FrameWidth() + 1; break;
    // The right edge leaves the frame and one pixel free: a width of 100, a frame of 2 and text 40
    // wide give x = 100 - 2 - 40 - 1 = 57.
    case taRightJustify: x = width() - FrameWidth() - extent.width() - 1; break;
    case taCenter: x = (width() - extent.width()) / 2; break;
    }
    if (!isEnabled())
        canvas.Font.Color = PonderatedColor(font_.Color, 1, 2);
    canvas.Brush.Style = platform::bsClear;
    canvas.TextRect(Interior(), x, y, caption_);
}

void TQelStaticText::resizeEvent(QResizeEvent* e)
{
    TQelFramedWindow::resizeEvent(e);
    // Turning SetFontAutoSize on does not recompute anything, so the height follows only from the
    // next resize.
    if (fontAutoSize_)
        font_.Height = AutoFontHeight(FrameWidth(), height());
}

void TQelStaticText::click()
{
    if (isEnabled())
        FireClick();
}
