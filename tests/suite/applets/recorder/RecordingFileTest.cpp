// The recorder's growing WAV file: a whole WAV after every buffer, also when the program is killed.
#include "suite/applets/recorder/RecordingFile.h"
#include "tests/support/TestSupport.h"
#include "tools/siggen/Wav.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks TRecordingFile, whose WAV on disk can be read as a whole WAV after every Append, not only
// after Finish. Create writes a 44-byte header and fails with a message for a path it cannot use,
// Append adds sample bytes, and Finish closes the file. The tests read the file back through
// siggen::readWav and the header bytes after each step. One test forks a child that records until
// it is killed with SIGKILL, then checks what survived. Buffer gives each block its own byte
// pattern, so content can be matched position by position.
std::vector<uint8_t> Buffer(size_t bytes, uint8_t first)
{
    std::vector<uint8_t> b(bytes);
    // Bytes step by 7 from first and wrap modulo 256. Buffer n starts at n, so a buffer stored in
    // the wrong place fails the content check.
    for (size_t i = 0; i < bytes; ++i)
        b[i] = uint8_t(first + i * 7);
    return b;
}

// Each test gets a fresh temporary directory. The member file is initialised from dir, so dir must
// stay declared before it.
class RecordingFile : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "rec.wav";
};

TEST_F(RecordingFile, SizesOfTheHeaderAfterEachBufferAndAtTheFinish)
{
    struct Case {
        uint16_t bits;
        uint32_t rate;
        size_t buffers;
    };
    // The zero-buffer row checks a header-only file. At 8 bits each byte is one sample, and at 16
    // bits two bytes are.
    for (const Case& c : std::vector<Case>{{8, 11025, 0}, {8, 11025, 3}, {16, 44100, 2}, {16, 16000, 1}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.buffers) + " buffers");
        TRecordingFile rec;
        std::string error;
        ASSERT_TRUE(rec.Create(file.string(), TWaveFileHeader::Pcm(1, c.rate, c.bits), &error)) << error;
        std::vector<uint8_t> all;
        for (size_t n = 0; n < c.buffers; ++n) {
            const std::vector<uint8_t> b = Buffer(4096, uint8_t(n));
            ASSERT_TRUE(rec.Append(b.data(), b.size()));
            all.insert(all.end(), b.begin(), b.end());
            // A whole WAV after each buffer, before any Finish.
            const siggen::WavData now = siggen::readWav(file);
            // The sample count is turned back into bytes: after two 4096-byte buffers at 16 bits,
            // readWav gives 4096 samples, and 4096 × 16 / 8 = 8192.
            EXPECT_EQ(now.samples.size() * c.bits / 8, all.size());
        }
        ASSERT_TRUE(rec.Finish());
        EXPECT_FALSE(rec.IsOpen());
        const std::vector<unsigned char> bytes = testsupport::readBytes(file);
        // The file must be the header plus the data and nothing more: three buffers make 44 +
        // 12288 = 12332 bytes.
        ASSERT_EQ(bytes.size(), 44 + 4096 * c.buffers);
        const TWaveFileHeader h = TWaveFileHeader::FromBytes(bytes.data());
        EXPECT_EQ(h.DataSize, 4096 * c.buffers);
        // RiffSize counts everything after the first 8 bytes, which is the 36 remaining header
        // bytes plus the data.
        EXPECT_EQ(h.RiffSize, 4096 * c.buffers + 36);
        EXPECT_EQ(h.SamplesPerSec, c.rate);
        EXPECT_EQ(h.BitsPerSample, c.bits);
        // Mono, so one block is one sample: at 16 bits and 44100 Hz, BlockAlign is 2 and the byte
        // rate is 88200.
        EXPECT_EQ(h.BlockAlign, c.bits / 8);
        EXPECT_EQ(h.AvgBytesPerSec, c.rate * c.bits / 8);
        EXPECT_TRUE(std::equal(all.begin(), all.end(), bytes.begin() + 44));
    }
}

TEST_F(RecordingFile, ReplacesALongerFileAndRefusesAPlaceThatDoesNotExist)
{
    // A 100000-byte file already at the path must be truncated, so an empty recording leaves only
    // the 44 header bytes.
    testsupport::writeBytes(file, std::vector<unsigned char>(100000, 0xAA));
    TRecordingFile rec;
    ASSERT_TRUE(rec.Create(file.string(), TWaveFileHeader::Pcm(1, 11025, 8), nullptr));
    ASSERT_TRUE(rec.Finish());
    EXPECT_EQ(std::filesystem::file_size(file), 44u);

    std::string error;
    TRecordingFile missing;
    // The parent folder does not exist, so Create fails and its message names the file. After that
    // the object stays closed, and both Append and Finish report failure.
    EXPECT_FALSE(missing.Create((dir / "no such folder" / "x.wav").string(), TWaveFileHeader::Pcm(1, 11025, 8), &error));
    EXPECT_THAT(error, ::testing::HasSubstr("x.wav"));
    EXPECT_FALSE(missing.IsOpen());
    const uint8_t b[2] = {1, 2};
    EXPECT_FALSE(missing.Append(b, 2));
    EXPECT_FALSE(missing.Finish());
}

// A target that is not a plain file is refused at once, with the box's text and the reason alone;
// a FIFO with no reader is not waited on.
TEST_F(RecordingFile, ATargetThatIsNotAPlainFileIsRefusedAtOnce)
{
    // Opening a FIFO for writing without O_NONBLOCK blocks until a reader opens it, so a Create
    // that waited on it would hang this test instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.wav");
    const struct {
        std::string path;
        std::string box;
        std::string reason;
    } cases[] = {
        {(dir / "fifo.wav").string(), "It is a FIFO or pipe.", "it is a FIFO or pipe"},
        {(dir / "folder.wav").string(), "It is a directory.", "it is a directory"},
        {"/dev/null", "It is a device.", "it is a device"},
        {(dir / "no such folder" / "x.wav").string(), std::strerror(ENOENT), std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        TRecordingFile rec;
        std::string error, reason;
        // The fourth argument receives the bare reason while error gets the full box text. For the
        // missing folder both carry the strerror(ENOENT) text unchanged.
        EXPECT_FALSE(rec.Create(c.path, TWaveFileHeader::Pcm(1, 11025, 8), &error, &reason)) << c.path;
        EXPECT_FALSE(rec.IsOpen());
        EXPECT_EQ(error, "Cannot create file \"" + c.path + "\". " + c.box);
        EXPECT_EQ(reason, c.reason);
    }
    // The directory still exists after the refusal, so the failed Create removed nothing.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.wav"));
}

// A recorder killed in the middle of a recording leaves a readable WAV holding what it had written.
TEST_F(RecordingFile, KilledMidRecordingLeavesAReadableWavOfWhatWasRecorded)
{
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    // The child records while the parent counts. A pipe carries one byte per finished buffer, so
    // the parent knows how much the child had appended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipefd[0]);
        TRecordingFile rec;
        if (!rec.Create(file.string(), TWaveFileHeader::Pcm(1, 11025, 8), nullptr))
            ::_exit(2);
        // n is a uint8_t and wraps at 256, matching the uint8_t(n) the parent uses when it checks
        // the content.
        for (uint8_t n = 0;; ++n) {
            const std::vector<uint8_t> b = Buffer(4096, n);
            if (!rec.Append(b.data(), b.size()))
                ::_exit(3);
            const char done = 1;  // one byte per buffer written
            if (::write(pipefd[1], &done, 1) != 1)
                ::_exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(pipefd[1]);
    size_t reported = 0;
    char c;
    // The parent waits for 20 reported buffers, or stops early if the pipe reaches its end.
    while (reported < 20 && ::read(pipefd[0], &c, 1) == 1)
        ++reported;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child is gone and the parent closed its write end, so these reads drain any bytes sent
    // just before the kill and then return 0.
    while (::read(pipefd[0], &c, 1) == 1)
        ++reported;  // buffers finished before the kill landed
    ::close(pipefd[0]);
    // WIFSIGNALED shows the child died of the signal and did not leave through one of its own
    // _exit codes.
    ASSERT_TRUE(WIFSIGNALED(status));

    const siggen::WavData wav = siggen::readWav(file);
    // At 8 bits each sample is one byte, so dividing by 4096 counts buffers. The zero remainder
    // checked below shows the file holds only whole buffers.
    const size_t buffers = wav.samples.size() / 4096;
    // Every buffer the recorder had finished is in the file, and at most the one it was writing more.
    EXPECT_GE(buffers, reported);
    // One more is allowed because the kill can land after a buffer is appended but before its byte
    // is written to the pipe.
    EXPECT_LE(buffers, reported + 1);
    EXPECT_EQ(wav.samples.size() % 4096, 0u);
    const std::vector<unsigned char> bytes = testsupport::readBytes(file);
    for (size_t n = 0; n < buffers; ++n) {
        const std::vector<uint8_t> b = Buffer(4096, uint8_t(n));
        // Buffer n is compared at offset 44 + 4096 × n, past the header.
        ASSERT_TRUE(std::equal(b.begin(), b.end(), bytes.begin() + 44 + 4096 * n)) << "buffer " << n;
    }
}

}  // namespace
