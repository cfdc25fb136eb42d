/*
 * A horizontal slider with a range of 0 to 10 that can draw a highlighted band between two
 * positions over its groove. The selection setters store their value and ask for a repaint only
 * when the band is shown. paintEvent lets QSlider draw first and then fills the band in the
 * palette's highlight colour.
 */
#include "components/QelTrackBar.h"
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TQelTrackBar::TQelTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 10);
}

void TQelTrackBar::SetSelRange(bool on)
{
    if (on == selRange_)
        return;
    selRange_ = on;
    update();
}

void TQelTrackBar::SetSelStart(int v)
{
    if (v == selStart_)
        return;
    selStart_ = v;
    // The start and end can change freely while the band is hidden, and the next SetSelRange(true)
    // shows them.
    if (selRange_)
        update();
}

void TQelTrackBar::SetSelEnd(int v)
{
    if (v == selEnd_)
        return;
    selEnd_ = v;
    if (selRange_)
        update();
}

void TQelTrackBar::paintEvent(QPaintEvent* e)
{
    QSlider::paintEvent(e);
    // An empty or reversed selection, with the end at or before the start, draws nothing.
    if (!selRange_ || selEnd_ <= selStart_)
        return;
    // The selection is a band along the groove between the two positions.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int span = horizontal ? groove.width() : groove.height();
    // Values become pixel offsets along the groove: value 5 in the range 0 to 10 over a 100-pixel
    // span gives 50.
    const int a = QStyle::sliderPositionFromValue(minimum(), maximum(), selStart_, span, opt.upsideDown);
    const int b = QStyle::sliderPositionFromValue(minimum(), maximum(), selEnd_, span, opt.upsideDown);
    // min and abs handle an upside-down slider, where b can lie before a. The + 1 includes both
    // end pixels.
    QRect band = horizontal ? QRect(groove.left() + std::min(a, b), groove.top(), std::abs(b - a) + 1, groove.height())
                            : QRect(groove.left(), groove.top() + std::min(a, b), groove.width(), std::abs(b - a) + 1);
    QPainter p(this);
    p.fillRect(band, palette().color(QPalette::Highlight));
}
