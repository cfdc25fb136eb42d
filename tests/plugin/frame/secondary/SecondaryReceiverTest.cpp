/*
 * Checks, against the in-memory fake library, exactly which calls TSecondaryReceiver sends and
 * what it does to the window. Choosing receiver n opens receivers in turn from the library until
 * it is handed n, closes the others, and sets n up parked at 1000000 and muted, with the host's
 * volume and attenuator. Suspend powers the receiver off and closes it but keeps the choice, and
 * resume repeats the search and the set-up. While the chosen receiver is not open, nothing is sent
 * and reads give 0. The menu opens receivers only to list them and leaves open just the one in
 * use.
 */
#include "tests/plugin/frame/secondary/SecondaryFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The set-up for receiver 2 with the recording window's defaults of volume 180 and attenuator 1;
// 1000000 is where a parked receiver sits.
const std::vector<std::string> kSetUp2 = {"SetPower 2 1",    "SetMute 2 1",   "SetMode 2 2",
                                          "SetScanMode 2 1", "SetFrequency 2 1000000",
                                          "SetVolume 2 180", "SetAtten 2 1"};

// Members are built in the order declared, so the library with its pool of three and the window
// exist before the secondary is given them.
class SecondaryReceiverTest : public ::testing::Test {
protected:
    TFakeReceiverLibrary library{3};
    TRecordingWindow window;
    TSecondaryReceiver secondary{library, window};

    // Only the item's number decides the receiver; the caption is the one the secondary would show
    // for it anyway.
    void Choose(int32_t receiver) { secondary.None1Click({SecondaryCaption(receiver), receiver}); }
};

// Each OpenRadioDevice 0 is handed the lowest free receiver, so reaching 2 takes 1 as well, and 1
// is freed before the set-up. The window shows the label, is asked for volume and attenuator for
// the set-up, then has its input test restarted.
TEST_F(SecondaryReceiverTest, ChoosingReceiverTwoOpensAndFreesOneThenSetsTwoUpParked)
{
    Choose(2);

    std::vector<std::string> expected = {"OpenRadioDevice 0=1", "OpenRadioDevice 0=2", "CloseRadioDevice 1"};
    expected.insert(expected.end(), kSetUp2.begin(), kSetUp2.end());
    EXPECT_THAT(library.Calls, ElementsAreArray(expected));
    EXPECT_THAT(window.Events,
                ElementsAre("Label Korvanta #2", "HostVolume", "HostAttenuator", "RestartInputChannelTest"));
    EXPECT_EQ(secondary.Chosen(), 2);
    EXPECT_TRUE(secondary.InUse());
    EXPECT_TRUE(library.IsOpen(2));
    EXPECT_EQ(library.OpenCount(), 1u);
    EXPECT_EQ(library.CallsOnClosed, 0);
}

// With 2 held elsewhere the library hands out 3 after 1; that is past the one wanted, so the
// search ends and closes both. The choice stays 2 with nothing open, and the window is never asked
// for volume or attenuator because nothing was set up.
TEST_F(SecondaryReceiverTest, ChosenReceiverTakenElsewhereLeavesNothingOpenAndNothingSent)
{
    library.Take(2);  // another program has it: the library hands out 1, then 3
    Choose(2);

    EXPECT_THAT(library.Calls, ElementsAre("OpenRadioDevice 0=1", "OpenRadioDevice 0=3", "CloseRadioDevice 1",
                                           "CloseRadioDevice 3"));
    EXPECT_EQ(secondary.Chosen(), 2);
    EXPECT_FALSE(secondary.IsOpen());
    EXPECT_FALSE(library.IsOpen(1));
    EXPECT_FALSE(library.IsOpen(3));
    EXPECT_THAT(window.Events, ElementsAre("Label Korvanta #2", "RestartInputChannelTest"));

    // Nothing reaches the receiver the window does not hold.
    library.ClearCalls();
    // None of these sends a call while the chosen receiver is not open, and the two reads answer
    // 0.
    secondary.Follow(450012500);
    secondary.Park();
    secondary.SetVolume(10);
    secondary.SetAttenuator(0);
    EXPECT_EQ(secondary.Frequency(), 0u);
    EXPECT_EQ(secondary.SignalStrength(), 0);
    secondary.StopSecondaryReceiver();
    EXPECT_TRUE(library.Calls.empty());
}

// A power-on with the receiver already open returns true without sending anything or opening a
// second receiver.
TEST_F(SecondaryReceiverTest, RepeatedPowerOnKeepsTheOneReceiverOpen)
{
    Choose(2);
    const size_t before = library.Calls.size();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(secondary.StartSecondaryReceiver());

    EXPECT_TRUE(CallsFrom(library, before).empty());
    EXPECT_EQ(library.OpenCount(), 1u);
    EXPECT_TRUE(secondary.InUse());
}

// Suspend keeps Chosen at 2 so resume knows what to reopen. Resume runs the whole search and
// set-up again and leaves the receiver parked at 1000000 and muted, not at the 450012500 it
// followed before.
TEST_F(SecondaryReceiverTest, SuspendClosesAndResumeSetsTheSameReceiverUpAgain)
{
    Choose(2);
    secondary.Follow(450012500);
    library.ClearCalls();
    window.Events.clear();

    secondary.StopSecondaryReceiver();  // suspend
    EXPECT_THAT(library.Calls, ElementsAre("SetPower 2 0", "CloseRadioDevice 2"));
    EXPECT_EQ(library.OpenCount(), 0u);
    EXPECT_EQ(secondary.Chosen(), 2);
    EXPECT_FALSE(secondary.InUse());

    // While closed, the scan, auto tune and traffic decoding find it out of use and send nothing.
    library.ClearCalls();
    secondary.Follow(450025000);
    secondary.SetMute(false);
    secondary.SetFrequency(1);
    EXPECT_EQ(secondary.Frequency(), 0u);
    EXPECT_EQ(secondary.SignalStrength(), 0);
    secondary.StopSecondaryReceiver();
    EXPECT_TRUE(library.Calls.empty());

    EXPECT_TRUE(secondary.StartSecondaryReceiver());  // resume
    std::vector<std::string> expected = {"OpenRadioDevice 0=1", "OpenRadioDevice 0=2", "CloseRadioDevice 1"};
    expected.insert(expected.end(), kSetUp2.begin(), kSetUp2.end());
    EXPECT_THAT(library.Calls, ElementsAreArray(expected));
    EXPECT_TRUE(secondary.InUse());
    EXPECT_EQ(library.State(2).Frequency, 1000000u);
    EXPECT_EQ(library.State(2).Mute, 1);
    EXPECT_EQ(library.CallsOnClosed, 0);
}

// Choosing the receiver already in use only relabels the window; "None" with nothing chosen
// likewise sends nothing.
TEST_F(SecondaryReceiverTest, ChoosingTheReceiverInUseOnlyShowsItsCaption)
{
    Choose(2);
    library.ClearCalls();
    window.Events.clear();
    Choose(2);
    EXPECT_TRUE(library.Calls.empty());
    EXPECT_THAT(window.Events, ElementsAre("Label Korvanta #2"));

    // "None" while none is chosen: nothing either.
    TFakeReceiverLibrary other(2);
    TRecordingWindow w;
    TSecondaryReceiver none(other, w);
    none.None1Click({"None", 0});
    EXPECT_TRUE(other.Calls.empty());
    EXPECT_THAT(w.Events, ElementsAre("Label None"));
}

// The receiver is parked (1000000, then mute) before it is powered off and closed. Because the
// window was following a call, ret-to-control is switched off and the grid repainted; Chosen drops
// to 0.
TEST_F(SecondaryReceiverTest, NoneWhileFollowingParksFirstThenPowersOffAndCloses)
{
    Choose(2);
    secondary.Follow(450012500);
    window.RetToCtrl = true;
    library.ClearCalls();
    window.Events.clear();

    secondary.None1Click({"None", 0});

    EXPECT_THAT(library.Calls,
                ElementsAre("SetFrequency 2 1000000", "SetMute 2 1", "SetPower 2 0", "CloseRadioDevice 2"));
    EXPECT_THAT(window.Events,
                ElementsAre("Label None", "DisableRetToCtrl", "RepaintGrid", "RestartInputChannelTest"));
    EXPECT_EQ(secondary.Chosen(), 0);
    EXPECT_FALSE(secondary.InUse());
    EXPECT_EQ(library.OpenCount(), 0u);
}

// The old receiver is powered off and closed first, which frees receiver 1, so the search for 3
// starts at 1 again and closes 1 and 2 once 3 is handed out.
TEST_F(SecondaryReceiverTest, ChangingReceiverClosesTheOldOneBeforeOpeningTheNew)
{
    Choose(1);
    library.ClearCalls();
    Choose(3);
    EXPECT_THAT(library.Calls,
                ElementsAre("SetPower 1 0", "CloseRadioDevice 1", "OpenRadioDevice 0=1", "OpenRadioDevice 0=2",
                            "OpenRadioDevice 0=3", "CloseRadioDevice 1", "CloseRadioDevice 2", "SetPower 3 1",
                            "SetMute 3 1", "SetMode 3 2", "SetScanMode 3 1", "SetFrequency 3 1000000",
                            "SetVolume 3 180", "SetAtten 3 1"));
    EXPECT_TRUE(library.IsOpen(3));
    EXPECT_EQ(library.OpenCount(), 1u);
}

// Follow tunes before unmuting, and Park tunes back to 1000000 before muting.
TEST_F(SecondaryReceiverTest, FollowTunesAndUnmutesParkReturnsToOneMegahertzMuted)
{
    Choose(2);
    library.ClearCalls();
    secondary.Follow(450137500);
    secondary.Park();
    EXPECT_THAT(library.Calls, ElementsAre("SetFrequency 2 450137500", "SetMute 2 0", "SetFrequency 2 1000000",
                                           "SetMute 2 1"));
}

TEST_F(SecondaryReceiverTest, HostVolumeAndAttenuatorChangesReachTheReceiver)
{
    Choose(2);
    library.ClearCalls();
    secondary.SetVolume(77);
    secondary.SetAttenuator(0);
    EXPECT_THAT(library.Calls, ElementsAre("SetVolume 2 77", "SetAtten 2 0"));
}

// The reading is cut to its low 16 bits and read unsigned: 0x12345 gives 0x2345, -1 gives 0xFFFF,
// and 32768 stays positive.
TEST_F(SecondaryReceiverTest, SignalStrengthIsTheLowSixteenBitsUnsigned)
{
    Choose(2);
    const struct {
        int32_t raw;
        uint16_t expected;
    } cases[] = {{0, 0}, {32768, 32768}, {0x12345, 0x2345}, {-1, 0xFFFF}};
    for (const auto& c : cases) {
        library.SetStrength(2, 0, {c.raw});
        EXPECT_EQ(secondary.SignalStrength(), c.expected) << c.raw;
    }
}

// Three cases: with no secondary the host is retuned; with an open one the secondary is parked and
// the host left where it is; with one chosen but closed neither is tuned. Each time ret-to-control
// is switched off and the grid repainted.
TEST_F(SecondaryReceiverTest, ReturnToControlParksTheSecondaryOrTunesTheHost)
{
    // Without a secondary receiver the host goes back to the control channel.
    window.RetToCtrl = true;
    secondary.RetToCtrlClick();
    EXPECT_THAT(window.Events, ElementsAre("TuneHostToControlChannel", "DisableRetToCtrl", "RepaintGrid"));
    EXPECT_TRUE(library.Calls.empty());

    // With one, it is parked and the host stays where it is.
    Choose(2);
    secondary.Follow(450012500);
    library.ClearCalls();
    window.Events.clear();
    window.RetToCtrl = true;
    secondary.RetToCtrlClick();
    EXPECT_THAT(library.Calls, ElementsAre("SetFrequency 2 1000000", "SetMute 2 1"));
    EXPECT_THAT(window.Events, ElementsAre("DisableRetToCtrl", "RepaintGrid"));
    EXPECT_FALSE(window.RetToCtrl);

    // Chosen but closed: nothing is sent to it, and the host is not retuned either.
    secondary.StopSecondaryReceiver();
    library.ClearCalls();
    window.Events.clear();
    secondary.RetToCtrlClick();
    EXPECT_TRUE(library.Calls.empty());
    EXPECT_THAT(window.Events, ElementsAre("DisableRetToCtrl", "RepaintGrid"));
}

// The receiver menu: "None", then the receivers in ascending order with the one in use among them,
// and afterwards only the receiver in use is still open.
TEST(SecondaryReceiverMenu, ListsReceiversInOrderAndClosesWhatItOpened)
{
    // listed holds the receivers the menu should show after "None": any the host holds are
    // missing, and the one in use is among them.
    const struct {
        const char* name;
        int32_t pool;
        int32_t chosen;
        bool stopped;  // chosen but closed (suspended)
        std::vector<int32_t> taken;
        std::vector<int32_t> listed;
    } cases[] = {
        {"none chosen", 3, 0, false, {}, {1, 2, 3}},
        {"first in use", 3, 1, false, {}, {1, 2, 3}},
        {"middle in use", 3, 2, false, {}, {1, 2, 3}},
        {"last in use", 3, 3, false, {}, {1, 2, 3}},
        {"host holds one", 3, 3, false, {1}, {2, 3}},
        {"chosen while closed", 3, 2, true, {}, {1, 2, 3}},
        {"empty pool", 0, 0, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeReceiverLibrary library(c.pool);
        for (int32_t n : c.taken)
            library.Take(n);
        TRecordingWindow window;
        TSecondaryReceiver secondary(library, window);
        if (c.chosen != 0)
            secondary.None1Click({SecondaryCaption(c.chosen), c.chosen});
        if (c.stopped)
            secondary.StopSecondaryReceiver();
        // Counted before listing, so the menu must close every receiver it opened itself.
        const size_t openBefore = library.OpenCount();

        const std::vector<TSecondaryMenuItem> items = secondary.ListReceivers();

        std::vector<TSecondaryMenuItem> expected{{"None", 0}};
        for (int32_t n : c.listed)
            expected.push_back({"Korvanta #" + std::to_string(n), n});
        EXPECT_EQ(items, expected);
        EXPECT_EQ(library.OpenCount(), openBefore);
        // In use means chosen and not suspended.
        EXPECT_EQ(secondary.InUse(), c.chosen != 0 && !c.stopped);
        if (secondary.InUse()) {
            EXPECT_TRUE(library.IsOpen(c.chosen));
        }
        EXPECT_EQ(library.CallsOnClosed, 0);
    }
}

// The menu item carries its receiver: a caption is shown, never read back for the number.
TEST(SecondaryReceiverMenu, TheItemsNumberIsUsedNotItsCaption)
{
    // A pool of 12 so that receiver 12 exists; the caption saying #1 must not steer the choice.
    TFakeReceiverLibrary library(12);
    TRecordingWindow window;
    TSecondaryReceiver secondary(library, window);
    secondary.None1Click({"Korvanta #1", 12});
    EXPECT_EQ(secondary.Chosen(), 12);
    EXPECT_TRUE(library.IsOpen(12));
    // Reaching 12 opens 1 to 11 on the way, and all of those are freed again, so only 12 is left
    // open.
    EXPECT_EQ(library.OpenCount(), 1u);
}

}  // namespace
