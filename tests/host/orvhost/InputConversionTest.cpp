// A listener's own recording, of whatever kind, decoded by Marlet under orvhost: each kind gives the
// same calls (the auto-tune retunes to their channels) as the 11025 Hz 16-bit stereo original.
#include "tests/host/orvhost/GrantsRecording.h"
#include "tests/support/OrvhostRun.h"
#include "tests/support/TestSupport.h"

#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>

#include <gmock/gmock.h>


namespace {

using namespace testsupport;

// The original's samples, interleaved stereo, -1..1.
std::vector<float> ReadAll(const std::filesystem::path& path, SF_INFO* info)
{
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    // One float per sample, frames times channels, filled by sf_open's info.
    std::vector<float> data(size_t(info->frames) * size_t(info->channels));
    sf_readf_float(sf, data.data(), info->frames);
    sf_close(sf);
    return data;
}

// Writes the original's control channel as a recording of another kind: its rate, its channels (a
// mono one holds the right channel, where the control channel is) and its sample format.
void WriteAs(const std::filesystem::path& path, const std::vector<float>& stereo, int rate, int channels, int format,
             double keepSeconds = 0)
{
    std::vector<float> picked;
    // Steps one stereo frame at a time; i + 1 < size stops before an odd trailing sample. Mono
    // keeps only index i + 1, the right channel.
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (channels == 1)
            picked.push_back(stereo[i + 1]);
        else
            picked.insert(picked.end(), {stereo[i], stereo[i + 1]});
    }
    const size_t inFrames = picked.size() / size_t(channels);
    // Room for the converted frames plus 64 spare: one second of 11025 frames at 8000 Hz gets 8064
    // frames per channel.
    std::vector<float> out(size_t(double(inFrames) * rate / 11025 + 64) * size_t(channels));
    size_t done = 0;
    // Converts from the original's 11025 Hz to rate. done receives the frames actually made, and
    // only those are written.
    soxr_error_t e = soxr_oneshot(11025, rate, unsigned(channels), picked.data(), inFrames, nullptr, out.data(),
                                  out.size() / size_t(channels), &done, nullptr, nullptr, nullptr);
    // A failed assert here returns from the function before any file is written.
    ASSERT_EQ(e, nullptr);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    sf_writef_float(sf, out.data(), sf_count_t(done));
    sf_close(sf);
    if (keepSeconds > 0) {  // cut the file short without mending its header
        auto bytes = readBytes(path);
        // A 44-byte header plus 2 bytes per sample. At 19 s, 11025 Hz and two channels that is 44
        // + 19·11025·2·2 = 837944 bytes, while the header still names the full length.
        bytes.resize(size_t(44 + keepSeconds * rate * channels * 2));
        writeBytes(path, bytes);
    }
}

struct Kind {
    const char* name;
    const char* file;
    int rate, channels, format;
    // 0 keeps the whole recording; above 0, the file is cut to that many seconds.
    double keepSeconds;
};

TEST(OrvhostInput, EveryKindOfRecordingGivesMarletTheSameCallsAsTheOriginal)
{
    TempDir dir;
    const auto config = dir / "config";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::TurnOnAutoTune(config));
    const auto original = dir / "original.wav";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::WriteGrants(original));
    SF_INFO info{};
    const std::vector<float> stereo = ReadAll(original, &info);
    // WriteAs resamples from 11025 Hz and reads the samples as stereo pairs, so the original must
    // be exactly this.
    ASSERT_EQ(info.samplerate, 11025);
    ASSERT_EQ(info.channels, 2);

    auto decode = [&](const std::filesystem::path& recording) {
        const auto trace = dir / "trace.jsonl";
        // Removed before each run, so every run starts without the file an earlier run left.
        std::filesystem::remove(dir / "MPT1327.MEM");
        // orvhost's standard error goes to dir/err, which the loop below reads after each run.
        const int rc = runProgram(stderrTo(dir / "err", {binPath("orvhost").string(), "--headless", "--plugin",
                                                         libPath("libmarlet.so").string(), "--input",
                                                         recording.string(), "--trace", trace.string()}),
                                  {"WAVE_IN_FILE=", "WAVE_IN_PACE=fast", "XDG_RUNTIME_DIR=" + dir.path().string(),
                                   "XDG_CONFIG_HOME=" + config.string(), "ORV_PLUGIN_PATH=" + dir.path().string(),
                                   "MSGBOX_LOG=" + (dir / "boxes").string(), "QT_QPA_PLATFORM=offscreen"},
                                  nullptr, 120);
        EXPECT_EQ(rc, 0) << readFile(dir / "err");
        // Only the plug-in's retunes are taken from the trace, in order.
        return pluginTunes(readFile(trace)).tunes;
    };
    const std::vector<int64_t> calls = decode(original);
    // The original must give the known grant tunes; every other kind is compared with these.
    ASSERT_EQ(calls, orvhosttest::kGrantTunes);

    const Kind kinds[] = {
        {"8-bit mono 8 kHz", "u8.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0},
        {"16-bit mono 44.1 kHz", "s16.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
        {"24-bit stereo 48 kHz", "s24.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0},
        {"float stereo 22.05 kHz", "f32.wav", 22050, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"FLAC mono 16 kHz", "c.flac", 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"16-bit stereo 11025 Hz cut short at 19 s", "cut.wav", 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 19.0},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto path = dir / k.file;
        WriteAs(path, stereo, k.rate, k.channels, k.format, k.keepSeconds);
        EXPECT_EQ(decode(path), calls);
        const std::string err = readFile(dir / "err");
        // The "cut short" warning appears only for the truncated file, and the other kinds must
        // not print it.
        EXPECT_EQ(err.find("cut short") != std::string::npos, k.keepSeconds > 0) << err;
    }
}

// A recording piped in, on standard input ("--input -") or through a FIFO whose writer comes a second
// later, gives the same calls as the file: played as it comes, in the opened format or converted,
// and the run ends when the writer closes it.
TEST(OrvhostInput, APipeOrAFifoGivesMarletTheSameCallsAsTheFile)
{
    TempDir dir;
    // As in the next test, the folder is the runs' XDG_RUNTIME_DIR, so it is made private.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const auto config = dir / "config";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::TurnOnAutoTune(config));
    const auto original = dir / "original.wav";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::WriteGrants(original));
    SF_INFO info{};
    const std::vector<float> stereo = ReadAll(original, &info);
    const auto converted = dir / "u8.wav";
    WriteAs(converted, stereo, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    const auto fifo = dir / "in.fifo";
    // Made once and reused by every run that reads from it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Way {
        const char* what;
        std::string shell;  // run with $0 orvhost, $1 the recording, $2 the FIFO, then orvhost's options
    };
    // $0, $1 and $2 are the first three arguments after the script. In the second way, orvhost
    // opens the FIFO for reading, which under POSIX waits until the delayed writer opens it.
    const Way ways[] = {
        {"standard input", "cat \"$1\" | exec \"$0\" --input - \"${@:3}\""},
        {"a FIFO whose writer comes later", "(sleep 1; cat \"$1\" > \"$2\") & exec \"$0\" --input \"$2\" \"${@:3}\""},
    };
    for (const Way& way : ways) {
        for (const auto& recording : {original, converted}) {
            SCOPED_TRACE(std::string(way.what) + ", " + recording.filename().string());
            const auto trace = dir / "trace.jsonl";
            std::filesystem::remove(dir / "MPT1327.MEM");
            // Standard error is redirected inside the script, so it holds what the shell and
            // orvhost print.
            const int rc = runProgram({"/bin/bash", "-c", way.shell + " 2>" + (dir / "err").string(),
                                       binPath("orvhost").string(), recording.string(), fifo.string(), "--headless",
                                       "--plugin", libPath("libmarlet.so").string(), "--trace", trace.string()},
                                      {"WAVE_IN_FILE=", "WAVE_IN_PACE=fast", "XDG_RUNTIME_DIR=" + dir.path().string(),
                                       "XDG_CONFIG_HOME=" + config.string(), "ORV_PLUGIN_PATH=" + dir.path().string(),
                                       "MSGBOX_LOG=" + (dir / "boxes").string(), "QT_QPA_PLATFORM=offscreen"},
                                      nullptr, 120);
            const std::string err = readFile(dir / "err");
            EXPECT_EQ(rc, 0) << err;
            EXPECT_EQ(pluginTunes(readFile(trace)).tunes, orvhosttest::kGrantTunes) << err;
            // A clean run prints no line of orvhost's own and no wave-input message.
            EXPECT_EQ(err.find("orvhost:"), std::string::npos) << err;
            EXPECT_EQ(err.find("Wave input:"), std::string::npos) << err;
        }
    }
}

// What is no recording's kind of file, or a header whose rate no recording has, is refused before
// the run, with one line and status 2.
TEST(OrvhostInput, ADirectoryADeviceOrARateNoRecordingHasIsRefusedInOneLine)
{
    TempDir dir;
    // The folder is the runs' XDG_RUNTIME_DIR, which must be private for Qt to say nothing of it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // Writes a 44-byte WAV header (PCM, mono, 16-bit, the given rate, byte rate rate·2) and 2000
    // filler bytes. put writes each field low byte first.
    auto header = [&](const char* name, uint32_t rate) {
        std::string b = "RIFF";
        auto put = [&b](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                b += char(v >> (8 * i));
        };
        put(36 + 2000, 4);
        b += "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
        b += "data";
        put(2000, 4);
        b += std::string(2000, '\x11');
        writeFile(dir / name, b);
        return (dir / name).string();
    };
    struct Refused {
        std::string path;
        std::string why;
    };
    // One rate above and one below the range that the expected message names.
    const std::string fast = header("fast.wav", 2000000000), slow = header("slow.wav", 1);
    const Refused cases[] = {
        {dir.path().string(), "is a directory."},
        {"/dev/zero", "is a device."},
        {"/dev/urandom", "is a device."},
        {fast, "names a sampling rate of 2000000000 Hz; a recording has 1000 to 768000 Hz."},
        {slow, "names a sampling rate of 1 Hz; a recording has 1000 to 768000 Hz."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.path);
        const int rc = runProgram(stderrTo(dir / "err", {binPath("orvhost").string(), "--headless", "--plugin",
                                                         libPath("libmarlet.so").string(), "--input", c.path}),
                                  {"WAVE_IN_FILE=", "XDG_RUNTIME_DIR=" + dir.path().string(),
                                   "QT_QPA_PLATFORM=offscreen"},
                                  nullptr, 60);
        // Refused before the run: status 2, and exactly one line on standard error.
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(readFile(dir / "err"), "orvhost: no sound input: Recording \"" + c.path + "\" " + c.why + "\n");
    }
}

}  // namespace
