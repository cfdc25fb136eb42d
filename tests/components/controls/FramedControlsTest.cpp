// Colour helpers, bevel painting, buttons, static text and group box.
#include "tests/components/controls/ControlsTestUtil.h"
#include <QApplication>
#include <QMouseEvent>
#include "components/QelButton.h"
#include "components/QelFramedWindow.h"
#include "components/QelGroupBox.h"
#include "components/QelStaticText.h"
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

using platform::TColor;

namespace {

// One row of the colour table: a label for the failure output, the value the helper returned and
// the value it must equal.
struct ColourCase {
    const char* what;
    TColor got;
    TColor want;
};

// GoogleTest finds this overload by argument lookup and prints only the label, so a failing row is
// named by its text rather than by a byte dump of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.what; }

class ColourVector : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourVector, HasKnownValue)
{
    // On failure the returned colour is printed in hex, so it reads in the same form as the
    // table's literals.
    EXPECT_EQ(GetParam().got, GetParam().want) << std::hex << GetParam().got;
}

using C = TQelCustomControl;
// Worked values: 0x80 x 3 / 2 = 0xC0, 0x80 x 15 / 9 = 213.3, truncated to 0xD5, and 0x80 x 3 / 9 =
// 42.7, truncated to 0x2A. The low byte is red, as "black to red" with 0x0000FF shows. Half way
// from 0 to 0xFF gives 127 = 0x7F. In the "truncates" row green falls from 255 by 127.5, cut to
// 127, which leaves 0x80. With 2^62 / 2^62 a plain 64-bit product would overflow, yet the colour
// must come out unchanged.
INSTANTIATE_TEST_SUITE_P(Table, ColourVector, ::testing::Values(
    ColourCase{"ponderated 808080 x 3/2", C::PonderatedColor(0x808080, 3, 2), 0xC0C0C0},
    ColourCase{"ponderated 808080 x 1/2", C::PonderatedColor(0x808080, 1, 2), 0x404040},
    ColourCase{"ponderated C0C0C0 x 3/2 saturates", C::PonderatedColor(0xC0C0C0, 3, 2), 0xFFFFFF},
    ColourCase{"ponderated 808080 x 15/9", C::PonderatedColor(0x808080, 15, 9), 0xD5D5D5},
    ColourCase{"ponderated 808080 x 3/9", C::PonderatedColor(0x808080, 3, 9), 0x2A2A2A},
    ColourCase{"ponderated negative factor gives 255", C::PonderatedColor(0x000010, -1, 1), 0x0000FF},
    ColourCase{"ponderated n = 0 keeps the colour", C::PonderatedColor(0x123456, 5, 0), 0x123456},
    ColourCase{"interpolated half way black to red", C::InterpolatedColor(0x000000, 0x0000FF, 2, 1), 0x00007F},
    ColourCase{"interpolated i = 0 is Color1", C::InterpolatedColor(0x00FF00, 0x0000FF, 50, 0), 0x00FF00},
    ColourCase{"interpolated i = n is Color2", C::InterpolatedColor(0x00FF00, 0x0000FF, 50, 50), 0x0000FF},
    ColourCase{"interpolated truncates toward zero", C::InterpolatedColor(0x00FFFF, 0x0000FF, 50, 25), 0x0080FF},
    ColourCase{"interpolated past the end gives 255", C::InterpolatedColor(0x0000FF, 0x000000, 1, 2), 0x0000FF},
    ColourCase{"interpolated n = 0 stays at Color1", C::InterpolatedColor(0x00FF00, 0x0000FF, 0, 0), 0x00FF00},
    ColourCase{"interpolated n = 0, i = 1", C::InterpolatedColor(0x00FF00, 0x0000FF, 0, 1), 0x00FF00},
    ColourCase{"huge factors do not overflow",
               C::PonderatedColor(0x808080, int64_t(1) << 62, int64_t(1) << 62), 0x808080}));

// A system colour must give the same blend as the RGB value it stands for, and the result's top
// byte must be clear.
TEST(ColourHelpers, SystemColoursAreResolvedBeforeBlending)
{
    const TColor face = platform::ColorToRGB(platform::clBtnFace);
    EXPECT_EQ(C::PonderatedColor(platform::clBtnFace, 1, 2), C::PonderatedColor(face, 1, 2));
    EXPECT_EQ(C::PonderatedColor(platform::clBtnFace, 1, 2) >> 24, 0u) << "an explicit colour comes out";
    EXPECT_EQ(C::InterpolatedColor(platform::clBtnFace, 0x000000, 2, 1), C::InterpolatedColor(face, 0x000000, 2, 1));
    // With i = n the result is the second colour, resolved to its RGB value.
    EXPECT_EQ(C::InterpolatedColor(0x000000, platform::clWindowText, 1, 1), platform::ColorToRGB(platform::clWindowText));
}

// ---- bevel ---------------------------------------------------------------------------------------

TEST(FramedWindow, ConstructorValues)
{
    // A default-constructed window, with no setter called.
    TQelFramedWindow w;
    EXPECT_EQ(w.Color(), 0x808080u);
    EXPECT_EQ(w.Background(), 0xFFFFFFu);
    EXPECT_EQ(w.FrameStyle(), fsRaised);
    EXPECT_EQ(w.FrameWidth(), 3);
    EXPECT_FALSE(w.Transparent());
    EXPECT_EQ(w.size(), QSize(80, 30));
    // The opaque-paint attribute tells Qt to skip erasing the background, so the control itself
    // must paint every pixel it owns.
    EXPECT_TRUE(w.testAttribute(Qt::WA_OpaquePaintEvent)) << "the background is never erased first";
}

// The fill behind the widget is qRgb(1, 2, 3), so each pixel checked must have been painted by the
// control.
TEST(FramedWindow, RaisedBevelOfWidthThree)
{
    TQelFramedWindow w;
    w.SetBackground(0x0000FF);
    const QImage img = renderOver(w);
    // Rings k = 0..2: light factors 15/9, 13/9, 11/9 up-left; dark 3/9, 5/9, 7/9 down-right.
    const TColor light[] = {0xD5D5D5, 0xB8B8B8, 0x9C9C9C};
    // Worked values: 0x80 x 3/9 = 42 (0x2A), x 5/9 = 71 (0x47), x 7/9 = 99 (0x63).
    const TColor dark[] = {0x2A2A2A, 0x474747, 0x636363};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(px(img, k, 15), light[k]) << "left, ring " << k;
        EXPECT_EQ(px(img, 40, k), light[k]) << "top, ring " << k;
        EXPECT_EQ(px(img, 79 - k, 15), dark[k]) << "right, ring " << k;
        EXPECT_EQ(px(img, 40, 29 - k), dark[k]) << "bottom, ring " << k;
    }
    // In the corners the ring lines meet. Top-left belongs to the light pen, while top-right and
    // bottom-left fall to the dark edges.
    EXPECT_EQ(px(img, 0, 0), light[0]);
    EXPECT_EQ(px(img, 79, 0), dark[0]) << "the top line leaves out its end pixel";
    EXPECT_EQ(px(img, 0, 28), light[0]);
    EXPECT_EQ(px(img, 0, 29), dark[0]) << "the left line starts one above the bottom row";
    EXPECT_EQ(px(img, 3, 3), 0x0000FFu);
    EXPECT_EQ(px(img, 76, 26), 0x0000FFu);
    // The interior is inset by the frame width on each side, 80 - 3 = 77 and 30 - 3 = 27. (76, 26)
    // is still background, so the right and bottom values lie just outside it.
    EXPECT_EQ(w.Interior(), (platform::TRect{3, 3, 77, 27}));
}

// Width 1 gives the factors 1/2 (0x404040) and 3/2 (0xC0C0C0). Lowered puts the dark one up-left.
TEST(FramedWindow, LoweredBevelSwapsThePens)
{
    TQelFramedWindow w;
    w.SetFrameWidth(1);
    w.SetFrameStyle(fsLowered);
    const QImage img = renderOver(w);
    EXPECT_EQ(px(img, 0, 15), 0x404040u);
    EXPECT_EQ(px(img, 40, 0), 0x404040u);
    EXPECT_EQ(px(img, 79, 15), 0xC0C0C0u);
    EXPECT_EQ(px(img, 40, 29), 0xC0C0C0u);
    // Just inside the one-pixel ring is the default white background.
    EXPECT_EQ(px(img, 1, 1), 0xFFFFFFu);
}

// With no bevel the background reaches every edge pixel.
TEST(FramedWindow, NoBevelFillsEverythingAndTransparentLeavesTheInside)
{
    TQelFramedWindow w;
    w.SetFrameWidth(0);
    w.SetBackground(0x00FF00);
    QImage img = renderOver(w);
    EXPECT_EQ(px(img, 0, 0), 0x00FF00u);
    EXPECT_EQ(px(img, 79, 29), 0x00FF00u);

    w.SetFrameWidth(3);
    w.SetTransparent(true);
    // A different fill colour shows that the transparent inside is left untouched, while the outer
    // ring still gets ring 0's light colour.
    img = renderOver(w, qRgb(9, 8, 7));
    EXPECT_EQ(px(img, 40, 15), platform::RGB(9, 8, 7));
    EXPECT_EQ(px(img, 0, 15), 0xD5D5D5u);
}

// The test only has to finish. The edge must still be painted, and the interior, inset by more
// than the size, must be empty.
TEST(FramedWindow, HugeFrameWidthPaintsInBoundedTime)
{
    TQelFramedWindow w;
    w.SetFrameWidth(std::numeric_limits<int32_t>::max());
    const QImage img = renderOver(w);
    EXPECT_NE(px(img, 0, 15), platform::RGB(1, 2, 3));
    EXPECT_TRUE(w.Interior().IsEmpty());
}

// ---- repaint on change ---------------------------------------------------------------------------

class PaintCounter : public QObject {
public:
    // Paint events seen since the filter was installed. The comparison adds 0 or 1.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        // Returning false lets the widget still receive and handle each event.
        return false;
    }
};

struct SetterCase {
    const char* what;
    std::function<void(TQelButton&)> call;
    bool repaints;
};
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.what; }

class RepaintOnChange : public ::testing::TestWithParam<SetterCase> {};

// No events are processed after the setter, so a paint is counted only when it is delivered during
// the call itself.
TEST_P(RepaintOnChange, OnlyAChangeRepaints)
{
    TQelButton b;
    b.show();
    QApplication::processEvents();  // the first exposure paints; count only what follows
    PaintCounter counter;
    b.installEventFilter(&counter);
    GetParam().call(b);
    EXPECT_EQ(counter.paints > 0, GetParam().repaints);
}

// The defaults are background 0xFFFFFF, frame width 3 and the push-button style, so the "equal"
// rows set the value the button already has.
INSTANTIATE_TEST_SUITE_P(Table, RepaintOnChange, ::testing::Values(
    SetterCase{"background changed", [](TQelButton& b) { b.SetBackground(0x123456); }, true},
    SetterCase{"background equal", [](TQelButton& b) { b.SetBackground(0xFFFFFF); }, false},
    SetterCase{"frame width equal", [](TQelButton& b) { b.SetFrameWidth(3); }, false},
    SetterCase{"frame width changed", [](TQelButton& b) { b.SetFrameWidth(4); }, true},
    SetterCase{"frame style changed", [](TQelButton& b) { b.SetFrameStyle(fsLowered); }, true},
    SetterCase{"button style equal", [](TQelButton& b) { b.SetButtonStyle(bsPushButton); }, false},
    SetterCase{"caption equal still repaints", [](TQelButton& b) { b.SetText("Button"); }, true},
    SetterCase{"check on a push button", [](TQelButton& b) { b.SetCheck(true); }, false},
    SetterCase{"disabling", [](TQelButton& b) { b.setEnabled(false); }, true}));

// ---- button ----------------------------------------------------------------------------------------

void mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
{
    // For a press or release the left button is the one that changed, and `held` is the state
    // after the event.
    QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::LeftButton, held, Qt::NoModifier);
    if (type == QEvent::MouseMove) {
        // Move events carry no changed button, only the buttons held.
        QMouseEvent m(type, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&w, &m);
        return;
    }
    QApplication::sendEvent(&w, &e);
}
void press(QWidget& w, QPoint p) { mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
// After a release no button is held any more.
void release(QWidget& w, QPoint p) { mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
void drag(QWidget& w, QPoint p) { mouse(w, QEvent::MouseMove, p, Qt::LeftButton); }

// Each test gets a fresh button whose OnClick counts calls, checks the sender and records
// Checked() as the handler sees it.
struct ButtonFixture : ::testing::Test {
    TQelButton button;
    int clicks = 0;
    bool checkedInClick = false;
    void SetUp() override
    {
        button.OnClick = [this](QObject* sender) {
            EXPECT_EQ(sender, &button);
            ++clicks;
            checkedInClick = button.Checked();
        };
    }
};

TEST_F(ButtonFixture, ConstructorValues)
{
    EXPECT_EQ(button.Caption(), QString("Button"));
    EXPECT_EQ(button.size(), QSize(100, 30));
    EXPECT_EQ(button.ButtonStyle(), bsPushButton);
    EXPECT_FALSE(button.Checked());
    EXPECT_FALSE(button.FontAutoSize());
}

// A push button fires only on release over itself, and looks lowered while the button is held.
TEST_F(ButtonFixture, PushClickLowersWhileHeldAndFiresOnRelease)
{
    press(button, {50, 15});
    EXPECT_EQ(button.FrameStyle(), fsLowered);
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(clicks, 0);
    release(button, {50, 15});
    EXPECT_EQ(button.FrameStyle(), fsRaised);
    EXPECT_EQ(clicks, 1);
}

// Moving outside raises the button again, and a release there is no click.
TEST_F(ButtonFixture, PushDraggedOutAndReleasedOutsideFiresNothing)
{
    press(button, {50, 15});
    drag(button, {150, 15});
    EXPECT_EQ(button.FrameStyle(), fsRaised);
    release(button, {150, 15});
    EXPECT_EQ(button.FrameStyle(), fsRaised);
    EXPECT_EQ(clicks, 0);
}

// Row 0 and column 0 are outside the area that accepts a press.
TEST_F(ButtonFixture, PressOnTheOutermostPixelDoesNothing)
{
    press(button, {0, 15});
    release(button, {0, 15});
    press(button, {50, 0});
    release(button, {50, 0});
    EXPECT_EQ(button.FrameStyle(), fsRaised);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonFixture, DisabledButtonIgnoresTheMouse)
{
    button.setEnabled(false);
    press(button, {50, 15});
    release(button, {50, 15});
    EXPECT_EQ(button.FrameStyle(), fsRaised);
    EXPECT_EQ(clicks, 0);
}

// The double-click event takes the place of the second press, so two toggles give two clicks and
// the button ends unchecked.
TEST_F(ButtonFixture, DoubleClickCountsAsSecondPress)
{
    button.SetButtonStyle(bsCheckButton2);
    press(button, {50, 15});
    release(button, {50, 15});
    mouse(button, QEvent::MouseButtonDblClick, {50, 15}, Qt::LeftButton);
    release(button, {50, 15});
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button.Checked());
    EXPECT_FALSE(checkedInClick) << "OnClick sees the new state";
}

// SetCheck changes state and look but never calls OnClick.
TEST_F(ButtonFixture, SetCheckLowersWithoutClick)
{
    button.SetCheck(true);
    EXPECT_FALSE(button.Checked()) << "a push button has no checked state";
    button.SetButtonStyle(bsCheckButton);
    button.SetCheck(true);
    EXPECT_TRUE(button.Checked());
    EXPECT_EQ(button.FrameStyle(), fsLowered);
    EXPECT_EQ(clicks, 0);
}

// A radio button fires on the press itself and is already checked in the handler. Pressing it
// again while checked does nothing.
TEST_F(ButtonFixture, CheckedRadioButtonIgnoresClicks)
{
    button.SetButtonStyle(bsRadioButton);
    press(button, {50, 15});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(checkedInClick);
    release(button, {50, 15});
    press(button, {50, 15});
    release(button, {50, 15});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.Checked());
}

// Fill of the interior, read at a corner away from the caption.
struct ShadeCase {
    const char* what;
    TQelButtonStyle style;
    bool checked, pressedDown, enabled;
    // For example 11/7 gives 128 x 11 / 7 = 201, 10/7 gives 182 and 6/7 gives 109.
    int num, den;  // expected PonderatedColor(0x808080, num, den)
};
void PrintTo(const ShadeCase& c, std::ostream* os) { *os << c.what; }

class ButtonShade : public ::testing::TestWithParam<ShadeCase> {};

// The order is style, check, press, then enable, so the disabled row is pressed or checked first.
// (4, 4) lies just inside the three-pixel frame.
TEST_P(ButtonShade, InteriorFill)
{
    const ShadeCase& c = GetParam();
    TQelButton b;
    b.SetButtonStyle(c.style);
    b.SetCheck(c.checked);
    if (c.pressedDown)
        press(b, {50, 15});
    b.setEnabled(c.enabled);
    const QImage img = renderOver(b);
    EXPECT_EQ(px(img, 4, 4), TQelCustomControl::PonderatedColor(0x808080, c.num, c.den));
}

INSTANTIATE_TEST_SUITE_P(Table, ButtonShade, ::testing::Values(
    ShadeCase{"push up", bsPushButton, false, false, true, 1, 1},
    ShadeCase{"push held", bsPushButton, false, true, true, 11, 7},
    ShadeCase{"check unchecked held stays plain", bsCheckButton, false, true, true, 1, 1},
    ShadeCase{"check checked", bsCheckButton, true, false, true, 10, 7},
    ShadeCase{"check checked held", bsCheckButton, true, true, true, 11, 7},
    ShadeCase{"check2 unchecked held lights", bsCheckButton2, false, true, true, 10, 7},
    ShadeCase{"radio checked", bsRadioButton, true, false, true, 10, 7},
    ShadeCase{"disabled", bsCheckButton, true, false, false, 6, 7}));

// Both widgets are sized so that 30 high is a change, not the size they already have.
TEST(FontAutoSize, FollowsTheHeight)
{
    // Size changes reach a widget once it is shown.
    TQelButton b;
    b.show();
    b.SetFontAutoSize(true);
    b.resize(100, 31);
    b.resize(100, 30);
    // With frame width 3: (6 - 30) x 5 / 6 = -20.
    EXPECT_EQ(b.Font().Height, -20);
    b.resize(100, 60);
    EXPECT_EQ(b.Font().Height, -45);  // (6 - 60) * 5 / 6

    TQelStaticText t;
    t.show();
    t.SetFontAutoSize(true);
    t.resize(100, 31);
    t.resize(100, 30);
    // The result is truncated toward zero.
    EXPECT_EQ(t.Font().Height, -21);  // frame width 2: (4 - 30) * 5 / 6 = -21.7
}

// A static text whose parent colour setting is on takes its colour from the parent group box.
TEST(StaticText, ConstructorValuesAndParentColour)
{
    TQelGroupBox parent;
    parent.SetColor(0x336699);
    TQelStaticText t(&parent);
    EXPECT_EQ(t.Caption(), QString("StaticText"));
    EXPECT_EQ(t.FrameWidth(), 2);
    EXPECT_EQ(t.FrameStyle(), fsRaised);
    EXPECT_EQ(t.Alignment(), taLeftJustify);
    EXPECT_TRUE(t.ParentColor());
    EXPECT_EQ(t.Color(), 0x336699u);
    // An empty caption leaves (50, 15) showing the white background.
    t.SetText("");
    const QImage img = renderOver(t);
    EXPECT_EQ(px(img, 0, 15), TQelCustomControl::PonderatedColor(0x336699, 8, 4));  // F = 2: (4 + 4) / 4
    EXPECT_EQ(px(img, 50, 15), 0xFFFFFFu);
}

// What a click script presses: the invokable click() fires the click handler, while enabled.
TEST(StaticText, InvokableClickFiresTheHandlerWhileEnabled)
{
    TQelStaticText t;
    int clicks = 0;
    t.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &t);
        ++clicks;
    };
    // invokeMethod succeeds whether or not the control is enabled; only the handler call depends
    // on it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&t, "click"));
    EXPECT_EQ(clicks, 1);
    t.setEnabled(false);
    ASSERT_TRUE(QMetaObject::invokeMethod(&t, "click"));
    EXPECT_EQ(clicks, 1);
}

// Engraved frame: a dark outline up-left and one in the frame colour down-right, read at pixel 1
// in from each edge.
TEST(GroupBox, EngravedFrame)
{
    TQelGroupBox g;
    EXPECT_EQ(g.size(), QSize(300, 100));
    EXPECT_EQ(g.FrameColor(), 0x606060u);
    EXPECT_EQ(g.FrameWidth(), 3);
    EXPECT_EQ(g.CornerWidth(), 10);
    g.SetColor(0xC0C0C0);
    const QImage img = renderOver(g);
    EXPECT_EQ(px(img, 150, 50), 0xC0C0C0u);
    EXPECT_EQ(px(img, 1, 50), 0x202020u) << "dark outline up-left";
    EXPECT_EQ(px(img, 298, 50), 0x606060u) << "light outline down-right";
    EXPECT_EQ(px(img, 150, 1), 0x202020u);
    EXPECT_EQ(px(img, 150, 98), 0x606060u);
}

} // namespace
