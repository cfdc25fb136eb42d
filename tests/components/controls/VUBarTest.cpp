// Level bar painting, redraw caching and teardown; track bar and rich edit.
#include "tests/components/controls/ControlsTestUtil.h"
#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include "components/QelRichEdit.h"
#include "components/QelTrackBar.h"
#include "components/QelVUBar.h"
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using platform::TColor;

namespace {

// Background colour of every bar built by bar(); a pixel equal to it counts as unpainted in the
// checks below.
constexpr TColor kBack = 0x404040;

// A bar with no frame, so the bitmap is the whole control.
std::unique_ptr<TQelVUBar> bar(TQelVUBarType type, int w, int h, int min, int max)
{
    // Max is set before Min so that, from the default range of 0..100, neither setter has to push
    // the other end to keep Min below Max.
    auto b = std::make_unique<TQelVUBar>();
    b->SetFrameWidth(0);
    b->resize(w, h);
    b->SetColor(kBack);
    b->SetBarType(type);
    // With the peak mark off, only the level fill differs from the background.
    b->SetShowPeak(false);
    b->SetMax(max);
    b->SetMin(min);
    b->SetValueDecay(0);  // setters then place the envelopes exactly
    return b;
}

TEST(VUBar, ConstructorValues)
{
    TQelVUBar b;
    EXPECT_EQ(b.BarType(), vubLeft);
    EXPECT_EQ(b.Min(), 0);
    EXPECT_EQ(b.Max(), 100);
    EXPECT_EQ(b.ValueMax(), 80);
    EXPECT_EQ(b.PeakMax(), 80);
    EXPECT_TRUE(b.ShowPeak());
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.ColorCenter(), 0x00FF00u);
    EXPECT_EQ(b.ColorMiddle(), 0x00FFFFu);
    EXPECT_EQ(b.ColorExtreme(), 0x0000FFu);
    EXPECT_EQ(b.ColorPeak(), 0xFF0000u);
    // A new bar starts marked, so its first paint always builds the bitmap.
    EXPECT_TRUE(b.RedrawNeeded());
}

// A width of 101 over the range 0..100 gives one column per unit, so column x shows level x; rows
// 0 and 5 check that each column is one colour from top to bottom.
TEST(VUBar, LeftGradientGreenYellowRed)
{
    auto b = bar(vubLeft, 101, 6, 0, 100);
    b->SetValueMax(100);
    QImage img = renderOver(*b);
    // Column 25 lies halfway through the first blend of 50 columns, so only its low byte is
    // halfway, at 0x7F; column 75 likewise sits halfway through the second blend.
    const struct { int x; TColor c; } cols[] = {
        {0, 0x00FF00}, {25, 0x00FF7F}, {50, 0x00FFFF}, {75, 0x0080FF}, {100, 0x0000FF}};
    for (auto [x, c] : cols) {
        EXPECT_EQ(px(img, x, 0), c) << "column " << x;
        EXPECT_EQ(px(img, x, 5), c) << "column " << x;
    }

    // At level 50, columns 0..50 are filled and column 51 onwards shows the background.
    b->SetValueMax(50);
    img = renderOver(*b);
    EXPECT_EQ(px(img, 50, 3), 0x00FFFFu);
    EXPECT_EQ(px(img, 51, 3), kBack) << "beyond the level the bar shows its colour";
}

// Range -100..100 over 201 rows puts level 0 on row 100; the fill runs out from that centre row
// towards both ends, with the extreme colour at rows 0 and 200.
TEST(VUBar, VerticalFourZones)
{
    auto b = bar(vubVert, 4, 201, -100, 100);
    b->SetValueMax(100);
    b->SetValueMin(-100);
    QImage img = renderOver(*b);
    const struct { int y; TColor c; } rows[] = {
        {0, 0x0000FF}, {50, 0x00FFFF}, {100, 0x00FF00}, {150, 0x00FFFF}, {200, 0x0000FF}};
    for (auto [y, c] : rows)
        EXPECT_EQ(px(img, 2, y), c) << "row " << y;

    // ValueMax 50 fills rows 50..100 and ValueMin -50 fills rows 100..150; rows 49 and 151 stay
    // background.
    b->SetValueMax(50);
    b->SetValueMin(-50);
    img = renderOver(*b);
    EXPECT_EQ(px(img, 2, 49), kBack);
    EXPECT_EQ(px(img, 2, 50), 0x00FFFFu);
    EXPECT_EQ(px(img, 2, 150), 0x00FFFFu);
    EXPECT_EQ(px(img, 2, 151), kBack);
}

// A peak at 70 paints columns 70 and 71 and nothing around them, while the level at 40 keeps its
// own fill colour.
TEST(VUBar, PeakMarksAreTwoPixels)
{
    auto b = bar(vubLeft, 101, 6, 0, 100);
    b->SetShowPeak(true);
    b->SetValueMax(40);
    b->SetPeakMax(70);
    const QImage img = renderOver(*b);
    EXPECT_EQ(px(img, 69, 2), kBack);
    EXPECT_EQ(px(img, 70, 2), 0xFF0000u);
    EXPECT_EQ(px(img, 71, 2), 0xFF0000u);
    EXPECT_EQ(px(img, 72, 2), kBack);
    // Column 40 is 40 of the 50 columns of the first blend, so its low byte is 255 * 40 / 50 = 204
    // on top of the start colour.
    EXPECT_EQ(px(img, 40, 2), 0x00FF00u | (255 * 40 / 50));
}

// Ranges of 1 to 3 leave blends of zero steps; every layout must still paint.
struct TinyCase {
    TQelVUBarType type;
    int range;
};
void PrintTo(const TinyCase& c, std::ostream* os) { *os << "type " << c.type << " range " << c.range; }

class VUBarTinyRange : public ::testing::TestWithParam<TinyCase> {};

// Even a range of one unit must paint at least one non-background pixel, and painting must clear
// the redraw mark.
TEST_P(VUBarTinyRange, Paints)
{
    auto b = bar(GetParam().type, 12, 12, 0, GetParam().range);
    b->SetShowPeak(true);
    b->SetValueMax(GetParam().range);
    b->SetValueMin(0);
    const QImage img = renderOver(*b);
    int barPixels = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            barPixels += px(img, x, y) != kBack;
    EXPECT_GT(barPixels, 0);
    EXPECT_FALSE(b->RedrawNeeded());
}

// Every bar type at range 1, plus the two centred types at ranges 3 and 2, where a half-range has
// too few units for a full blend.
INSTANTIATE_TEST_SUITE_P(Table, VUBarTinyRange, ::testing::Values(
    TinyCase{vubLeft, 1}, TinyCase{vubRight, 1}, TinyCase{vubTop, 1}, TinyCase{vubBottom, 1},
    TinyCase{vubHorz, 1}, TinyCase{vubVert, 1}, TinyCase{vubHorz, 3}, TinyCase{vubVert, 2}));

// A frame of 2 on a width of 5 leaves a single interior column, at x = 2 in the image.
TEST(VUBar, OnePixelInteriorStillPaints)
{
    TQelVUBar b;
    b.SetFrameWidth(2);
    b.resize(5, 20);
    b.SetShowPeak(false);
    b.SetValueMax(100);
    const QImage img = renderOver(b);
    EXPECT_EQ(b.Interior().Width(), 1);
    EXPECT_EQ(px(img, 2, 10), 0x00FF00u) << "the bitmap's first column, at the rest end";
}

TEST(VUBar, BitmapIsRebuiltOnlyWhenMarked)
{
    TQelVUBar b;
    b.show();
    // Rendering builds the bitmap and clears the mark.
    renderOver(b);
    EXPECT_FALSE(b.RedrawNeeded());
    // Both values equal the defaults (Max 100, the peak colour), so neither marks the bar.
    b.SetMax(100);
    b.SetColorPeak(0xFF0000);
    EXPECT_FALSE(b.RedrawNeeded()) << "equal values change nothing";
    b.SetColorPeak(0x00FF00);
    EXPECT_TRUE(b.RedrawNeeded());
    renderOver(b);
    // A size change marks the bar even though no level or colour changed.
    b.resize(90, 30);
    EXPECT_TRUE(b.RedrawNeeded());
    renderOver(b);
    // With the default decay, the levels end at 60, as the envelope test of the same samples also
    // shows.
    const int16_t samples[] = {50, 30, 60};
    b.ProcessBuffer(samples, 3, 1);
    EXPECT_TRUE(b.RedrawNeeded());
    EXPECT_EQ(b.ValueMax(), 60);
    EXPECT_EQ(b.PeakMax(), 60);
}

// From stereo + 1, a count of 5 and a step of 2 read -7, -9 and -11; with ValueDecay 0 each lower
// sample replaces ValueMax, so both levels end at the last one.
TEST(VUBar, ProcessBufferTakesOneChannelAndRefusesStepZero)
{
    TQelVUBar b;
    b.SetMin(-32768);
    b.SetMax(32767);
    b.SetValueDecay(0);
    const int16_t stereo[] = {100, -7, 200, -9, 300, -11};
    b.ProcessBuffer(stereo + 1, 5, 2);  // right channel
    EXPECT_EQ(b.ValueMax(), -11);
    EXPECT_EQ(b.ValueMin(), -11);
    renderOver(b);
    // A step of 0 is refused: the levels keep their values and the bar stays unmarked.
    b.ProcessBuffer(stereo, 6, 0);
    EXPECT_EQ(b.ValueMax(), -11);
    EXPECT_FALSE(b.RedrawNeeded());
}

// With both decays at 0, a buffer of the same samples reproduces the same state, so the bar marks
// itself only when a level actually moves.
TEST(VUBar, ABufferThatMovesNoLevelLeavesTheBarAsItIs)
{
    TQelVUBar b;
    b.SetMin(-32768);
    b.SetMax(32767);
    b.SetValueDecay(0);
    b.SetPeakDecay(0);
    const int16_t steady[] = {-11, -11, -11};
    b.ProcessBuffer(steady, 3, 1);
    renderOver(b);
    ASSERT_FALSE(b.RedrawNeeded());
    b.ProcessBuffer(steady, 3, 1);
    EXPECT_FALSE(b.RedrawNeeded()) << "the same levels again";
    const int16_t louder[] = {-11, -11, 500};
    // 500 is above -11, so the maximum rises to it and the bar is marked.
    b.ProcessBuffer(louder, 3, 1);
    EXPECT_TRUE(b.RedrawNeeded());
    EXPECT_EQ(b.ValueMax(), 500);
}

// A widget that counts the custom events it receives.
class Receiver : public QWidget {
public:
    // Number of QEvent::User events seen; other event types pass through uncounted.
    int got = 0;
    bool event(QEvent* e) override
    {
        got += e->type() == QEvent::User;
        return QWidget::event(e);
    }
};

// Deleting the bar while its press and release are still queued must not fire OnClick, and an
// event queued for another widget must still be delivered.
TEST(VUBar, EventsPendingAtDestructionDoNotReachIt)
{
    Receiver other;
    auto* b = new TQelVUBar;
    int clicks = 0;
    b->OnClick = [&clicks](QObject*) { ++clicks; };
    const QPointF p(10, 10);
    QApplication::postEvent(b, new QMouseEvent(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QApplication::postEvent(b, new QMouseEvent(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QApplication::postEvent(&other, new QEvent(QEvent::User));
    delete b;
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(other.got, 1) << "the application's pending messages are processed on the way";
}

// sendEvent delivers at once, so one press followed by one release gives exactly one click.
TEST(VUBar, ClickFiresOnClick)
{
    TQelVUBar b;
    int clicks = 0;
    b.OnClick = [&clicks](QObject*) { ++clicks; };
    const QPointF p(10, 10);
    QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &down);
    QApplication::sendEvent(&b, &up);
    EXPECT_EQ(clicks, 1);
}

// ---- track bar ---------------------------------------------------------------------------------

TEST(TrackBar, SelectionRangeOffByDefaultAndShownWhenOn)
{
    // Turning the selection range on must change the image, and turning it off again must give
    // back exactly the first image.
    TQelTrackBar t;
    EXPECT_FALSE(t.SelRange());
    EXPECT_EQ(t.orientation(), Qt::Horizontal);
    t.resize(200, 30);
    t.setRange(0, 100);
    t.setValue(0);
    t.SetSelStart(30);
    t.SetSelEnd(70);
    const QImage off = renderOver(t);
    t.SetSelRange(true);
    EXPECT_TRUE(t.SelRange());
    const QImage on = renderOver(t);
    EXPECT_NE(off, on);
    t.SetSelRange(false);
    EXPECT_EQ(renderOver(t), off);
}

// ---- rich edit ---------------------------------------------------------------------------------

// The colour and weight of the character at position pos.
QTextCharFormat formatAt(TQelRichEdit& e, int pos)
{
    // A cursor's charFormat is the format of the character before its position, hence the position
    // pos + 1.
    QTextCursor c(e.document());
    c.setPosition(pos + 1);
    return c.charFormat();
}

// AppendStr("red", 0x0000FF) reads back as QColor(255, 0, 0), so a TColor keeps red in its low
// byte; each append keeps its own colour and style.
TEST(RichEdit, AppendStrLeavesDifferentlyColouredRuns)
{
    TQelRichEdit e;
    e.AppendStr("red", 0x0000FF, platform::fsBold);
    e.AppendStr("", 0x00FF00, 0);
    EXPECT_EQ(e.toPlainText(), QString("red")) << "an empty text changes nothing";
    e.AppendStr("blue", 0xFF0000, platform::fsItalic | platform::fsUnderline);
    EXPECT_EQ(e.toPlainText(), QString("redblue"));
    EXPECT_EQ(formatAt(e, 0).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt(e, 0).fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatAt(e, 0).fontItalic());
    EXPECT_EQ(formatAt(e, 3).foreground().color(), QColor(0, 0, 255));
    EXPECT_NE(formatAt(e, 3).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(e, 3).fontItalic());
    EXPECT_TRUE(formatAt(e, 3).fontUnderline());
}

TEST(RichEdit, AppendTextTakesTheAttributesAtTheEnd)
{
    TQelRichEdit e;
    e.AppendStr("a", 0x0000FF, platform::fsStrikeOut);
    QTextCursor start(e.document());
    e.setTextCursor(start);  // the caret elsewhere must not matter
    // With no attributes given, AppendText takes those at the end of the document; "\r\n" becomes
    // one block break, giving two blocks and the text "ab\nc".
    e.AppendText("b\r\nc");
    EXPECT_EQ(e.toPlainText(), QString("ab\nc"));
    EXPECT_EQ(e.document()->blockCount(), 2);
    EXPECT_EQ(formatAt(e, 1).foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(formatAt(e, 1).fontStrikeOut());
}

// Selecting positions 0..5 covers "hello", which InsertText replaces; the document then offers no
// undo step.
TEST(RichEdit, InsertTextReplacesTheSelectionAndCannotBeUndone)
{
    TQelRichEdit e;
    e.AppendText("hello world");
    QTextCursor c(e.document());
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
    e.InsertText("HELLO");
    EXPECT_EQ(e.toPlainText(), QString("HELLO world"));
    EXPECT_FALSE(e.document()->isUndoAvailable());
}

} // namespace
