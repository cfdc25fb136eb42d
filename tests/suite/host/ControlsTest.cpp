// The suite's scroll bar, paint panel, version label and About box.
#include "suite/host/AboutUnit.h"
#include "suite/host/MyScrollBar.h"
#include "suite/host/PaintPanel.h"
#include "suite/host/VersInfo.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <gmock/gmock.h>

namespace {

// Each test gets a fresh bar whose OnChange handler counts calls in changes, so a test can tell
// position changes that notify from those that stay silent.
struct ScrollBar : ::testing::Test {
    TMyScrollBar bar;
    int changes = 0;
    void SetUp() override
    {
        bar.OnChange = [this](TMyScrollBar*) { ++changes; };
    }
};

TEST_F(ScrollBar, DefaultsAndShape)
{
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.LargeChange(), 1);
    EXPECT_EQ(bar.width(), 121);
    // The default horizontal bar is 121 pixels wide; switching to vertical swaps the sides, so the
    // old height becomes the width.
    const int h = bar.height();
    bar.SetKind(sbVertical);
    EXPECT_EQ(bar.width(), h);
    EXPECT_EQ(bar.height(), 121);
}

TEST_F(ScrollBar, ScrollCodesWithAPageOfTwenty)
{
    // With Max 100 and a page of 20, the highest position that paging or dragging reaches is 100 -
    // 20 + 1 = 81. Page down from 70 would give 90 and stops at 81, and a thumb track to 100 also
    // ends at 81.
    bar.SetLargeChange(20);
    bar.SetSmallChange(5);
    struct Case {
        int32_t from;
        int code;
        int32_t track;
        int32_t to;
    };
    // Codes 0 and 1 step by the small change of 5 (50 to 45 and 55). Codes 2 and 3 step by the
    // page of 20. Codes 4 and 5 take the track value, 6 and 7 jump to the ends, and 8 leaves the
    // position alone whatever track value it carries.
    const Case cases[] = {
        {70, 3, 0, 81},   // page down stops where the page still fits
        {10, 2, 0, 0},    // page up stops at Min
        {50, 0, 0, 45}, {50, 1, 0, 55},
        {10, 5, 100, 81},  // thumb dragged to the end
        {10, 4, 33, 33},
        {40, 6, 0, 0}, {40, 7, 0, 81},
        {40, 8, 99, 40},   // end of scroll keeps the position
    };
    for (const Case& c : cases) {
        bar.SetPosition(c.from);
        bar.DoScroll(c.code, c.track);
        EXPECT_EQ(bar.Position(), c.to) << "code " << c.code << " from " << c.from;
    }
}

TEST_F(ScrollBar, PositionChangesFireOnChangeButRangeChangesDoNot)
{
    // Only a real move counts: setting 70 twice calls OnChange once.
    bar.SetPosition(70);
    EXPECT_EQ(changes, 1);
    bar.SetPosition(70);
    EXPECT_EQ(changes, 1);
    bar.SetMax(50);  // moves the position to the new end, silently
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(changes, 1);
    // A minimum above the current maximum of 50 is refused with EInvalidOperation rather than
    // applied.
    EXPECT_THROW(bar.SetMin(60), EInvalidOperation);
    try {
        // This call is expected to fail with the message checked below, and the range must stay
        // 0..50 afterwards.
        bar.SetParams(0, 10, 5);
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Scrollbar property out of range");
    }
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 50);
}

TEST_F(ScrollBar, LargeChangeIgnoresZeroAndNegativeAndPullsThePositionIn)
{
    // Zero and negative pages are ignored, so LargeChange keeps its default of 1.
    bar.SetLargeChange(0);
    bar.SetLargeChange(-3);
    EXPECT_EQ(bar.LargeChange(), 1);
    bar.SetPosition(95);
    changes = 0;
    // Growing the page to 20 pulls position 95 down to 100 - 20 + 1 = 81 without calling OnChange,
    // just as SetMax did above.
    bar.SetLargeChange(20);
    EXPECT_EQ(bar.Position(), 81);
    EXPECT_EQ(changes, 0);
}

TEST_F(ScrollBar, OnScrollDecidesThePosition)
{
    // The handler receives the computed position by reference and its value wins: page down from
    // 50 would reach 70, but the bar ends at 10.
    bar.OnScroll = [](TMyScrollBar*, int, int32_t& pos) { pos = 10; };
    bar.SetPosition(50);
    bar.DoScroll(3, 0);
    EXPECT_EQ(bar.Position(), 10);
}

TEST_F(ScrollBar, ThumbTrackBeyondSixteenBitsIsTakenExactlyFromTheSystemBar)
{
    // 70001 is past 65535, the 16-bit limit. Moving the system bar's slider and then running the
    // event loop must carry the exact value back to Position.
    bar.SetMax(1000000);
    bar.SystemBar()->setSliderPosition(70001);  // the thumb moves: a track notification
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.Position(), 70001);
    EXPECT_EQ(bar.SystemBar()->value(), 70001);
}

TEST(PaintPanel, WithoutDefaultDrawingOnlyTheHandlerPaints)
{
    // Both settings are rendered over a green image. The handler runs exactly once either way and
    // its red corner shows. The centre stays green only when default drawing is off, because
    // otherwise the panel paints its own background before the handler.
    for (bool defaultDrawing : {true, false}) {
        TPaintPanel panel;
        panel.resize(40, 30);
        panel.SetDefaultDrawing(defaultDrawing);
        int paints = 0;
        panel.OnPaint = [&](TPaintPanel* p) {
            ++paints;
            QPainter painter(p);
            painter.fillRect(QRect(0, 0, 5, 5), Qt::red);
        };
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::green);
        panel.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(paints, 1);
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(20, 15) == QColor(Qt::green), !defaultDrawing) << defaultDrawing;
    }
}

// Builds an in-memory version resource with one translation and a fixed block of 52 zero bytes
// holding a flags mask and flag bits. It also has two strings keyed by the string-table path for
// that translation.
TVersionResource Resource()
{
    TVersionResource r;
    r.Translations = {{0x0409, 0x04E4}};
    r.Fixed.assign(52, 0);
    r.Fixed[24] = 0x3F;                       // flags mask
    r.Fixed[28] = 0x01 | 0x08 | 0x20 | 0x10;  // Debug, private, special, and one outside the names
    r.Strings["\\StringFileInfo\\040904e4\\ProductVersion"] = "2.5.1";
    r.Strings["\\StringFileInfo\\040904e4\\CompanyName"] = "Korvanta Communications";
    return r;
}

TEST(VerInfo, ReadsStringsAndFlags)
{
    const TVersionResource r = Resource();
    TVerInfo info(&r);
    EXPECT_EQ(info.Query(viProductVersion), "2.5.1");
    EXPECT_EQ(info.Query(viComments), "");
    // Only the three named bits appear, in this order rather than in bit order; the fourth set bit
    // has no name and is dropped.
    EXPECT_THAT(info.FileFlags(), ::testing::ElementsAre("Private build", "Special build", "Debug"));
}

TEST(VerInfo, EachUnusableResourceRaisesItsError)
{
    TVersionResource unreadable = Resource();
    unreadable.Readable = false;
    TVersionResource noLanguage = Resource();
    noLanguage.Translations.clear();
    TVersionResource shortFixed = Resource();
    // A fixed block of 51 bytes is one byte too short to be accepted.
    shortFixed.Fixed.resize(51);
    // Each block catches the expected type to check its message, then rethrows so EXPECT_THROW
    // still sees the type.
    EXPECT_THROW(
        try { TVerInfo(nullptr); } catch (const ENoVerInfoError& e) {
            EXPECT_STREQ(e.what(), "No version information available");
            throw;
        },
        ENoVerInfoError);
    EXPECT_THROW(
        try { TVerInfo{&unreadable}; } catch (const EVerInfoError& e) {
            EXPECT_STREQ(e.what(), "Cannot obtain version information");
            throw;
        },
        EVerInfoError);
    EXPECT_THROW(
        try { TVerInfo{&noLanguage}; } catch (const EVerInfoError& e) {
            EXPECT_STREQ(e.what(), "No language information");
            throw;
        },
        EVerInfoError);
    EXPECT_THROW(
        try { TVerInfo{&shortFixed}; } catch (const ENoFixedVerInfo& e) {
            EXPECT_STREQ(e.what(), "No fixed version information");
            throw;
        },
        ENoFixedVerInfo);
}

TEST(VerInfoLabel, ShowsTheProductVersionAndEmptyForAMissingString)
{
    const TVersionResource r = Resource();
    TVerInfoLabel label(nullptr, &r);
    // The label shows the product version by default and refreshes its text whenever
    // SetVersionInfo picks another string. A string that is absent from the resource shows as
    // empty.
    EXPECT_EQ(label.VersionInfo(), viProductVersion);
    EXPECT_EQ(label.text(), "2.5.1");
    label.SetVersionInfo(viLegalTrademarks);
    EXPECT_EQ(label.text(), "");
    label.SetVersionInfo(viCompanyName);
    EXPECT_EQ(label.text(), "Korvanta Communications");
}

TEST(AboutBox, ShowsModuleTextAndTheProgramsVersion)
{
    TAboutForm about;
    about.SetModuleText("DTMF Decoder");
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(319, 179));
    EXPECT_EQ(about.ModuleLabel()->text(), "DTMF Decoder");
    EXPECT_EQ(about.ModuleLabel()->pos(), QPoint(24, 54));
    EXPECT_FALSE(about.VersionLabel()->text().isEmpty());
    // The version label reads the program's own resource, so its text must match a direct query of
    // the product version.
    EXPECT_EQ(about.VersionLabel()->text().toStdString(), TVerInfo(ProgramVersionResource()).Query(viProductVersion));
}

}  // namespace
