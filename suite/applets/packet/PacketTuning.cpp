/*
 * Draws the tuning bar: a black panel mapping 600 to 1600 Hz across its width, a fixed green band
 * along the top, a red bar between the two found tones when there are any, and green ticks every
 * 100 Hz from 700 to 1500.
 */
#include "suite/applets/packet/PacketTuning.h"

#include "suite/host/MulDiv.h"

using namespace platform;

void DrawTuningIndicator(TCanvas& canvas, const TRect& panel, int32_t lower, int32_t upper)
{
    const int l = panel.Left, t = panel.Top, w = panel.Width();
    // Maps 600 Hz to the left edge and 1600 Hz to the right edge; for example, at a width of 200,
    // 1100 Hz lands at l + 100.
    auto x = [&](int32_t hz) { return l + MulDiv(hz - 600, w, 1000); };
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = clBlack;
    canvas.FillRect(panel);
    const TColor green = RGB(0, 255, 0);
    canvas.Brush.Color = green;
    // The band spans 900 to 1305 Hz on the same scale.
    canvas.FillRect(Rect(l + MulDiv(300, w, 1000), t, l + MulDiv(705, w, 1000), t + 6));
    // A lower tone of 0 means the last block found no tones, so no red bar is drawn.
    if (lower > 0) {
        canvas.Brush.Color = RGB(255, 0, 0);
        canvas.FillRect(Rect(x(lower), t + 7, x(upper), t + 15));
    }
    canvas.Pen.Color = green;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    for (int32_t hz = 700; hz <= 1500; hz += 100) {
        canvas.MoveTo(x(hz), t);
        canvas.LineTo(x(hz), t + 15);
    }
}
