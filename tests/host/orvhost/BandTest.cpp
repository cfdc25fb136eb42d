// The simulated band: what the receiver hears where it is tuned, the level it reads, and the levels
// the receiver library's receivers read from the same band.
#include "host/Band.h"
#include "host/BandLink.h"
#include "host/HostCore.h"
#include "tests/support/TestSupport.h"
#include "platform/kvapi32/Kvapi32.h"

#include <gmock/gmock.h>

#include <cmath>
#include <optional>

namespace {

using namespace testsupport;

// A 16-bit WAV file at rate, mono or stereo, whose sample i of each channel is first + i (none: silence).
void WriteWav(const std::filesystem::path& path, uint32_t rate, size_t frames, std::vector<std::optional<int16_t>> first)
{
    // One channel per entry of first; an empty optional gives a channel of zeros, and two entries
    // interleave left then right in each frame.
    const uint16_t channels = uint16_t(first.size());
    std::vector<unsigned char> b;
    // Appends the n low bytes of v, least significant first, as WAV wants: put(0x0102, 2) adds
    // 0x02 then 0x01.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // Chunk tags are exactly four characters, with no terminator copied.
    auto id = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    id("RIFF");
    // The RIFF size counts everything after this field: 36 header bytes plus the data, so a mono
    // ramp of 3000 frames gives 36 + 6000 = 6036.
    put(uint32_t(36 + 2 * channels * frames), 4);
    id("WAVE");
    id("fmt ");
    // PCM format chunk: size 16, format 1, channels, rate, bytes per second (22050 for mono at
    // 11025), block align (2 per channel) and 16 bits.
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * 2 * channels, 4);
    put(2 * channels, 2);
    put(16, 2);
    id("data");
    put(uint32_t(2 * channels * frames), 4);
    // Sample i of a channel is first + i in 16-bit arithmetic, so a ramp from -8000 reads -6900 at
    // frame 1100.
    for (size_t i = 0; i < frames; ++i)
        for (const std::optional<int16_t>& f : first)
            put(uint16_t(f ? int16_t(*f + int16_t(i)) : int16_t(0)), 2);
    writeBytes(path, b);
}

void WriteRamp(const std::filesystem::path& path, uint32_t rate, size_t frames, int16_t first)
{
    // A single entry makes a mono file.
    WriteWav(path, rate, frames, {first});
}

// Two stations on one band, both read at 11025 Hz: the first without a level of its own, the
// second at level 30000.
struct BandFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Band> band;
    void SetUp() override
    {
        // Both recordings have the same rate and the same 3000 frames, so a read of n frames moves
        // each station n frames on, and both end together.
        WriteRamp(dir / "a.wav", 11025, 3000, 1000);
        WriteRamp(dir / "b.wav", 11025, 3000, -8000);
        std::string error;
        // The band file takes a '#' comment line, then "<frequency> <recording> [<level>]", with
        // recordings relative to the folder given.
        auto stations = Band::parse("# two stations\n450012500 a.wav\n451000000 b.wav 30000\n", dir.path(), &error);
        ASSERT_TRUE(stations) << error;
        band = std::make_unique<Band>(*stations, platform::sound::ChannelChoice::Left);
        ASSERT_TRUE(band->check(&error)) << error;
    }
    // Interleaved frames, so a stereo read needs frames * channels samples.
    std::vector<int16_t> read(uint16_t channels, size_t frames)
    {
        std::vector<int16_t> out(frames * channels);
        band->read(11025, channels, out.data(), frames);
        return out;
    }
};

TEST_F(BandFixture, TunedToAStationItsSamplesElsewhereNoiseEachStationOnItsOwnClock)
{
    band->tune(450012500);
    // Stereo read: the station's samples come on the right, noise on the left.
    auto s = read(2, 100);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(s[2 * i + 1], 1000 + int(i)) << "the station's own samples on the right, at " << i;
    double left = 0;
    for (size_t i = 0; i < 100; ++i)
        left += double(s[2 * i]) * s[2 * i];
    EXPECT_GT(left, 0) << "noise on the left";
    // Between the stations: noise at the band's noise amplitude, not either station.
    band->tune(450500000);
    auto n = read(1, 1000);
    double rms = 0;
    for (int16_t x : n)
        rms += double(x) * x;
    // RMS as a fraction of full scale (32768), checked against the band's noise amplitude to
    // within half of it.
    rms = std::sqrt(rms / double(n.size())) / 32768.0;
    EXPECT_NEAR(rms, Band::kNoiseAmplitude, Band::kNoiseAmplitude / 2);
    // The second station has been playing all along: 1100 frames into its recording.
    band->tune(451000000);
    auto b = read(1, 10);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(b[i], -8000 + 1100 + int(i));
}

TEST_F(BandFixture, TheLevelFollowsTheTuningAndTheStationsOnTheAir)
{
    struct Case {
        int32_t hz;
        bool onAir;
        int32_t level;
    };
    // The steps run in order, and the last repeats the second to show that coming back on the air
    // brings the level back.
    const Case cases[] = {
        {450012500, true, Band::kStationLevel},
        {451000000, true, 30000},
        {450500000, true, Band::kNoiseLevel},
        {451000000, false, Band::kNoiseLevel},
        {451000000, true, 30000},
    };
    for (const Case& c : cases) {
        // On-air state is set before tuning, so level() reflects both for each case.
        band->setOnAir(451000000, c.onAir);
        band->tune(c.hz);
        EXPECT_EQ(band->level(), c.level) << c.hz << (c.onAir ? " on" : " off");
    }
    // Off the air, the station is not heard.
    band->setOnAir(451000000, false);
    band->tune(451000000);
    // Nothing has been read before in this test, so a station that could be heard would give -8000
    // + i.
    auto n = read(1, 50);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_NE(n[i], -8000 + int(i));
}

TEST_F(BandFixture, EndsWhenEveryRecordingHasBeenPlayed)
{
    // One frame short of the 3000 in each recording; the next read of 2 passes the end.
    read(1, 2999);
    EXPECT_FALSE(band->ended());
    read(1, 2);
    EXPECT_TRUE(band->ended());
}

TEST(BandFile, NamesTheLineOfAnyMistake)
{
    const char* bad[] = {"abc x.wav", "0 x.wav", "450000000", "450000000 x.wav 70000", "450000000 x.wav 1 2",
                         "450000000 x.wav\n450000000 y.wav"};
    const char* said[] = {"line 1: \"abc\" is not a frequency in Hz", "line 1: \"0\" is not a frequency in Hz",
                          "line 1: wants \"<frequency> <recording> [<level>]\"",
                          "line 1: level \"70000\" is not 0..65535",
                          "line 1: wants \"<frequency> <recording> [<level>]\"",
                          "line 2: a second station on 450000000 Hz"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        std::string error;
        EXPECT_FALSE(Band::parse(bad[i], "/x", &error)) << bad[i];
        EXPECT_EQ(error, said[i]);
    }
    std::string error;
    // An absolute recording path stays as written, and a relative one is joined to the base
    // folder.
    auto ok = Band::parse("450000000 /abs/a.wav\n451000000 rel/b.flac 100\n", "/base", &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ((*ok)[0].recording, "/abs/a.wav");
    EXPECT_EQ((*ok)[1].recording, "/base/rel/b.flac");
    EXPECT_EQ((*ok)[1].level, 100);
    // Neither file exists, so check fails and names the first station by its frequency.
    Band missing(*ok, platform::sound::ChannelChoice::Left);
    EXPECT_FALSE(missing.check(&error));
    EXPECT_THAT(error, ::testing::StartsWith("station on 450000000 Hz: "));
}

// Of a stereo recording the band plays the chosen channel, and check names each station that is
// silent there, with the channel its sound is on.
TEST(BandStereo, PlaysTheChosenChannelAndNamesAStationSilentOnIt)
{
    using platform::sound::ChannelChoice;
    TempDir dir;
    WriteWav(dir / "left.wav", 11025, 3000, {std::optional<int16_t>(1000), std::nullopt});
    WriteWav(dir / "right.wav", 11025, 3000, {std::nullopt, std::optional<int16_t>(2000)});
    WriteWav(dir / "both.wav", 11025, 3000, {std::optional<int16_t>(1000), std::optional<int16_t>(2000)});
    WriteWav(dir / "silent.wav", 11025, 3000, {std::nullopt, std::nullopt});
    WriteWav(dir / "mono-silent.wav", 11025, 3000, {std::nullopt});
    WriteRamp(dir / "mono.wav", 11025, 3000, 3000);
    struct Case {
        const char* file;
        ChannelChoice choice;
        int first;            // the first sample heard, 0 for silence
        const char* warning;  // what check says after the station's name and file, empty for nothing
    };
    const Case cases[] = {
        {"left.wav", ChannelChoice::Left, 1000, ""},
        {"right.wav", ChannelChoice::Right, 2000, ""},
        {"both.wav", ChannelChoice::Left, 1000, ""},
        {"both.wav", ChannelChoice::Right, 2000, ""},
        {"mono.wav", ChannelChoice::Right, 3000, ""},
        {"right.wav", ChannelChoice::Left, 0,
         " holds only silence on its left channel, the one the band plays; its sound is on the right channel "
         "(--input-channel right plays that one)."},
        {"left.wav", ChannelChoice::Right, 0,
         " holds only silence on its right channel, the one the band plays; its sound is on the left channel "
         "(--input-channel left plays that one)."},
        {"silent.wav", ChannelChoice::Left, 0, " holds only silence on its left channel, the one the band plays."},
        {"mono-silent.wav", ChannelChoice::Left, 0, " holds only silence."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.choice == ChannelChoice::Left ? ", left" : ", right"));
        std::string error;
        // mono.wav stays as the first station, so any warning can only name the station on
        // 451000000 Hz.
        auto stations = Band::parse(std::string("450012500 mono.wav\n451000000 ") + c.file + "\n", dir.path(), &error);
        ASSERT_TRUE(stations) << error;
        Band band(*stations, c.choice);
        std::vector<std::string> warnings;
        ASSERT_TRUE(band.check(&error, &warnings)) << error;
        if (*c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{"station on 451000000 Hz: \"" + (dir / c.file).string() + "\"" +
                                                         c.warning});
        else
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        band.tune(451000000);
        std::vector<int16_t> heard(10);
        band.read(11025, 1, heard.data(), heard.size());
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], c.first ? c.first + int(i) : 0) << "sample " << i;
    }
}

// A conversation service that accepts any request, advises nothing and holds no conversations,
// enough for HostCore here.
struct NoDde : DdeService {
    bool serve(const std::string&, const std::string&) override { return true; }
    void advise(const std::string&, const Bytes&) override {}
    void disconnectAll() override {}
    int conversations() const override { return 0; }
};

TEST_F(BandFixture, TheReceiverLibrarysReceiversReadTheBandsLevels)
{
    const std::string pool = (dir / "pool").string();
    // The fake receiver library reads its receivers from this pool file, which BandLink writes
    // from the band.
    ScopedEnv fake("KVAPI32_FAKE", pool);
    // Receiver 1, with an empty trace path.
    HostCore core(1, std::make_unique<NoDde>(), "");
    BandLink link(*band, core, pool);
    ASSERT_TRUE(link.poolWritten());
    // The host starts on 450012500, the first station, which has no level of its own.
    EXPECT_EQ(core.state().get("SignalStrength"), Band::kStationLevel) << "the start frequency is the station's";
    core.state().setValue("Frequency", 450500000);
    EXPECT_EQ(core.state().get("SignalStrength"), Band::kNoiseLevel);

    // The library's receiver reads the same band as the host, so its levels follow the same
    // stations.
    const int32_t r = OpenRadioDevice(0);
    ASSERT_GT(r, 0);
    SetFrequency(r, 451000000);
    EXPECT_EQ(GetSignalStrength(r), 30000);
    // Taking the station off the air drops the level that the library's receiver reads to the
    // noise level.
    emit core.stationChanged(451000000, false);
    EXPECT_EQ(GetSignalStrength(r), Band::kNoiseLevel) << "a station gone off the air is only noise";
    // The host is tuned to the station while it is off the air, so it also reads only noise until
    // the station comes back.
    core.state().setValue("Frequency", 451000000);
    EXPECT_EQ(core.state().get("SignalStrength"), Band::kNoiseLevel);
    emit core.stationChanged(451000000, true);
    EXPECT_EQ(GetSignalStrength(r), 30000);
    EXPECT_EQ(core.state().get("SignalStrength"), 30000);
    SetFrequency(r, 452000000);
    EXPECT_EQ(GetSignalStrength(r), Band::kNoiseLevel);
    CloseRadioDevice(r);
}

}  // namespace
