// The suite's multiply-divide and the level meter: clamping, events, painting and marker dragging.
#include "suite/host/LevelMeter.h"
#include "suite/host/MulDiv.h"

#include <QApplication>
#include <QMouseEvent>

#include <gmock/gmock.h>

#include <climits>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndGivesMinusOneForAZeroDivisor)
{
    struct Case {
        int32_t a, b, c, result;
    };
    // Results round halves away from zero. 2*4096/10 is 819.2 and gives 819; 3*4096/10 is 1228.8
    // and gives 1229; 1*1/2 gives 1 and -1*1/2 gives -1. A zero divisor, or a quotient beyond 32
    // bits as in INT32_MAX*2/1, gives -1.
    for (const Case& k : std::vector<Case>{{2, 4096, 10, 819},
                                           {3, 4096, 10, 1229},
                                           {1, 1, 2, 1},
                                           {-1, 1, 2, -1},
                                           {1, -3, 2, -2},
                                           {-3, -1, 2, 2},
                                           {7, 1, -2, -4},
                                           {100, 8100, 40500, 20},
                                           {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // 64-bit product
                                           {INT32_MIN, 1, 1, INT32_MIN},
                                           {5, 5, 0, -1},
                                           {0, 0, 0, -1},
                                           {INT32_MAX, 2, 1, -1}}) {  // quotient beyond 32 bits
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.result) << k.a << " " << k.b << " " << k.c;
    }
}

// Each test starts with a fresh meter whose change events log the stored value, so both the events
// and the value each one saw can be checked.
struct Meter : ::testing::Test {
    TLevelMeter m;
    std::vector<std::string> events;
    void SetUp() override
    {
        m.OnSignalChange = [this](TLevelMeter* s) { events.push_back("level " + std::to_string(s->SLevel())); };
        m.OnSquelchChange = [this](TLevelMeter* s) { events.push_back("squelch " + std::to_string(s->Squelch())); };
    }
    // A tall, narrow meter with a black background and green text, which the painting and dragging
    // tests measure against.
    void Shape()
    {
        m.resize(29, 146);
        m.SetColor(Qt::black);
        m.SetFontColor(QColor(0, 255, 0));
    }
    // Builds a mouse event at a widget point and delivers it at once through sendEvent. A move
    // carries no changing button but keeps the button held, and a release holds none.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(type, QPointF(at), QPointF(m.mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(&m, &e);
    }
    // Where the marker's tip is drawn, as the painting places it.
    QPoint Tip() const
    {
        // span is the height less 4 pixels at top and bottom and half the text height. The tip
        // sits 4 + span*(100 - squelch)/100 pixels down and 10 pixels in from the right edge.
        const int span = m.height() - 8 - m.TextHeightE() / 2;
        return {m.width() - 2 - 8, 4 + MulDiv(span, 100 - m.Squelch(), 100)};
    }
};

TEST_F(Meter, StartsSmallAndEmpty)
{
    // A new meter is 32 by 32 with level and squelch at 0, vertical, and marked opaque so Qt does
    // not clear it before painting.
    EXPECT_EQ(m.size(), QSize(32, 32));
    EXPECT_EQ(m.SLevel(), 0);
    EXPECT_EQ(m.Squelch(), 0);
    EXPECT_EQ(m.Style(), msVertical);
    EXPECT_TRUE(m.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(Meter, WritesAreClampedAndOnlyChangesFireEvents)
{
    struct Case {
        bool squelch;
        int32_t value;
        int32_t reads;
        bool fires;
    };
    // Squelch is held to 0..98 and level to 0..100, and an event fires only when the stored value
    // changes. So 150 stores 98 with an event, and the following 99 also reads 98 and stays
    // silent.
    for (const Case& c : std::vector<Case>{{true, 150, 98, true},
                                           {true, 99, 98, false},
                                           {true, -7, 0, true},
                                           {true, 0, 0, false},
                                           {false, -5, 0, false},
                                           {false, 101, 100, true},
                                           {false, 100, 100, false},
                                           {false, 42, 42, true}}) {
        events.clear();
        c.squelch ? m.SetSquelch(c.value) : m.SetSLevel(c.value);
        EXPECT_EQ(c.squelch ? m.Squelch() : m.SLevel(), c.reads) << c.value;
        EXPECT_EQ(events.size(), c.fires ? 1u : 0u) << c.value;
        if (c.fires) {  // the event sees the stored value
            EXPECT_EQ(events[0], (c.squelch ? "squelch " : "level ") + std::to_string(c.reads));
        }
    }
}

TEST_F(Meter, PaintsScaleBarAndRedMarker)
{
    Shape();
    m.SetSLevel(50);
    m.SetSquelch(50);
    const QImage img = m.Render();
    ASSERT_EQ(img.size(), QSize(29, 146));
    const QColor lime(0, 255, 0), red(255, 0, 0), black(0, 0, 0);
    const QPoint tip = Tip();
    // The marker is a red triangle pointing left: its tip is at Tip() and its corners are 6 pixels
    // right and 6 pixels up and down.
    EXPECT_EQ(QColor(img.pixel(tip)), red);
    EXPECT_EQ(QColor(img.pixel(tip.x() + 6, tip.y() - 6)), red);  // the triangle's corners
    EXPECT_EQ(QColor(img.pixel(tip.x() + 6, tip.y() + 6)), red);
    EXPECT_NE(QColor(img.pixel(tip.x() + 7, tip.y())), red);       // rows end before xs + 7
    EXPECT_NE(QColor(img.pixel(tip.x() - 1, tip.y())), red);
    EXPECT_EQ(QColor(img.pixel(4, 4)), lime);                      // the 100 % line of the scale
    EXPECT_EQ(QColor(img.pixel(12, 140)), lime);                   // the bar's lower half
    EXPECT_EQ(QColor(img.pixel(12, 20)), black);                   // above the bar
    EXPECT_EQ(QColor(img.pixel(3, 100)), black);                   // background inside the frame
    // A disabled meter shows its frame and background only.
    m.setEnabled(false);
    // A disabled render holds no red pixel, so the marker is not drawn at all.
    const QImage off = m.Render();
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            ASSERT_NE(QColor(off.pixel(x, y)), red) << x << "," << y;
}

TEST_F(Meter, DragThresholdFormula)
{
    struct Case {
        int y, height, th;
        bool moves;
        int32_t squelch;
    };
    // The squelch is 100 - (y - 4)*100/span, with span = height - 8 - th/2, which is 130 here. So
    // y 69 gives 65*100/130 = 50 and thus 50, and y 200 gives 196*100/130 = 150 and thus -50.
    // Nothing is clamped here, and a span of 0 or less returns false.
    for (const Case& c : std::vector<Case>{{4, 146, 16, true, 100},
                                           {69, 146, 16, true, 50},
                                           {70, 146, 16, true, 50},     // 66 * 100 / 130 truncates to 50
                                           {134, 146, 16, true, 0},
                                           {200, 146, 16, true, -50},
                                           {0, 146, 16, true, 103},      // -400 / 130 truncates toward zero
                                           {10, 16, 16, false, 0},      // no scale: nothing to divide by
                                           {10, 12, 16, false, 0}}) {
        int32_t sq = 0;
        EXPECT_EQ(MeterDragSquelch(c.y, c.height, c.th, sq), c.moves) << c.y << " " << c.height;
        if (c.moves) {
            EXPECT_EQ(sq, c.squelch) << c.y << " " << c.height;
        }
    }
}

TEST_F(Meter, PressOnTheMarkerDragsItAndPressOnTheBarDoesNot)
{
    Shape();
    m.SetSLevel(100);
    for (int32_t q : {10, 50, 90}) {
        m.SetSquelch(q);
        // A left press on the tip starts a drag. Moving to the middle of the scale, 4 + span/2,
        // sets the squelch near 50. A release anywhere ends the drag, and later moves change
        // nothing.
        Mouse(QEvent::MouseButtonPress, Tip());
        ASSERT_TRUE(m.Dragging()) << q;
        Mouse(QEvent::MouseMove, Tip());  // dragging on the tip itself keeps the marker where it is
        EXPECT_NEAR(m.Squelch(), q, 1);
        Mouse(QEvent::MouseMove, QPoint(Tip().x(), 4 + (m.height() - 8 - m.TextHeightE() / 2) / 2));
        EXPECT_NEAR(m.Squelch(), 50, 1);
        Mouse(QEvent::MouseButtonRelease, QPoint(0, 0));
        EXPECT_FALSE(m.Dragging());
        Mouse(QEvent::MouseMove, QPoint(Tip().x(), 4));
        EXPECT_NEAR(m.Squelch(), 50, 1);  // no longer dragging
    }
    m.SetSquelch(50);
    // A press on the bar, a press with the right button, or a press on a disabled meter does not
    // start a drag.
    Mouse(QEvent::MouseButtonPress, QPoint(12, 140));  // the bar
    EXPECT_FALSE(m.Dragging());
    Mouse(QEvent::MouseButtonPress, Tip(), Qt::RightButton);
    EXPECT_FALSE(m.Dragging());
    m.setEnabled(false);
    Mouse(QEvent::MouseButtonPress, Tip());
    EXPECT_FALSE(m.Dragging());
}

TEST_F(Meter, DraggingOnAMeterWithoutRoomForAScaleChangesNothing)
{
    Shape();
    // A height of 8 + th/2 leaves a span of 0. A press on the marker still starts a drag, but a
    // move cannot compute a squelch, so the value stays 30 and no event fires.
    m.resize(29, 8 + m.TextHeightE() / 2);
    m.SetSquelch(30);
    Mouse(QEvent::MouseButtonPress, Tip());
    ASSERT_TRUE(m.Dragging());
    events.clear();
    Mouse(QEvent::MouseMove, QPoint(Tip().x(), 2));
    EXPECT_EQ(m.Squelch(), 30);
    EXPECT_TRUE(events.empty());
}

}  // namespace
