/*
 * Tests WAV writing and reading: the 44-byte PCM header layout, rounding and clipping of samples
 * at 16 and 8 bits, a round trip, and refusal of malformed bytes and unwritable formats. It also
 * covers what a size limit on the disk leaves behind and the refusal to read anything that is not
 * a plain file. The little-endian helpers read header fields straight from the encoded byte
 * vector.
 */
#include "tools/siggen/Wav.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace siggen;

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more is
    // not shifted into the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

Audio ramp(uint32_t rate, uint16_t channels, size_t frames)
{
    Audio a;
    a.rate = rate;
    a.channels = channels;
    for (size_t i = 0; i < frames * channels; ++i)
        a.samples.push_back(-1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(frames * channels));
    return a;
}

}  // namespace

TEST(Wav, HeaderFieldsFollowTheFormat)
{
    struct Case {
        uint32_t rate;
        uint16_t channels, bits;
    };
    for (const Case c : {Case{11025, 1, 16}, Case{44100, 2, 16}, Case{8000, 1, 8}, Case{22050, 2, 8}}) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.bits));
        const size_t frames = 7;
        const auto b = encodeWav(ramp(c.rate, c.channels, frames), c.bits);
        // The block align is the number of bytes per frame. For example, 16-bit stereo gives 2 ·
        // 16 / 8 = 4.
        const uint32_t align = c.channels * c.bits / 8;
        ASSERT_EQ(b.size(), 44 + frames * align);
        EXPECT_EQ(tag(b, 0), "RIFF");
        // The RIFF size counts everything after its first 8 bytes: the other 36 header bytes plus
        // the data.
        EXPECT_EQ(le32(b, 4), 36 + frames * align);
        EXPECT_EQ(tag(b, 8), "WAVE");
        EXPECT_EQ(tag(b, 12), "fmt ");
        EXPECT_EQ(le32(b, 16), 16u);
        // Chunk size 16 and format tag 1 are the plain PCM fmt chunk of the WAV format.
        EXPECT_EQ(le16(b, 20), 1u);
        EXPECT_EQ(le16(b, 22), c.channels);
        EXPECT_EQ(le32(b, 24), c.rate);
        // The byte rate is rate · align. For example, 44100 Hz stereo 16-bit gives 176400.
        EXPECT_EQ(le32(b, 28), c.rate * align);
        EXPECT_EQ(le16(b, 32), align);
        EXPECT_EQ(le16(b, 34), c.bits);
        EXPECT_EQ(tag(b, 36), "data");
        EXPECT_EQ(le32(b, 40), frames * align);
    }
}

TEST(Wav, SamplesAreLittleEndianRoundedAndClipped)
{
    Audio a;
    a.samples = {0.0, 1.0, -1.0, 0.5, 1.7, -3.0, 1.0 / 32767.0 * 0.49};
    const auto b = encodeWav(a, 16);
    // Scaling is by 32767 with rounding. 0.5 gives 16383.5, which rounds to 16384. 1.7 clips to
    // 32767 and -3.0 to -32768, while -1.0 itself gives -32767. 0.49 of one step rounds to 0.
    const std::vector<int16_t> want = {0, 32767, -32767, 16384, 32767, -32768, 0};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(static_cast<int16_t>(le16(b, 44 + 2 * i)), want[i]) << "sample " << i;

    const auto b8 = encodeWav(a, 8);
    // At 8 bits the scale is 127 with an offset of 128. 0 gives 128, 1.0 gives 255 and -1.0 gives
    // 1. 0.5 gives 128 + 63.5, which rounds to 192. -3.0 clips to 0.
    const std::vector<uint8_t> want8 = {128, 255, 1, 192, 255, 0, 128};
    EXPECT_EQ(std::vector<uint8_t>(b8.begin() + 44, b8.end()), want8);
}

TEST(Wav, ReadsBackWhatItWrote)
{
    const Audio a = ramp(22050, 2, 50);
    const WavData w = decodeWav(encodeWav(a, 16));
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_EQ(w.channels, 2u);
    EXPECT_EQ(w.bits, 16u);
    ASSERT_EQ(w.frames(), 50u);
    for (size_t i = 0; i < a.samples.size(); ++i)
        EXPECT_EQ(w.samples[i], toPcm16(a.samples[i]));

    const WavData w8 = decodeWav(encodeWav(a, 8));
    ASSERT_EQ(w8.frames(), 50u);
    // 8-bit samples come back scaled to the 16-bit range. The first ramp value of -1.0 was stored
    // as 1, giving (1 - 128) · 256.
    EXPECT_EQ(w8.at(0, 0), -127 * 256);
    EXPECT_EQ(w8.bits, 8u);
}

TEST(Wav, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> good = encodeWav(ramp(11025, 1, 10), 16);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Each edit breaks exactly one rule in an otherwise good file. "rate 0" also zeroes the byte
    // rate so the two still agree, and "odd data size" keeps the RIFF size and the file length
    // consistent with a data size of 19 bytes, which is not a whole number of 2-byte frames.
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"short", [](auto& b) { b.resize(40); }},
        {"not RIFF", [](auto& b) { b[0] = 'X'; }},
        {"not PCM", [](auto& b) { b[20] = 3; }},
        {"24 bits", [](auto& b) { b[34] = 24; }},
        {"no channels", [](auto& b) { b[22] = 0; }},
        {"rate 0", [](auto& b) { for (size_t i = 24; i < 32; ++i) b[i] = 0; }},
        {"byte rate wrong", [](auto& b) { b[28] ^= 1; }},
        {"data beyond end", [](auto& b) { b.resize(b.size() - 2); }},
        {"RIFF size wrong", [](auto& b) { b[4] ^= 4; }},
        {"odd data size", [](auto& b) { b[40] = 19; b[4] = 36 + 19; b.pop_back(); }},
    };
    // The unedited file must decode, so each failure below comes from its edit alone.
    EXPECT_NO_THROW(decodeWav(good));
    for (const auto& [name, edit] : cases) {
        std::vector<uint8_t> b = good;
        edit(b);
        EXPECT_THROW(decodeWav(b), WavError) << name;
    }
}

TEST(Wav, BadFormatIsRefusedOnWriting)
{
    EXPECT_THROW(encodeWav(ramp(11025, 1, 4), 12), WavError);
    EXPECT_THROW(encodeWav(ramp(11025, 0, 4), 16), WavError);
    EXPECT_THROW(encodeWav(ramp(0, 1, 4), 16), WavError);
    // 2^30 Hz times 4 bytes per stereo 16-bit frame is 2^32, which does not fit the 32-bit
    // byte-rate field.
    EXPECT_THROW(encodeWav(ramp(0x40000000, 2, 4), 16), WavError);  // byte rate beyond 32 bits
}

// The disk takes only part of the file: what is left is a whole WAV of the frames written, its header
// saying so, or no file at all when not even the header fits; the error says which.
TEST(Wav, AFileTheDiskCutsShortIsLeftWholeOrRemoved)
{
    const testsupport::TempDir dir;
    const Audio a = ramp(11025, 2, 5000);  // 20000 bytes of 16-bit stereo
    // With 44 + 4000 + 3 bytes of room, the 3 bytes of a partial frame are dropped and 1000 whole
    // frames remain. With 44, only the header fits. With 30, even the header does not fit.
    struct Case {
        unsigned long long room;  // bytes the disk takes
        bool kept;
        size_t frames;
        std::string said;
    } cases[] = {
        {44 + 4 * 1000 + 3, true, 1000, "; the file holds the first 1000 of 5000 frames, and its header says so"},
        {44, true, 0, "; the file holds the first 0 of 5000 frames, and its header says so"},
        {30, false, 0, "; the file was removed"},
    };
    for (const Case& c : cases) {
        const auto file = dir / ("cut-" + std::to_string(c.room) + ".wav");
        std::string what;
        {
            // The limit lives inside this block, so it is lifted before the file is checked and
            // read back below.
            testsupport::ScopedFileSizeLimit disk(c.room);
            try {
                writeWav(file, a, 16);
            } catch (const WavError& e) {
                what = e.what();
            }
        }
        // The error gives the path, strerror(EFBIG) and a suffix saying whether frames were kept
        // or the file was removed.
        EXPECT_EQ(what, "cannot write " + file.string() + ": " + std::strerror(EFBIG) + c.said);
        ASSERT_EQ(std::filesystem::exists(file), c.kept) << c.room;
        if (!c.kept)
            continue;
        const WavData w = readWav(file);  // refuses a header that disagrees with the data
        EXPECT_EQ(w.frames(), c.frames);
        // The file must be exactly the header plus whole 4-byte frames, with no partial frame left
        // at the end.
        EXPECT_EQ(std::filesystem::file_size(file), 44 + 4 * c.frames);
        for (size_t i = 0; i < w.samples.size(); ++i)
            ASSERT_EQ(w.samples[i], toPcm16(a.samples[i])) << i;
    }
}

// Only a plain file is read: a FIFO with no writer, a device without end or a directory is refused at
// once with what it is.
TEST(Wav, ReadingWhatIsNotAPlainFileIsRefusedAtOnce)
{
    const testsupport::TempDir dir;
    // The size case is skipped because readWav does not limit file size.
    for (const auto& bad : testsupport::notPlainFiles(dir, 1)) {
        if (bad.what == "file too large")
            continue;  // a WAV file of any size is read
        std::string what;
        try {
            readWav(bad.path);
        } catch (const WavError& e) {
            what = e.what();
        }
        // The message must name the path and the reason the support helper expects for that kind
        // of file.
        EXPECT_EQ(what, "cannot open " + bad.path.string() + ": " + bad.why) << bad.what;
    }
}
