// The mixer service on a fake mixer: lines, controls, values and changes made elsewhere.
#include "tests/platform/sound/WaveTestKit.h"

#include "platform/sound/Mixer.h"

#include <filesystem>

using namespace platform;
using namespace wavetest;

namespace {

// Builds one fake mixer with a speakers destination, two sources and three controls, and installs
// it as the only mixer, so it is device 0 for every test in this fixture.
class MixerService : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeMixer>("Test mixer");
        const uint32_t speakers = fake->addDestination(kMixerDstSpeakers, "Speakers", 2);
        line = fake->addSource(speakers, kMixerSrcLine, "Line", 2);
        fake->addSource(speakers, kMixerSrcMicrophone, "Mic", 1);
        // The line's volume is per channel (not uniform), with the values 100 and 201, so setting
        // it later takes exactly two values.
        lineVolume = fake->addControl(speakers, line, kMixerControlVolume, false, {100, 201});
        lineMute = fake->addControl(speakers, line, kMixerControlMute, true, {0});
        // The 1 here is the Mic's place among the speakers' sources, the index at which the first
        // test finds "Mic"; its uniform volume holds the single value 5000.
        micVolume = fake->addControl(speakers, 1, kMixerControlVolume, true, {5000});
        setFakeMixers({fake});
    }
    // Emptying the list afterwards keeps this fake out of later tests, which may expect no mixers
    // at all.
    void TearDown() override { setFakeMixers({}); }

    std::shared_ptr<FakeMixer> fake;
    // Ids the fake hands out, compared against the ids the service reports.
    uint32_t line = 0, lineVolume = 0, lineMute = 0, micVolume = 0;
};

TEST_F(MixerService, FindsLinesAndControlsByType)
{
    EXPECT_EQ(mixerDeviceNames(), std::vector<std::string>{"Test mixer"});
    // Only one mixer is installed, so index 1 has nothing to open.
    EXPECT_EQ(mixerOpen(1), nullptr);
    auto m = mixerOpen(0);
    ASSERT_NE(m, nullptr);
    MixerLine dest;
    EXPECT_FALSE(m->destination(kMixerDstWaveIn, &dest));
    ASSERT_TRUE(m->destination(kMixerDstSpeakers, &dest));
    EXPECT_EQ(dest.connections, 2u);

    MixerLine src;
    ASSERT_TRUE(m->source(dest.destination, 1, &src));
    EXPECT_EQ(src.name, "Mic");
    EXPECT_EQ(src.componentType, kMixerSrcMicrophone);
    // The speakers have two sources, at indices 0 and 1, so index 2 is refused.
    EXPECT_FALSE(m->source(dest.destination, 2, &src)) << "one past the last source";

    ASSERT_TRUE(m->source(dest.destination, 0, &src));
    MixerControl c;
    ASSERT_TRUE(m->control(src, kMixerControlVolume, &c));
    EXPECT_EQ(c.id, lineVolume);
    EXPECT_FALSE(c.uniform);
    // The line source was given a volume and a mute control, but no on/off control.
    EXPECT_FALSE(m->control(src, kMixerControlOnOff, &c));
    ASSERT_TRUE(m->control(src, kMixerControlMute, &c));
    EXPECT_TRUE(c.uniform);

    std::vector<uint32_t> v;
    ASSERT_TRUE(m->getValues(lineVolume, &v));
    EXPECT_EQ(v, (std::vector<uint32_t>{100, 201}));
    EXPECT_TRUE(m->setValues(lineVolume, {7, 8}));
    EXPECT_EQ(fake->values(lineVolume), (std::vector<uint32_t>{7, 8}));
    EXPECT_FALSE(m->setValues(lineVolume, {7})) << "one value per channel";
    EXPECT_FALSE(m->setValues(micVolume, {1, 2})) << "a uniform control has one value";
    EXPECT_FALSE(m->getValues(99, &v));
    // Only the {7, 8} write reached the fake; the refused sets and the read of an unknown id add
    // none.
    EXPECT_EQ(fake->writes(), 1);
}

TEST_F(MixerService, AChangeReachesEveryOpenHandleOnTheEventLoopUntilItIsDestroyed)
{
    auto a = mixerOpen(0), b = mixerOpen(0);
    std::vector<uint32_t> seenA, seenB;
    a->setOnControlChange([&](uint32_t id) { seenA.push_back(id); });
    b->setOnControlChange([&](uint32_t id) { seenB.push_back(id); });

    // A change made outside the service must reach both open handles.
    fake->changeFromOutside(lineMute, {1});
    EXPECT_TRUE(seenA.empty()) << "the event comes through the event loop, not inside the change";
    ASSERT_TRUE(pumpUntil([&] { return seenA.size() == 1 && seenB.size() == 1; }));
    EXPECT_EQ(seenA[0], lineMute);
    std::vector<uint32_t> v;
    a->getValues(lineMute, &v);
    EXPECT_EQ(v, std::vector<uint32_t>{1});

    // The expected events for b below include lineVolume, so the handle that writes also hears its
    // own change.
    b->setValues(lineVolume, {1, 2});  // a write of one handle is a change for the others
    fake->changeFromOutside(micVolume, {9});
    // Handle a is destroyed before the queued changes are pumped; its callback captures seenA by
    // reference and must not run again.
    a.reset();
    pumpFor(20);
    EXPECT_EQ(seenA.size(), 1u) << "no event after the handle is gone";
    EXPECT_EQ(seenB, (std::vector<uint32_t>{lineMute, lineVolume, micVolume}));
}

// This is skipped when /dev/snd exists, because real cards would then be counted.
TEST(MixerCards, NoCardMeansNoMixers)
{
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has sound devices";
    setFakeMixers({});
    EXPECT_EQ(mixerDeviceCount(), 0u);
    EXPECT_EQ(mixerOpen(0), nullptr);
}

}  // namespace
