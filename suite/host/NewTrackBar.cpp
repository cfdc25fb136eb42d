/*
 * A horizontal slider with ticks below, whose thumb thickness follows ThumbSize through a per-bar
 * proxy style, and which can paint a selected range on its channel. It paints in layers: groove
 * and style ticks, then the selection with end markers, then the thumb, then its own tick marks.
 * Those marks are placed by GetTicPos and PixelOf, so positions computed outside the paint line up
 * with them. OnChange fires for value changes except those made through SetPosition.
 */
#include "suite/host/NewTrackBar.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The application's style with the thumb of the bar's own length: its extent across the bar is
// ThumbSize, its width along the bar the style's own, within half to all of that length. Each bar
// has its own (styles ask for these metrics without naming the widget).
class TThumbStyle : public QProxyStyle {
public:
    TThumbStyle(QStyle* base, const TNewTrackBar* bar) : QProxyStyle(base), bar_(bar) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_SliderThickness:
        case PM_SliderControlThickness:
            return bar_->ThumbSize();
        case PM_SliderLength:
            // E.g. ThumbSize 20 and a style length of 11 give clamp(11, 11, 20) = 11; ThumbSize 10
            // gives clamp(11, 6, 10) = 10.
            return std::clamp(QProxyStyle::pixelMetric(metric, option, widget), bar_->ThumbSize() / 2 + 1,
                              std::max(bar_->ThumbSize(), 1));
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    const TNewTrackBar* bar_;
};

}  // namespace

TNewTrackBar::TNewTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // A fresh instance of the application's style, so each bar wraps its own; if the factory
    // returns none, the bar keeps its default style.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base) {
        auto* s = new TThumbStyle(base, this);
        // Parented to the bar so it is deleted with it.
        s->setParent(this);
        setStyle(s);
    }
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this] {
        // The flag is set only inside SetPosition, so its value changes are not reported.
        if (!settingPosition_ && OnChange)
            OnChange();
    });
}

void TNewTrackBar::SetThumbSize(int value)
{
    if (value == thumbSize_)
        return;
    thumbSize_ = value;
    // The size hint depends on the thickness metric, which now returns the new ThumbSize.
    updateGeometry();
    update();
}

void TNewTrackBar::SetEnableSelection(bool value)
{
    if (value == enableSelection_)
        return;
    enableSelection_ = value;
    update();
}

void TNewTrackBar::SetSelStart(int value)
{
    if (value == selStart_)
        return;
    selStart_ = value;
    update();
}

void TNewTrackBar::SetSelEnd(int value)
{
    if (value == selEnd_)
        return;
    selEnd_ = value;
    update();
}

QRect TNewTrackBar::ThumbRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void TNewTrackBar::SetPosition(int v)
{
    settingPosition_ = true;
    setValue(v);
    settingPosition_ = false;
}

int TNewTrackBar::PixelOf(int value) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // The thumb's centre travels over the groove less one thumb width: a groove at 0 of width 100
    // with a 10-pixel thumb puts the maximum at 0 + 5 + 90 = 95.
    const int span = groove.width() - handle.width();
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, opt.upsideDown);
}

int TNewTrackBar::GetTicPos(int i) const
{
    const int f = tickInterval();
    // -1 means no such tick, which ends the painting loop.
    if (i < 0 || f <= 0 || maximum() <= minimum())
        return -1;
    // Only ticks between the ends count: min 0, max 10, interval 1 give values 1 to 9 for i from 0
    // to 8, and i = 9 reaches 10 and returns -1.
    const long long v = minimum() + (long long)(i + 1) * f;
    if (v >= maximum())
        return -1;
    return PixelOf(int(v));
}

void TNewTrackBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QPainter p(this);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    opt.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != NoTicks)
        opt.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    const bool range = maximum() > minimum();
    if (enableSelection_ && range) {
        // The selection lies on the channel under the thumb, marked at both ends below the bar.
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        // The ends are ordered and clamped to the range, so a reversed or overflowing selection
        // still paints.
        const int x0 = PixelOf(std::clamp(std::min(selStart_, selEnd_), minimum(), maximum()));
        const int x1 = PixelOf(std::clamp(std::max(selStart_, selEnd_), minimum(), maximum()));
        const int cy = groove.center().y();
        // A band 3 pixels high centred on the groove, running from one end to the other.
        p.fillRect(QRect(x0, cy - 1, x1 - x0 + 1, 3),
                   palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
        p.setPen(ink);
        const int y = height() - 6;
        // Each end is marked by a small V whose point sits 6 pixels above the bottom edge.
        for (int x : {x0, x1}) {
            p.drawLine(x - 2, y - 2, x, y);
            p.drawLine(x + 2, y - 2, x, y);
        }
    }
    // The thumb is painted after the selection so it covers the band beneath it.
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    if (!range || tickInterval() <= 0)
        return;
    // The tick marks where GetTicPos puts them, so that the scale painted under the bar lines up.
    p.setPen(ink);
    const int y = height() - 5;
    const int first = PixelOf(minimum());
    const int last = PixelOf(maximum());
    // The end ticks are a pixel longer than the ones between.
    p.drawLine(first, y, first, y + 3);
    p.drawLine(last, y, last, y + 3);
    // Runs until GetTicPos reports -1 for the first value at or beyond the maximum.
    for (int i = 0;; ++i) {
        const int x = GetTicPos(i);
        if (x < 0)
            break;
        p.drawLine(x, y, x, y + 2);
    }
}
