// The WAV-file input device: exact delivery, format and header checks, pacing, end of file.
#include "tests/platform/sound/WaveTestKit.h"

#include <gmock/gmock.h>

#include "tests/support/TestSupport.h"
#include "platform/sound/WavFile.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveScript.h"
#include "platform/sound/WaveStream.h"
#include "platform/clock/Clock.h"

#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using namespace platform;
using namespace wavetest;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

class WaveFileDevice : public ::testing::Test {
protected:
    void SetUp() override { setWaveScript(nullptr); }

    std::filesystem::path writeWav(const WaveFormat& f, const std::vector<uint8_t>& data, const char* name = "in.wav")
    {
        auto path = dir / name;
        testsupport::writeBytes(path, wavBytes(f, data));
        return path;
    }

    // Resets and closes the capture's input, so that it says its last.
    void closeInput(Capture& cap)
    {
        ASSERT_EQ(waveInReset(cap.handle), kWaveNoError);
        ASSERT_EQ(waveInClose(cap.handle), kWaveNoError);
        cap.handle = 0;
    }

    TempDir dir;
    ScopedEnv noScript{"WAVE_IN_SCRIPT", ""};
    ScopedEnv noFile{"WAVE_IN_FILE", ""};
    ScopedEnv pace{"WAVE_IN_PACE", "fast"};
    ScopedEnv noEof{"WAVE_IN_EOF_FILE", ""};
};

struct DeliveryCase {
    uint16_t bits, channels;
    uint32_t frames, bufferBytes;
};

class WaveFileDelivery : public WaveFileDevice, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(WaveFileDelivery, DeliversTheDataExactlyInOrderThenOnlyTheBufferThatHoldsItsEnd)
{
    const auto c = GetParam();
    const WaveFormat f = WaveFormat::pcm(11025, c.bits, c.channels);
    std::vector<uint8_t> data(size_t(c.frames) * f.blockAlign);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);  // no period that a buffer size could hide
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, data).string());
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());

    ASSERT_EQ(waveInDeviceCount(), 1u);
    EXPECT_EQ(waveInDeviceName(0), "WAV file in.wav");
    Capture cap(3, c.bufferBytes);
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    EXPECT_FALSE(std::filesystem::exists(dir / "ended"));
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    // The data, the last of it in a buffer filled up with silence, and then nothing more.
    const size_t want = (data.size() + c.bufferBytes - 1) / c.bufferBytes * c.bufferBytes;
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= want && std::filesystem::exists(dir / "ended"); }));
    pumpFor(100);
    EXPECT_EQ(cap.bytes.size(), want) << "nothing follows the buffer that holds the end";

    for (uint32_t len : cap.lengths)
        EXPECT_EQ(len, c.bufferBytes);
    for (size_t i = 0; i < cap.order.size(); ++i)
        EXPECT_EQ(cap.order[i], i % 3) << "buffers come back in the order they were queued";
    ASSERT_EQ(std::vector<uint8_t>(cap.bytes.begin(), cap.bytes.begin() + data.size()), data);
    const uint8_t silence = c.bits == 8 ? 0x80 : 0x00;
    for (size_t i = data.size(); i < cap.bytes.size(); ++i)
        ASSERT_EQ(cap.bytes[i], silence) << "at byte " << i;
    EXPECT_GE(cap.position(), static_cast<uint32_t>(cap.bytes.size())) << "the position counts every byte captured";
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveFileDelivery,
                         ::testing::Values(DeliveryCase{16, 1, 5000, 1000},  // data ends inside a buffer
                                           DeliveryCase{16, 2, 2048, 4096},  // exactly two buffers
                                           DeliveryCase{8, 1, 777, 128}, DeliveryCase{8, 2, 1000, 300},
                                           DeliveryCase{16, 2, 0, 4096}));  // no samples: no buffer, the end at once

// At any pace a recording gives what it holds and then nothing: the frames delivered are the file's
// within the one buffer that holds its end, however long the input stays open after it.
struct EndCase {
    const char* pace;
    uint16_t fileBits;  // 16: delivered as it is; 8: converted
};

class WaveFileEnd : public WaveFileDevice, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WaveFileEnd, NothingFollowsTheBufferThatHoldsTheLastSound)
{
    const EndCase c = GetParam();
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    const WaveFormat ff = WaveFormat::pcm(11025, c.fileBits, 1);
    constexpr size_t kFrames = 3300;  // 0.3 s
    std::vector<uint8_t> data;
    for (size_t i = 0; i < kFrames; ++i) {
        if (c.fileBits == 8)
            data.push_back(uint8_t(0x90));
        else
            put16(data, 1000);
    }
    ScopedEnv file("WAVE_IN_FILE", writeWav(ff, data).string());
    ScopedEnv pace("WAVE_IN_PACE", c.pace);
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    constexpr uint32_t kBuffer = 882;  // 441 frames
    Capture cap(4, kBuffer);
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / "ended"); }, 20000));
    pumpFor(400);  // 1.3 recordings' time at real time; at fast, thousands of buffers
    const size_t frames = cap.bytes.size() / 2;
    EXPECT_GE(frames, kFrames);
    EXPECT_LE(frames, kFrames + kBuffer / 2) << "silence after the end was delivered";
    size_t sound = 0;
    for (size_t i = 0; i < frames; ++i)
        sound += sampleAt(cap.bytes, i) != 0;
    EXPECT_EQ(sound, kFrames);
}

INSTANTIATE_TEST_SUITE_P(Paces, WaveFileEnd,
                         ::testing::Values(EndCase{"1", 16}, EndCase{"10", 16}, EndCase{"fast", 16}, EndCase{"1", 8},
                                           EndCase{"10", 8}, EndCase{"fast", 8}),
                         [](const auto& info) {
                             return std::string(info.param.pace) + (info.param.fileBits == 8 ? "Converted" : "AsItIs");
                         });

TEST_F(WaveFileDevice, AFileOfAnotherFormatIsConvertedToTheOpenedOne)
{
    // Frame i holds i: at the same rate the samples come through unchanged, mono into both channels.
    ScopedEnv file("WAVE_IN_FILE", writeWav(WaveFormat::pcm(11025, 16, 1), ramp16(100)).string());
    Capture stereo(1, 400);
    ASSERT_EQ(stereo.open(WaveFormat::pcm(11025, 16, 2)), kWaveNoError);
    stereo.queueAll();
    ASSERT_EQ(waveInStart(stereo.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return stereo.bytes.size() >= 400; }));
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(sampleAt(stereo.bytes, 2 * i), i);
        ASSERT_EQ(sampleAt(stereo.bytes, 2 * i + 1), i);
    }
    Capture eight(1, 100);
    ASSERT_EQ(eight.open(WaveFormat::pcm(11025, 8, 1)), kWaveNoError);
    eight.queueAll();
    ASSERT_EQ(waveInStart(eight.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return eight.bytes.size() >= 100; }));
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(eight.bytes[i], 0x80 + (i + 128) / 256) << i;  // the top byte, rounded
    // A format no device takes is still refused.
    WaveFormat notPcm = WaveFormat::pcm(11025, 16, 1);
    notPcm.bitsPerSample = 12;
    WaveInHandle h = 0;
    EXPECT_EQ(waveInOpen(&h, 0, notPcm, nullptr), kWaveBadFormat);
}

// Each case damages the canonical file of 100 16-bit mono frames at a byte offset.
struct Damage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;  // written over the file at offset
    size_t keep;                 // then cut the file to this many bytes (0: keep all)
    const char* expect;          // part of the error text
};

class WaveFileDamage : public WaveFileDevice, public ::testing::WithParamInterface<Damage> {};

TEST_P(WaveFileDamage, FailsTheOpenWithAClearTextAndStaysADevice)
{
    const auto& d = GetParam();
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    auto bytes = wavBytes(f, ramp16(100));
    std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<long>(d.offset));
    if (d.keep)
        bytes.resize(d.keep);
    auto path = dir / "bad.wav";
    testsupport::writeBytes(path, bytes);
    ScopedEnv file("WAVE_IN_FILE", path.string());

    EXPECT_EQ(waveInDeviceCount(), 1u);
    WaveInHandle h = 5;
    const uint32_t rc = waveInOpen(&h, 0, f, nullptr);
    EXPECT_EQ(rc, kWaveError);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(waveInErrorText(rc).find(d.expect), std::string::npos) << d.what << ": " << waveInErrorText(rc);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WaveFileDamage,
    ::testing::Values(Damage{"one byte", 0, {}, 1, "too short"}, Damage{"not RIFF", 0, {'R', 'I', 'F', 'X'}, 0, "not a RIFF"},
                      Damage{"not WAVE", 8, {'A', 'V', 'I', ' '}, 0, "not a RIFF"},
                      Damage{"huge fmt size", 16, {0xFF, 0xFF, 0xFF, 0xFF}, 0, "truncated fmt chunk"},
                      Damage{"short fmt", 16, {8, 0, 0, 0}, 0, "fmt chunk too short"},
                      Damage{"no channels", 22, {0, 0}, 0, "inconsistent"},
                      Damage{"no frame size", 32, {0, 0}, 0, "inconsistent"},
                      Damage{"no fmt chunk", 12, {'j', 'u', 'n', 'k'}, 0, "before the fmt chunk"}));

TEST_F(WaveFileDevice, AMissingFileFailsTheOpen)
{
    ScopedEnv file("WAVE_IN_FILE", (dir / "absent.wav").string());
    WaveInHandle h = 0;
    EXPECT_EQ(waveInOpen(&h, 0, WaveFormat::pcm(11025, 16, 1), nullptr), kWaveError);
    EXPECT_NE(waveInErrorText(kWaveError).find("cannot be opened"), std::string::npos);
}

TEST_F(WaveFileDevice, OnlyARecordingIsTakenForOne)
{
    // The cards of this machine, if any, and nothing beyond the list.
    for (uint32_t id = 0; id <= waveInDeviceCount(); ++id)
        EXPECT_FALSE(waveInDeviceIsRecording(id)) << id;
    {
        ScopedEnv file("WAVE_IN_FILE", writeWav(WaveFormat::pcm(11025, 16, 1), {0, 0}).string());
        EXPECT_TRUE(waveInDeviceIsRecording(0));
        EXPECT_TRUE(waveInDeviceIsRecording(kWaveMapper));
        for (uint32_t id = 1; id <= waveInDeviceCount(); ++id)
            EXPECT_FALSE(waveInDeviceIsRecording(id)) << id;
        // A test's scripted device stands in for a card, also with a file named.
        testsupport::writeFile(dir / "script.txt", "name Test rig input\n");
        ScopedEnv script("WAVE_IN_SCRIPT", (dir / "script.txt").string());
        EXPECT_FALSE(waveInDeviceIsRecording(0));
    }
}

TEST(WavFile, SkipsOtherChunksBeforeTheDataWithTheirPadding)
{
    TempDir dir;
    const WaveFormat f = WaveFormat::pcm(8000, 8, 1);
    auto bytes = wavBytes(f, {});
    bytes.resize(36);  // up to the data chunk
    putId(bytes, "LIST");
    put32(bytes, 3);  // odd size: one pad byte follows
    bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
    putId(bytes, "data");
    put32(bytes, 5);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    testsupport::writeBytes(dir / "x.wav", bytes);

    WavInfo info;
    std::string error;
    ASSERT_TRUE(readWavInfo(dir / "x.wav", &info, &error)) << error;
    EXPECT_EQ(info.format, f);
    EXPECT_EQ(info.dataOffset, 56u);
    EXPECT_EQ(info.dataSize, 5u);
}

// A header is only looked for in a plain file: a FIFO with no writer, a device without end or a
// directory is refused at once for what it is.
TEST(WavHeader, OnlyAPlainFileIsRead)
{
    TempDir dir;
    for (const auto& bad : testsupport::notPlainFiles(dir, 1)) {
        if (bad.what == "file too large")
            continue;  // a WAV file of any size is read
        WavInfo info;
        std::string error;
        EXPECT_FALSE(readWavInfo(bad.path, &info, &error)) << bad.what;
        EXPECT_EQ(error, "WAV file \"" + bad.path.string() + "\": " + bad.why) << bad.what;
    }
}

// Real-time pacing at a factor: 16-bit mono 11025 Hz at 50 times real time is 1.1 MB a second.
TEST_F(WaveFileDevice, RealTimePacingLosesWhatArrivesWithNoBufferQueued)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(200000)).string());
    ScopedEnv fifty("WAVE_IN_PACE", "50");
    Capture cap(1, 200);
    cap.requeue = false;
    ASSERT_EQ(cap.open(f), kWaveNoError);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    pumpFor(100);  // about 55000 frames go by with nowhere to go
    EXPECT_EQ(cap.position(), 0u);
    cap.queueAll();
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 1; }));
    const std::string told = ::testing::internal::GetCapturedStderr();
    const uint16_t first = sampleAt(cap.bytes, 0);
    EXPECT_GT(first, 20000u) << "the samples that found no buffer are lost";
    // ... and the user is told, once for the stretch of loss.
    EXPECT_THAT(told, ::testing::MatchesRegex("Sound input: [0-9.]+ s of the recording lost so far: the program "
                                              "held every buffer\\.\n"));
    for (size_t i = 1; i < 100; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), static_cast<uint16_t>(first + i)) << "a buffer holds consecutive samples";
}

// What the input says of lost sound, line by line: the seconds and "so far" or "in all". Every
// line of err must be one of these.
struct LossLine {
    double seconds;
    std::string when;
};
std::vector<LossLine> lossLines(const std::string& err)
{
    static const std::regex line(
        "Sound input: ([0-9]+\\.[0-9]{2}) s of the recording lost (so far|in all): the program held every buffer\\.");
    std::vector<LossLine> lines;
    std::istringstream in(err);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            ADD_FAILURE() << "not a line of the input: " << text;
            continue;
        }
        lines.push_back({std::stod(m[1].str()), m[2].str()});
    }
    return lines;
}

// The recordings of the loss cases: a WAV file in the opened format (read byte for byte) and one of
// 8-bit samples (converted).
struct LossCase {
    const char* name;
    uint16_t fileBits;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class WaveFileLoss : public WaveFileDevice, public ::testing::WithParamInterface<LossCase> {
protected:
    // frames of a 16-bit ramp counting up from 1, in the case's sample format at 11025 Hz.
    std::filesystem::path writeRecording(size_t frames)
    {
        const WaveFormat ff = WaveFormat::pcm(11025, GetParam().fileBits, 1);
        std::vector<uint8_t> data;
        for (size_t i = 0; i < frames; ++i) {
            if (ff.bitsPerSample == 8)
                data.push_back(uint8_t(0x81 + i % 100));  // never the silence byte
            else
                put16(data, static_cast<uint16_t>(i + 1));
        }
        return writeWav(ff, data);
    }
};

// A recording the program heard whole, then silence that found no buffer: nothing of the recording
// was lost, so nothing is said, neither on the way nor when the input closes.
TEST_P(WaveFileLoss, SilenceAfterTheEndIsNotLost)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeRecording(5000).string());
    ScopedEnv ten("WAVE_IN_PACE", "10");
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    Capture cap(8, 4410);  // 17640 frames: room for the whole recording and more
    cap.requeue = false;
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 3 && std::filesystem::exists(dir / "ended"); }));
    pumpFor(200);  // as long as 22000 frames after the end, with buffers still queued
    EXPECT_EQ(cap.lengths.size(), 3u) << "the 5000 frames fill three buffers, the last with silence after them";
    closeInput(cap);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "ended"));
}

// The program held its one buffer: all but its 1000 frames of the recording were lost, and the line
// at the close says exactly that much, however long the silence after the end went on.
TEST_P(WaveFileLoss, TheTotalAtTheCloseIsTheRecordingNeverDelivered)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeRecording(30000).string());
    ScopedEnv ten("WAVE_IN_PACE", "10");
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    Capture cap(1, 2000);
    cap.requeue = false;
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / "ended"); }));
    pumpFor(300);  // about 33000 frames of silence after the end
    closeInput(cap);
    const auto lines = lossLines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(cap.bytes.size(), 2000u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().when, "so far");
    EXPECT_LE(lines.front().seconds, 29000 / 11025.0 + 0.005) << "the silence is not counted";
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().when, "in all");
    EXPECT_NEAR(lines.back().seconds, 29000 / 11025.0, 0.006);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].when, "so far") << "one total, at the end";
}

INSTANTIATE_TEST_SUITE_P(Recordings, WaveFileLoss,
                         ::testing::Values(LossCase{"InTheOpenedFormat", 16}, LossCase{"Converted", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A process held up longer than a second (stopped, or starved by a busy machine) loses what fell due
// beyond its queued buffers; the line that follows tells all of it, not the first second's share.
TEST_F(WaveFileDevice, RealTimePacingTellsAllOfALongHoldAtOnce)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 65000; ++i)
        put16(data, static_cast<uint16_t>(i + 1));  // never 0, the silence after the end
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, data).string());
    ScopedEnv three("WAVE_IN_PACE", "3");  // 33075 frames a second
    ScopedEnv eof("WAVE_IN_EOF_FILE", (dir / "ended").string());
    FakeClock clock(1000);
    ScopedClock useClock(clock);
    Capture cap(4, 8820);  // 17640 frames queued: 0.53 s at three times
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    clock.advance(300);  // 9922 frames: two buffers and part of a third
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() >= 2; }));
    {
        const auto stream = sound::findStream(cap.handle, true);
        ASSERT_TRUE(stream);
        std::lock_guard hold(stream->mutex);
        clock.advance(1200);  // 39690 frames fall due
        cap.requeue = false;  // and the program is slow to come back: what it had queued is all it gets
    }
    clock.advance(1000);  // past the end of the recording
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(dir / "ended"); }, 60000));
    // The two buffers that had come back, and the four queued in the hold, filled.
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 6; }, 60000));
    closeInput(cap);
    const auto lines = lossLines(::testing::internal::GetCapturedStderr());

    size_t heard = 0;  // frames of the recording delivered
    for (size_t i = 0; i < cap.bytes.size() / 2; ++i)
        heard += sampleAt(cap.bytes, i) != 0;
    // 1.2 s at three times fell due in the hold, beyond the 17640 frames queued (and the few of the
    // round before it); a line for the first second's share would say 1.40 s.
    const double held = (1.2 * 33075 - 17640 - 200) / 11025;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().when, "so far");
    EXPECT_GE(lines.front().seconds, held) << "the first line tells all the hold lost";
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().when, "in all");
    EXPECT_NEAR(lines.back().seconds, (65000 - heard) / 11025.0, 0.006);
}

TEST_F(WaveFileDevice, RealTimePacingKeepsToTheRate)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(60000)).string());
    ScopedEnv twenty("WAVE_IN_PACE", "20");
    FakeClock clock(1000);
    ScopedClock useClock(clock);
    Capture cap(8, 4410);  // 0.2 s a buffer in real time, 10 ms at 20 times
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    // Each 10 ms of the clock fills one buffer, no more and no less.
    for (size_t step = 1; step <= 12; ++step) {  // 2.4 s of sound, 120 ms at 20x
        clock.advance(10);
        ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= step * 4410; }, 60000)) << "step " << step;
        EXPECT_EQ(cap.bytes.size(), step * 4410) << "the file must not run faster than 20 times real time";
        EXPECT_EQ(cap.position(), step * 4410);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing was lost, so nothing is said";
    for (size_t i = 0; i < cap.bytes.size() / 2; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), static_cast<uint16_t>(i)) << "nothing lost while buffers were queued";
}

// The device keeps time by the clock, not by its own thread: a feeding thread held up (here by
// holding its lock, as a busy machine would by not running it) delivers what fell due meanwhile into
// the buffers that are queued, and nothing is lost while buffers are free.
TEST_F(WaveFileDevice, RealTimePacingDeliversWhatFellDueWhileItsThreadWasHeldUp)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(60000)).string());
    ScopedEnv ten("WAVE_IN_PACE", "10");  // 110250 frames a second
    FakeClock clock(1000);
    ScopedClock useClock(clock);
    Capture cap(16, 8192);              // 65536 frames queued: 0.6 s at ten times
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    clock.advance(80);  // 8820 frames: two buffers and a little
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() >= 2; }, 60000));
    {
        const auto stream = sound::findStream(cap.handle, true);
        ASSERT_TRUE(stream);
        std::lock_guard hold(stream->mutex);
        clock.advance(200);  // 22050 frames fall due
    }
    clock.advance(400);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= 2 * 50000; }, 60000));
    for (size_t i = 0; i < 50000; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), static_cast<uint16_t>(i)) << "nothing lost while buffers were queued";
}

// A stopped capture, like a card's, hears nothing of what plays meanwhile: a hold leaves its gap.
TEST_F(WaveFileDevice, RealTimePacingGoesOnWhileTheCaptureIsStopped)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(65000)).string());
    ScopedEnv ten("WAVE_IN_PACE", "10");  // 110250 frames a second
    Capture cap(4, 400);
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= 2000; }));
    ASSERT_EQ(waveInStop(cap.handle), kWaveNoError);
    pumpFor(20);  // the part-filled buffer comes back
    const size_t before = cap.bytes.size() / 2;
    ASSERT_GT(before, 0u);
    const int last = sampleAt(cap.bytes, before - 1);
    pumpFor(150);  // about 16500 frames play meanwhile
    EXPECT_EQ(cap.bytes.size() / 2, before) << "nothing is captured while stopped";
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() / 2 >= before + 400; }));
    const int next = sampleAt(cap.bytes, before);
    EXPECT_GE(next - last, 10000) << "what played while stopped is skipped";
    for (size_t i = before + 1; i < before + 400; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), static_cast<uint16_t>(next + int(i - before))) << "consecutive after the start";
}

TEST_F(WaveFileDevice, FastPacingLosesNothingWhileNoBufferIsQueued)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(60000)).string());
    Capture cap(1, 200);
    cap.requeue = false;
    ASSERT_EQ(cap.open(f), kWaveNoError);
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    pumpFor(30);
    cap.queueAll();
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 1; }));
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(sampleAt(cap.bytes, i), i);
}

// What a program does with a buffer (a receiver retuned) must be in the sound of the next, as at
// real time: at fast, a buffer is filled only once the callback of the last has returned, however
// long the program leaves its event loop, and a program that keeps a buffer does not hold the rest up.
TEST_F(WaveFileDevice, FastPacingFillsTheNextBufferOnlyOnceTheProgramHasHadTheLast)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(300)).string());
    std::vector<std::vector<uint8_t>> storage(3, std::vector<uint8_t>(200));
    std::vector<WaveHeader> headers(3);
    // For each buffer handed over: how many of the others were already filled at that moment.
    std::vector<int> othersDone;
    std::vector<uint8_t> bytes;
    WaveInHandle handle = 0;
    ASSERT_EQ(waveInOpen(&handle, kWaveMapper, f,
                         [&](WaveInHandle, WaveHeader* h) {
                             int done = 0;
                             for (const WaveHeader& other : headers)
                                 done += &other != h && (other.flags & kWaveHdrDone) ? 1 : 0;
                             othersDone.push_back(done - int(othersDone.size()));
                             bytes.insert(bytes.end(), h->data, h->data + h->bytesRecorded);
                         }),
              kWaveNoError);
    for (size_t i = 0; i < headers.size(); ++i) {
        headers[i].data = storage[i].data();
        headers[i].bufferLength = 200;
        ASSERT_EQ(waveInPrepareHeader(handle, &headers[i]), kWaveNoError);
        ASSERT_EQ(waveInAddBuffer(handle, &headers[i]), kWaveNoError);
    }
    ASSERT_EQ(waveInStart(handle), kWaveNoError);
    // Away from the event loop a while: the device fills no more than the first buffer meanwhile.
    // The buffers are kept, not queued again: only the callback's return lets the device on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(pumpUntil([&] { return othersDone.size() == 3; }));
    EXPECT_EQ(othersDone, (std::vector<int>{0, 0, 0})) << "later buffers already filled when one was handed over";
    EXPECT_EQ(bytes, ramp16(300));
    EXPECT_EQ(waveInReset(handle), kWaveNoError);
    EXPECT_EQ(waveInClose(handle), kWaveNoError);
}

TEST_F(WaveFileDevice, NothingIsCapturedBeforeStart)
{
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    ScopedEnv file("WAVE_IN_FILE", writeWav(f, ramp16(1000)).string());
    Capture cap(2, 200);
    ASSERT_EQ(cap.open(f), kWaveNoError);
    cap.queueAll();
    pumpFor(20);
    EXPECT_TRUE(cap.lengths.empty());
    EXPECT_EQ(cap.position(), 0u);
}

}  // namespace
