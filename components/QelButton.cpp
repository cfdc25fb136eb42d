/*
 * Draws a bevelled button and turns mouse input into button behaviour by passing each event to the
 * TQelButtonState held in state_. Each call there updates the pressed, checked and frame state and
 * returns what to do next, and apply carries that out in a fixed order: focus, then the new frame,
 * then a repaint, then OnClick. Paint reads the same state to pick the fill shade and the
 * caption's offset and colour. Resizing recomputes the font height only while auto-sizing is on.
 */
#include "components/QelButton.h"
#include <QMouseEvent>

using platform::TColor;

// Widened to 64 bits so that doubling a large frame width cannot overflow. Example: frame width 2
// and height 30 give (4 - 30) * 5 / 6 = -130 / 6, which truncates to -21.
int32_t AutoFontHeight(int32_t frameWidth, int32_t h)
{
    return static_cast<int32_t>((2 * int64_t(frameWidth) - h) * 5 / 6);
}

TQelButton::TQelButton(QWidget* parent) : TQelFramedWindow(parent)
{
    SetFrameStyle(fsRaised);
    resize(100, 30);
    // Moves must arrive without a button held too: leaving the button lets a push button spring back.
    setMouseTracking(true);
}

TQelButton::~TQelButton() { BeginDestroy(); }

void TQelButton::SetText(const QString& text)
{
    caption_ = text;
    Repaint();
}

void TQelButton::SetButtonStyle(TQelButtonStyle s)
{
    if (s == state_.Style)
        return;
    state_.Style = s;
    Repaint();
}

void TQelButton::SetCheck(bool value)
{
    if (state_.SetCheck(value))
        SetFrameStyle(state_.FrameStyle);
}

void TQelButton::SetFont(const platform::TFont& f)
{
    if (f == font_)
        return;
    font_ = f;
    Repaint();
}

void TQelButton::Paint(platform::TCanvas& canvas)
{
    PaintFrame(canvas);
    const TColor c = Color();
    const bool lowered = FrameStyle() == fsLowered;
    TColor brush = c;
    // PonderatedColor scales each colour byte by i/n and saturates at 255: a byte of 140 becomes
    // 120 when disabled, 200 when lowered, and 220 when also pressed.
    if (!isEnabled())
        brush = PonderatedColor(c, 6, 7);
    else if (lowered && (state_.Style != bsCheckButton || state_.Checked))
        brush = PonderatedColor(c, state_.Pressed ? 11 : 10, 7);
    canvas.Brush.Color = brush;
    canvas.Brush.Style = platform::bsSolid;
    canvas.FillRect(Interior());

    canvas.Font = font_;
    const QSize extent = canvas.TextExtent(caption_);
    int x = (width() - extent.width()) / 2;
    int y = (height() - extent.height()) / 2;
    // The caption moves down and right by 1 pixel while lowered and by 2 while pressed, so that it
    // seems to sink with the bevel.
    if (lowered) {
        x += state_.Pressed ? 2 : 1;
        y += state_.Pressed ? 2 : 1;
    }
    // The text is half the face colour when the button is disabled or is an unchecked check
    // button.
    if (!isEnabled() || (state_.Style == bsCheckButton && !state_.Checked))
        canvas.Font.Color = PonderatedColor(c, 1, 2);
    canvas.TextRect(Interior(), x, y, caption_);
}

void TQelButton::resizeEvent(QResizeEvent* e)
{
    TQelFramedWindow::resizeEvent(e);
    if (fontAutoSize_)
        font_.Height = AutoFontHeight(FrameWidth(), height());
}

bool TQelButton::inside(const QMouseEvent* e) const
{
    const QPoint p = e->position().toPoint();
    return TQelButtonState::Inside(p.x(), p.y(), width(), height());
}

void TQelButton::apply(const TQelButtonEffects& fx)
{
    if (fx.Focus)
        setFocus(Qt::MouseFocusReason);
    // Compared before SetFrameStyle runs, so the effect's repaint is requested only when the frame
    // style stays as it was.
    const bool frameChanged = FrameStyle() != state_.FrameStyle;
    SetFrameStyle(state_.FrameStyle);
    if (fx.Repaint && !frameChanged)
        Repaint();
    // Fired last, so a handler already sees the new check and frame state.
    if (fx.Click)
        FireClick();
}

void TQelButton::mousePressEvent(QMouseEvent* e)
{
    if (!isEnabled() || e->button() != Qt::LeftButton)
        return;
    apply(state_.MouseDown(inside(e)));
}

// A fast second click is a second press, not a double click.
void TQelButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TQelButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!isEnabled())
        return;
    // The held left button is passed on so that a drag which began inside the button can be told
    // from a plain hover.
    apply(state_.MouseMove(inside(e), e->buttons() & Qt::LeftButton));
}

void TQelButton::click()
{
    if (!isEnabled())
        return;
    // For a push button the press lowers the frame and the release raises it and fires OnClick.
    // For a radio button the press alone checks it and fires OnClick.
    apply(state_.MouseDown(true));
    apply(state_.MouseUp(true));
}

void TQelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (!isEnabled() || e->button() != Qt::LeftButton)
        return;
    apply(state_.MouseUp(inside(e)));
}
