// Recordings of every common kind as the input device delivers them: converted to the opened
// format, a file cut short played as far as it goes, the channel of a stereo file chosen.
#include "tests/platform/sound/WaveTestKit.h"

#include "platform/sound/Recording.h"
#include "tests/support/TestSupport.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveScript.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace wavetest;
using testsupport::ScopedEnv;
using testsupport::StderrCapture;
using testsupport::TempDir;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes a tone of freq Hz (amplitude 0.5) on the left channel and 2 freq on the right.
void WriteTone(const std::filesystem::path& path, int format, int rate, int channels, double seconds, double freq)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    const size_t frames = size_t(seconds * rate);
    std::vector<double> data(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * size_t(channels) + size_t(c)] = 0.5 * std::sin(2 * kPi * freq * (c + 1) * double(i) / rate);
    ASSERT_EQ(sf_writef_double(sf, data.data(), sf_count_t(frames)), sf_count_t(frames));
    sf_close(sf);
}

// Amplitude of the tone at freq in the 16-bit samples of one channel, and what is left besides it,
// both relative to full scale.
struct Fit {
    double amplitude, residual;
};
Fit FitTone(const std::vector<uint8_t>& bytes, int channels, int channel, size_t from, size_t count, double freq,
            double rate)
{
    double a = 0, b = 0;
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) {
        x[i] = int16_t(sampleAt(bytes, (from + i) * size_t(channels) + size_t(channel))) / 32768.0;
        a += x[i] * std::sin(2 * kPi * freq * double(i) / rate);
        b += x[i] * std::cos(2 * kPi * freq * double(i) / rate);
    }
    a *= 2.0 / double(count);
    b *= 2.0 / double(count);
    double rest = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = x[i] - a * std::sin(2 * kPi * freq * double(i) / rate) - b * std::cos(2 * kPi * freq * double(i) / rate);
        rest += e * e;
    }
    return {std::hypot(a, b), std::sqrt(rest / double(count))};
}

class RecordingInput : public ::testing::Test {
protected:
    void SetUp() override { setWaveScript(nullptr); }
    TempDir dir;
    ScopedEnv noScript{"WAVE_IN_SCRIPT", ""};
    ScopedEnv pace{"WAVE_IN_PACE", "fast"};
    ScopedEnv noEof{"WAVE_IN_EOF_FILE", ""};
    ScopedEnv left{"WAVE_IN_CHANNEL", ""};
};

struct Kind {
    const char* name;
    int format, rate, channels;
};

TEST_F(RecordingInput, EveryCommonKindArrivesAsTheOpenedFormatWithItsToneIntact)
{
    const Kind kinds[] = {
        {"8-bit mono 8 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
        {"16-bit mono 44.1 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
        {"24-bit stereo 48 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
        {"32-bit stereo 11.025 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 11025, 2},
        {"float mono 22.05 kHz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
        {"FLAC 16-bit stereo 16 kHz", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 2},
    };
    const double seconds = 1.0, tone = 700;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto path = dir / (std::string("in") + (k.format & SF_FORMAT_FLAC ? ".flac" : ".wav"));
        WriteTone(path, k.format, k.rate, k.channels, seconds, tone);
        ScopedEnv file("WAVE_IN_FILE", path.string());
        ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
        std::filesystem::remove(dir / "ended");
        Capture cap(4, 2205 * 4);
        ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 2)), kWaveNoError) << waveInErrorText(kWaveError);
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / "ended") && cap.bytes.size() >= 11025 * 4; }));
        // The middle half second: the tone at its level, on the left; a stereo file's right channel
        // on the right, a mono file's tone on both.
        const Fit l = FitTone(cap.bytes, 2, 0, 2756, 5512, tone, 11025);
        EXPECT_NEAR(l.amplitude, 0.5, 0.01);
        EXPECT_LT(l.residual, 0.01);
        const Fit r = FitTone(cap.bytes, 2, 1, 2756, 5512, k.channels == 2 ? 2 * tone : tone, 11025);
        EXPECT_NEAR(r.amplitude, 0.5, 0.01);
        EXPECT_LT(r.residual, 0.01);
        // The length is the recording's, within a buffer's silence after it.
        size_t last = 0;
        for (size_t i = 0; i < cap.bytes.size() / 4; ++i)
            if (sampleAt(cap.bytes, 2 * i) != 0)
                last = i;
        EXPECT_NEAR(double(last), seconds * 11025, 30);
    }
}

TEST_F(RecordingInput, AMonoOpenTakesTheChosenChannelOfAStereoFile)
{
    const auto path = dir / "stereo.wav";
    WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 0.5, 500);
    ScopedEnv file("WAVE_IN_FILE", path.string());
    for (const char* choice : {"left", "right"}) {
        ScopedEnv channel("WAVE_IN_CHANNEL", choice);
        Capture cap(1, 11025);
        ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError);
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= 11025; }));
        const double want = std::string(choice) == "left" ? 500 : 1000;
        EXPECT_NEAR(FitTone(cap.bytes, 1, 0, 1000, 4000, want, 11025).amplitude, 0.5, 0.01) << choice;
    }
}


struct CutShort {
    const char* what;
    WaveFormat opened;  // the exact format, or one that is converted
    size_t keep;        // bytes of the 100-frame file kept
    size_t frames;      // frames it still holds
};

TEST_F(RecordingInput, AFileCutShortPlaysWhatItHoldsWithOneWarning)
{
    const CutShort cases[] = {
        {"cut inside the data, exact format", WaveFormat::pcm(11025, 16, 1), 44 + 150, 75},
        {"cut inside a frame, exact format", WaveFormat::pcm(11025, 16, 1), 44 + 151, 75},
        {"cut inside the data, converted", WaveFormat::pcm(11025, 16, 2), 44 + 150, 75},
    };
    for (const CutShort& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = wavBytes(WaveFormat::pcm(11025, 16, 1), ramp16(100));
        bytes.resize(c.keep);
        const auto path = dir / "short.wav";
        testsupport::writeBytes(path, bytes);
        ScopedEnv file("WAVE_IN_FILE", path.string());
        StderrCapture err(dir / "stderr");
        Capture cap(1, 400 * c.opened.channels);
        ASSERT_EQ(cap.open(c.opened), kWaveNoError) << waveInErrorText(kWaveError);
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        ASSERT_TRUE(pumpUntil([&] { return !cap.bytes.empty(); }));
        const std::string said = err.text();
        for (size_t i = 0; i < 200; ++i) {
            const size_t frame = i / c.opened.channels;
            ASSERT_EQ(sampleAt(cap.bytes, i), frame < c.frames ? frame : 0) << "sample " << i;
        }
        EXPECT_NE(said.find("cut short"), std::string::npos) << said;
        EXPECT_EQ(said.find("cut short"), said.rfind("cut short")) << said;
    }
}

TEST_F(RecordingInput, WhatIsNoRecordingFailsTheOpenWithAClearText)
{
    struct Bad {
        const char* what;
        std::string content;
        const char* expect;
    };
    const Bad cases[] = {
        {"empty", "", "is empty"},
        {"text", "this is not a recording at all, only some words\n", "is not a recording that can be read"},
    };
    for (const Bad& b : cases) {
        const auto path = dir / "bad.dat";
        testsupport::writeFile(path, b.content);
        ScopedEnv file("WAVE_IN_FILE", path.string());
        WaveInHandle h = 3;
        EXPECT_EQ(waveInOpen(&h, 0, WaveFormat::pcm(11025, 16, 2), nullptr), kWaveError) << b.what;
        EXPECT_EQ(h, 0u);
        EXPECT_NE(waveInErrorText(kWaveError).find(b.expect), std::string::npos) << b.what << ": "
                                                                                 << waveInErrorText(kWaveError);
    }
}

// A header naming the lowest rate a recording may have makes every file frame hundreds of converted
// ones at the highest: the conversion takes the file a little at a time, so reading stays within a
// few megabytes.
TEST_F(RecordingInput, AVeryLowRateConvertsWithinBoundedMemory)
{
    const auto path = dir / "slow.wav";
    WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound::kLowestRate, 1, 4.096, 0.1);
    std::string error;
    auto recording = sound::Recording::open(path, sound::kHighestRate, 2, sound::ChannelChoice::Left, &error);
    ASSERT_TRUE(recording) << error;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::vector<float> frames(4096 * 2);
    size_t got = 0;
    for (int i = 0; i < 4; ++i)
        got += recording->read(frames.data(), 4096);
    EXPECT_EQ(got, 4u * 4096);
    for (float x : frames)
        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.5f);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kB more at the peak";
}

// A header whose rate no sound card or recording has is refused at the open, with one line that
// names the rate, rather than played for days (1 Hz) or in an instant (2 GHz); the limits are taken.
TEST_F(RecordingInput, ARateNoRecordingHasIsRefusedAtTheOpen)
{
    struct RateCase {
        uint32_t rate;
        bool taken;
    };
    const RateCase cases[] = {{1, false},      {999, false},         {1000, true},
                              {768000, true},  {768001, false},      {2000000000, false}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.rate);
        WaveFormat ff = WaveFormat::pcm(11025, 16, 1);
        ff.samplesPerSec = c.rate;
        ff.avgBytesPerSec = c.rate * 2;
        const auto path = dir / "rate.wav";
        testsupport::writeBytes(path, wavBytes(ff, ramp16(2000)));
        std::string error;
        auto recording = sound::Recording::open(path, 11025, 1, sound::ChannelChoice::Left, &error);
        EXPECT_EQ(bool(recording), c.taken) << error;
        if (!c.taken) {
            EXPECT_EQ(error, "Recording \"" + path.string() + "\" names a sampling rate of " + std::to_string(c.rate) +
                                 " Hz; a recording has 1000 to 768000 Hz.");
            ScopedEnv file("WAVE_IN_FILE", path.string());
            WaveInHandle h = 0;
            EXPECT_EQ(waveInOpen(&h, 0, WaveFormat::pcm(11025, 16, 1), nullptr), kWaveError);
            EXPECT_EQ(waveInErrorText(kWaveError), error);
        }
    }
}

TEST(FloatToPcm, RoundsAndClipsToEightAndSixteenBits)
{
    const float in[] = {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, 1.0f / 32768, NAN};
    uint8_t sixteen[2 * std::size(in)];
    platform::sound::floatToPcm(in, std::size(in), 16, sixteen);
    const int16_t want16[] = {0, 32767, -32768, 32767, -32768, 16384, -16384, 1, 0};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(int16_t(sixteen[2 * i] | (sixteen[2 * i + 1] << 8)), want16[i]) << i;
    uint8_t eight[std::size(in)];
    platform::sound::floatToPcm(in, std::size(in), 8, eight);
    const uint8_t want8[] = {128, 255, 0, 255, 0, 192, 64, 128, 128};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(eight[i], want8[i]) << i;
}

}  // namespace

namespace {

// Writes bytes to fd in pieces of piece bytes, pausing between them, then closes it.
void WriteSlowly(int fd, const std::vector<uint8_t>& bytes, size_t piece, int pauseMs)
{
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        if (::write(fd, bytes.data() + at, n) != ssize_t(n))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    ::close(fd);
}

}  // namespace

// A pipe is read as a stream as it comes, in the opened format whether or not it must be converted,
// and its end is where the writer closes it: the end mark is made and nothing follows.
TEST_F(RecordingInput, APipeIsPlayedAsItComesAndEndsWhenItsWriterCloses)
{
    struct StreamCase {
        const char* what;
        WaveFormat file;
        const char* pace;
    };
    const StreamCase cases[] = {
        {"as it is, fast", WaveFormat::pcm(11025, 16, 1), "fast"},
        {"as it is, real time", WaveFormat::pcm(11025, 16, 1), "1"},
        {"another rate, fast", WaveFormat::pcm(22050, 16, 1), "fast"},
        {"another rate and sample size, at ten times", WaveFormat::pcm(8000, 8, 1), "10"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A steady level, so that what comes through can be counted at any rate.
        std::vector<uint8_t> data;
        const size_t frames = c.file.samplesPerSec / 4;  // 0.25 s
        for (size_t i = 0; i < frames; ++i) {
            if (c.file.bitsPerSample == 8)
                data.push_back(0xC0);
            else
                put16(data, 16384);
        }
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        ScopedEnv file("WAVE_IN_FILE", "/proc/self/fd/" + std::to_string(p[0]));
        ScopedEnv pace("WAVE_IN_PACE", c.pace);
        const auto ended = dir / (std::string("ended-") + c.pace + std::to_string(c.file.samplesPerSec));
        ScopedEnv eof("WAVE_IN_EOF_FILE", ended.string());
        Capture cap(4, 1000);
        ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError) << waveInErrorText(kWaveError);
        ::close(p[0]);  // the input has its own descriptor
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        std::thread writer(WriteSlowly, p[1], wavBytes(c.file, data), 700, 5);
        const bool done = pumpUntil([&] { return std::filesystem::exists(ended); }, 20000);
        writer.join();
        ASSERT_TRUE(done);
        pumpFor(100);
        size_t level = 0;
        for (size_t i = 0; i < cap.bytes.size() / 2; ++i)
            level += std::abs(int16_t(sampleAt(cap.bytes, i)) - 16384) < 400;
        EXPECT_NEAR(double(level), 11025 / 4.0, 60) << "the stream's sound, whole";
        EXPECT_LE(cap.bytes.size() / 2, 11025 / 4 + 500 + 100) << "nothing after the buffer that holds the end";
    }
}

// A FIFO whose writer comes later: the open returns at once, the input waits for the writer without
// holding up anything, and a close before the writer came returns too.
TEST_F(RecordingInput, AFifoIsWaitedForWithoutHoldingUpTheProgram)
{
    const auto fifo = dir / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScopedEnv file("WAVE_IN_FILE", fifo.string());
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    {
        Capture never(2, 1000);
        ASSERT_EQ(never.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError) << waveInErrorText(kWaveError);
        never.queueAll();
        ASSERT_EQ(waveInStart(never.handle), kWaveNoError);
        pumpFor(100);
        EXPECT_TRUE(never.bytes.empty());
    }  // closed with no writer ever there
    Capture cap(4, 1000);
    ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError) << waveInErrorText(kWaveError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    pumpFor(200);
    EXPECT_TRUE(cap.bytes.empty());
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            WriteSlowly(fd, wavBytes(WaveFormat::pcm(11025, 16, 1), ramp16(3000)), 1024, 2);
    });
    const bool done = pumpUntil([&] { return std::filesystem::exists(dir / "ended"); }, 20000);
    writer.join();
    ASSERT_TRUE(done);
    pumpFor(50);
    ASSERT_EQ(cap.bytes.size(), 6000u) << "3000 frames fill three buffers, nothing follows";
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), i);
}

// What is no file and no stream is refused at once, with one line that names it and what it is.
TEST_F(RecordingInput, ADirectoryADeviceOrASocketIsRefusedForWhatItIs)
{
    const auto socketPath = dir / "sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    struct NotAFile {
        std::string path;
        const char* is;
    };
    const NotAFile cases[] = {
        {dir.path().string(), "a directory"},
        {"/dev/zero", "a device"},
        {"/dev/urandom", "a device"},
        {socketPath.string(), "a socket"},
    };
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string line = "Recording \"" + c.path + "\" is " + c.is + ".";
        std::string error;
        EXPECT_FALSE(sound::Recording::open(c.path, 11025, 1, sound::ChannelChoice::Left, &error));
        EXPECT_EQ(error, line);
        ScopedEnv file("WAVE_IN_FILE", c.path);
        WaveInHandle h = 0;
        EXPECT_EQ(waveInOpen(&h, 0, WaveFormat::pcm(11025, 16, 1), nullptr), kWaveError);
        EXPECT_EQ(waveInErrorText(kWaveError), line);
    }
    ::close(sock);
}

namespace {

// A stereo recording at 11025 Hz with a tone on one side and silence on the other.
std::filesystem::path WriteOneSided(const std::filesystem::path& path, bool right)
{
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 11025; ++i) {
        const int16_t tone = int16_t(8000 * std::sin(2 * kPi * 700 * double(i) / 11025));
        put16(data, uint16_t(right ? 0 : tone));
        put16(data, uint16_t(right ? tone : 0));
    }
    testsupport::writeBytes(path, wavBytes(WaveFormat::pcm(11025, 16, 2), data));
    return path;
}

}  // namespace

// A decoder that hears one channel of a stereo recording whose sound is all on the other hears
// nothing: it is told so once, with the option that plays the other, however often it opens.
TEST_F(RecordingInput, AMonoOpenOfAStereoRecordingSilentOnItsChannelIsToldOnce)
{
    const auto rightOnly = WriteOneSided(dir / "right-only.wav", true);
    const auto leftOnly = WriteOneSided(dir / "left-only.wav", false);
    const auto silent = dir / "silent.wav";
    testsupport::writeBytes(silent, wavBytes(WaveFormat::pcm(11025, 16, 2), std::vector<uint8_t>(4 * 11025, 0)));
    struct SideCase {
        std::filesystem::path file;
        const char* channel;  // WAVE_IN_CHANNEL
        uint16_t opened;      // channels the input is opened with
        std::string says;     // empty: nothing
    };
    const SideCase cases[] = {
        {rightOnly, "", 1,
         "Wave input: recording \"" + rightOnly.string() + "\" holds only silence on its left channel, the one a mono "
         "input hears; its sound is on the right channel (--input-channel right plays that one).\n"},
        {rightOnly, "right", 1, ""},
        {rightOnly, "", 2, ""},
        {leftOnly, "", 1, ""},
        {leftOnly, "right", 1,
         "Wave input: recording \"" + leftOnly.string() + "\" holds only silence on its right channel, the one a mono "
         "input hears; its sound is on the left channel (--input-channel left plays that one).\n"},
        // Silent on both: no other channel to play.
        {silent, "", 1,
         "Wave input: recording \"" + silent.string() + "\" holds only silence on its left channel, the one a mono "
         "input hears.\n"},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.channel + " " + std::to_string(c.opened));
        ScopedEnv file("WAVE_IN_FILE", c.file.string());
        ScopedEnv channel("WAVE_IN_CHANNEL", c.channel);
        StderrCapture err(dir / "stderr");
        for (int open = 0; open < 2; ++open) {
            Capture cap(1, 400);
            ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, c.opened)), kWaveNoError);
        }
        const std::string said = err.text();
        // Said once in a process: a case seen before says nothing more.
        if (!c.says.empty() && said.empty())
            ADD_FAILURE() << "nothing said";
        EXPECT_TRUE(said.empty() || said == c.says) << said;
    }
}

// A data chunk whose size gives less than the file goes on to hold: that much is played, and the user
// is told once; chunks that follow the data (a list of tags) are no sound and say nothing.
TEST_F(RecordingInput, AFileHoldingMoreThanItsHeaderGivesIsToldOnce)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    auto more = wavBytes(f, ramp16(500));
    const auto rest = ramp16(30000);
    more.insert(more.end(), rest.begin(), rest.end());
    auto tagged = wavBytes(f, ramp16(500));
    std::vector<uint8_t> list;
    putId(list, "LIST");
    put32(list, 12);
    putId(list, "INFO");
    putId(list, "ISFT");
    put32(list, 0);
    tagged.insert(tagged.end(), list.begin(), list.end());
    struct MoreCase {
        const char* name;
        std::vector<uint8_t> bytes;
        WaveFormat opened;
        bool told;
    };
    const MoreCase cases[] = {
        {"more.wav", more, f, true},
        {"more-converted.wav", more, WaveFormat::pcm(11025, 16, 2), true},
        {"tagged.wav", tagged, f, false},
    };
    for (const MoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        testsupport::writeBytes(path, c.bytes);
        ScopedEnv file("WAVE_IN_FILE", path.string());
        ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / (std::string(c.name) + ".ended")).string());
        StderrCapture err(dir / "stderr");
        Capture cap(2, 400 * c.opened.channels);
        ASSERT_EQ(cap.open(c.opened), kWaveNoError);
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / (std::string(c.name) + ".ended")); }));
        pumpFor(50);
        const std::string said = err.text();
        EXPECT_EQ(cap.bytes.size(), 1200u * c.opened.channels) << "500 frames in buffers of 200, the header's and no more";
        if (c.told)
            EXPECT_EQ(said, "Wave input: recording \"" + path.string() +
                                "\" holds more than its header gives; only the 0.0 s the header gives are played.\n");
        else
            EXPECT_EQ(said, "");
    }
}

// A recording cut short while it plays ends there, and the user is told with the line the open gives
// a file cut short: delivered as it is, or converted.
TEST_F(RecordingInput, ARecordingCutWhileItPlaysEndsThereAndSaysSo)
{
    for (const uint16_t bits : {16, 8}) {
        SCOPED_TRACE(bits);
        const WaveFormat ff = WaveFormat::pcm(11025, bits, 1);
        std::vector<uint8_t> data(size_t(20 * 11025) * ff.blockAlign, bits == 8 ? 0xC0 : 0x40);
        const auto path = dir / ("long" + std::to_string(bits) + ".wav");
        testsupport::writeBytes(path, wavBytes(ff, data));
        ScopedEnv file("WAVE_IN_FILE", path.string());
        ScopedEnv realTime("WAVE_IN_PACE", "1");
        const auto ended = dir / ("ended" + std::to_string(bits));
        ScopedEnv eof("WAVE_IN_EOF_FILE", ended.string());
        StderrCapture err(dir / "stderr");
        Capture cap(4, 2206);
        ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError);
        cap.queueAll();
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        ASSERT_TRUE(pumpUntil([&] { return !cap.bytes.empty(); }));
        std::filesystem::resize_file(path, 44 + 3 * 11025 * ff.blockAlign);  // 3 s left of 20
        ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(ended); }, 20000));
        pumpFor(50);
        const std::string said = err.text();
        EXPECT_NE(said.find("Wave input: recording \"" + path.string() + "\" is cut short; playing the 3.0 s it holds."),
                  std::string::npos)
            << said;
        EXPECT_NEAR(double(cap.bytes.size()) / 2, 3 * 11025, 1103 + 64);
    }
}

// A program that starts its input a moment before it queues its buffers loses less than a buffer of
// the recording: not worth a line. A loss of more than a buffer is told (the loss cases above).
TEST_F(RecordingInput, LessThanABufferLostIsNotTold)
{
    ScopedEnv file("WAVE_IN_FILE", (dir / "in.wav").string());
    testsupport::writeBytes(dir / "in.wav", wavBytes(WaveFormat::pcm(11025, 16, 1), ramp16(11025)));
    ScopedEnv realTime("WAVE_IN_PACE", "1");
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    StderrCapture err(dir / "stderr");
    {
        Capture cap(4, 22050);  // a second a buffer
        ASSERT_EQ(cap.open(WaveFormat::pcm(11025, 16, 1)), kWaveNoError);
        ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // about 440 frames with no buffer
        cap.queueAll();
        ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / "ended"); }, 20000));
        pumpFor(50);
        EXPECT_GT(cap.bytes.size(), 0u);
        EXPECT_LT(sampleAt(cap.bytes, 0), 11025u) << "the recording did not reach the buffers";
        EXPECT_GT(sampleAt(cap.bytes, 0), 0u) << "no sound was lost, which the case needs";
    }
    EXPECT_EQ(err.text(), "");
}
