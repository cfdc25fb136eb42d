/*
 * Drives TTrafficScan::Tick one tick at a time over receiver 1 of a two-receiver fake and the
 * TScanFixture call list. While active, a tick counts itself and the occupancy of each listed call
 * on a traffic channel. It then searches upward from ScanChannel, wrapping round, for a channel
 * with a listed traffic call and tunes the secondary there. Once on a channel it reads the signal:
 * six quiet readings in a row remove the first call listed on that channel and move on in the same
 * tick, while one strong reading restarts the count. When any condition is missing, the tick
 * resets ScanChannel to -1 and the count to 0 and sends nothing.
 */
#include "tests/plugin/frame/secondary/SecondaryFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Quiet is judged against half the fixture's host level, which is 10000; kStrong is well above
// that.
constexpr int32_t kLow = 100;     // below half the host's level of 20000
constexpr int32_t kStrong = 15000;

class TrafficScanTest : public ::testing::Test {
protected:
    TFakeReceiverLibrary library{2};
    TRecordingWindow window;
    TSecondaryReceiver secondary{library, window};
    TScanFixture record;
    TTrafficScan scan;

    // Receiver 1 is chosen first and its set-up calls cleared, so Calls holds only what the scan
    // sends.
    void SetUp() override
    {
        secondary.None1Click({SecondaryCaption(1), 1});
        library.ClearCalls();
    }
    void Tick() { scan.Tick(secondary, record); }
    // The frequencies the scan sent, from the recorded calls.
    std::vector<std::string> Tunes() const
    {
        std::vector<std::string> out;
        for (const std::string& c : library.Calls)
            if (c.rfind("SetFrequency", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Channel 7 gives "SetFrequency 1 450087500", from 450000000 + 7 * 12500.
    std::string Tune(int32_t channel) const { return "SetFrequency 1 " + std::to_string(record.Hz(channel)); }
};

// The search includes the channel it starts from (7 stays 7, 300 stays 300). It skips 500, which
// is listed but not a traffic channel, and wraps from above 300, or from 1023, back to 7; -1
// starts below all channels.
TEST_F(TrafficScanTest, SearchGoesUpFromTheScanChannelAndWrapsRound)
{
    const struct {
        int16_t from;
        int16_t to;
    } cases[] = {{-1, 7}, {0, 7}, {7, 7}, {8, 300}, {300, 300}, {301, 7}, {1023, 7}};
    record.AddCalls({7, 300});
    record.CallChannels.push_back(500);  // listed, but not marked as a traffic channel
    library.SetStrength(1, 0, {kStrong});
    for (const auto& c : cases) {
        scan.ScanChannel = c.from;
        library.ClearCalls();
        Tick();
        EXPECT_EQ(scan.ScanChannel, c.to) << "from " << c.from;
        EXPECT_THAT(Tunes(), ElementsAre(Tune(c.to))) << "from " << c.from;
    }
}

// Tick 1 only tunes 7. Ticks 2 to 6 read quiet and count 1 to 5, and the seventh makes six: it
// removes the call, resets the count and tunes 300. Ten more strong ticks each retune 300, giving
// 2 + 10 = 12 tunes.
TEST_F(TrafficScanTest, SixQuietTicksRemoveTheCallAndMoveOnTheSameTick)
{
    record.AddCalls({7, 300});
    library.SetStrength(1, record.Hz(7), {kLow});
    library.SetStrength(1, 0, {kStrong});

    Tick();  // finds channel 7; nothing measured yet
    ASSERT_EQ(scan.ScanChannel, 7);
    for (int quiet = 1; quiet <= 5; ++quiet) {
        Tick();
        EXPECT_EQ(scan.LowSignalTicks, quiet);
        EXPECT_TRUE(record.Removed.empty()) << "after " << quiet << " quiet ticks";
    }
    Tick();  // the sixth
    EXPECT_THAT(record.Removed, ElementsAre(7));
    EXPECT_EQ(scan.LowSignalTicks, 0);
    EXPECT_EQ(scan.ScanChannel, 300);
    // Tuned on the first tick and on the removal tick only: no search while the count runs.
    EXPECT_THAT(Tunes(), ElementsAre(Tune(7), Tune(300)));

    // Channel 300 stays strong: it is kept and tuned again every tick.
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_THAT(record.Removed, ElementsAre(7));
    EXPECT_EQ(Tunes().size(), 12u);
}

// After the finding tick the reads come in order. Five quiet reads count to 5, and the strong
// sixth sets the count back to 0. Five more quiet reads reach 5 again after eleven ticks, and the
// twelfth read on the next tick makes six.
TEST_F(TrafficScanTest, OneStrongTickRestartsTheCount)
{
    record.AddCalls({7});
    std::vector<int32_t> reads(5, kLow);
    reads.push_back(kStrong);
    reads.insert(reads.end(), 6, kLow);
    library.SetStrength(1, record.Hz(7), reads);

    Tick();
    for (int i = 0; i < 11; ++i)
        Tick();
    EXPECT_TRUE(record.Removed.empty());
    EXPECT_EQ(scan.LowSignalTicks, 5);
    Tick();
    EXPECT_THAT(record.Removed, ElementsAre(7));
    // The list is empty now: the secondary is not retuned and stays parked where it was.
    EXPECT_EQ(scan.ScanChannel, 7);
}

// Both calls are on 7 and every read is quiet. Only the first listed call is removed, and the
// search finds 7 again for the call that is left.
TEST_F(TrafficScanTest, RemovesOnlyTheFirstCallOnTheChannel)
{
    record.AddCalls({7, 7});
    library.SetStrength(1, 0, {kLow});
    for (int i = 0; i < 7; ++i)
        Tick();
    EXPECT_THAT(record.Removed, ElementsAre(7));
    EXPECT_THAT(record.CallChannels, ElementsAre(7));
    EXPECT_EQ(scan.ScanChannel, 7);
}

// The fixture is reused for both levels: the call list is rebuilt but the scan carries on. Even a
// reading of 0 never counts as quiet against a host level of 0 or 1 over 50 ticks.
TEST_F(TrafficScanTest, HostLevelOfZeroOrOneRemovesNothing)
{
    for (int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        record.HostLevel = level;
        record.CallChannels.clear();
        record.AddCalls({7, 300});
        library.SetStrength(1, 0, {0});
        for (int i = 0; i < 50; ++i)
            Tick();
        EXPECT_TRUE(record.Removed.empty());
        EXPECT_EQ(scan.LowSignalTicks, 0);
    }
}

// Occupancy is counted per listed call, not per channel: two calls on 7 over three ticks give 6,
// one call on 300 gives 3, and 2000 gives nothing.
TEST_F(TrafficScanTest, CountsTicksAndOccupancyOfEveryListedCall)
{
    record.AddCalls({7, 7, 300});
    record.CallChannels.push_back(2000);  // no such channel: not counted
    library.SetStrength(1, 0, {kStrong});
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(record.ScanTicks, 3);
    EXPECT_EQ(record.Occupancy, (std::map<int32_t, int32_t>{{7, 6}, {300, 3}}));

    // An empty list is counted too, and the receiver is left alone.
    record.CallChannels.clear();
    record.Occupancy.clear();
    library.ClearCalls();
    Tick();
    EXPECT_EQ(record.ScanTicks, 4);
    EXPECT_TRUE(record.Occupancy.empty());
    EXPECT_TRUE(Tunes().empty());
}

// Each case starts from a found channel 7 with three quiet ticks counted and then takes away one
// condition: an open receiver, a chosen one, the host not following a call, a current system, or a
// known control channel or base (-1 meaning unknown).
TEST_F(TrafficScanTest, InactiveWithoutReceiverFollowedCallSystemControlChannelOrBase)
{
    const struct {
        const char* name;
        void (*make)(TScanFixture&, TSecondaryReceiver&);
    } cases[] = {
        {"receiver stopped", [](TScanFixture&, TSecondaryReceiver& s) { s.StopSecondaryReceiver(); }},
        {"no receiver", [](TScanFixture&, TSecondaryReceiver& s) { s.None1Click({"None", 0}); }},
        {"following a call", [](TScanFixture& r, TSecondaryReceiver&) { r.RetToCtrl = true; }},
        {"no system", [](TScanFixture& r, TSecondaryReceiver&) { r.System = false; }},
        {"control channel unknown", [](TScanFixture& r, TSecondaryReceiver&) { r.Control = -1; }},
        {"base unknown", [](TScanFixture& r, TSecondaryReceiver&) { r.Base = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeReceiverLibrary lib(2);
        TRecordingWindow w;
        TSecondaryReceiver s(lib, w);
        s.None1Click({SecondaryCaption(1), 1});
        TScanFixture r;
        r.AddCalls({7});
        TTrafficScan t;
        t.ScanChannel = 7;
        t.LowSignalTicks = 3;
        c.make(r, s);
        lib.ClearCalls();

        t.Tick(s, r);

        EXPECT_EQ(t.ScanChannel, -1);
        EXPECT_EQ(t.LowSignalTicks, 0);
        EXPECT_EQ(r.ScanTicks, 0);
        EXPECT_TRUE(r.Occupancy.empty());
        EXPECT_TRUE(lib.Calls.empty());
    }
}

// While suspended, the ticks send nothing and drop the scan position; after resume, the first tick
// searches again from below and lands on 7.
TEST_F(TrafficScanTest, SuspendStopsTheScanAndResumeTakesItUpAgain)
{
    record.AddCalls({7, 300});
    library.SetStrength(1, 0, {kStrong});
    Tick();
    ASSERT_EQ(scan.ScanChannel, 7);

    secondary.StopSecondaryReceiver();
    library.ClearCalls();
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_TRUE(library.Calls.empty());
    EXPECT_EQ(scan.ScanChannel, -1);

    secondary.StartSecondaryReceiver();
    library.SetStrength(1, 0, {kStrong});
    library.ClearCalls();
    Tick();
    EXPECT_THAT(library.Calls, ElementsAre(Tune(7)));
    EXPECT_EQ(library.CallsOnClosed, 0);
}

}  // namespace
