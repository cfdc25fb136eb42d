/*
 * Writes and reads 8- or 16-bit PCM WAV data in the plain 44-byte layout: a RIFF header, a 16-byte
 * fmt chunk and a data chunk, all little-endian. encodeWav checks the Audio, writes the header and
 * converts each sample with toPcm16 or toPcm8. writeWav puts the bytes in a file, and when the
 * write stops short it leaves a shorter valid WAV or removes the file. decodeWav accepts only this
 * same layout and returns raw 16-bit values, and readWav reads a file and passes its bytes to
 * decodeWav.
 */
#include "tools/siggen/Wav.h"
#include "platform/files/FileOpen.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace siggen {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    // Little-endian, low byte first, as RIFF stores all its numbers.
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

uint16_t get16(const std::vector<uint8_t>& in, size_t at)
{
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

uint32_t get32(const std::vector<uint8_t>& in, size_t at)
{
    return static_cast<uint32_t>(in[at]) | (static_cast<uint32_t>(in[at + 1]) << 8) |
           (static_cast<uint32_t>(in[at + 2]) << 16) | (static_cast<uint32_t>(in[at + 3]) << 24);
}

bool tagIs(const std::vector<uint8_t>& in, size_t at, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        if (in[at + i] != static_cast<uint8_t>(tag[i]))
            return false;
    return true;
}

constexpr size_t kHeaderSize = 44;

}  // namespace

int16_t toPcm16(double x)
{
    if (std::isnan(x))
        return 0;
    // Full scale maps to ±32767. nearbyint rounds in the current mode, half to even by default, so
    // 0.5 gives 16383.5 and then 16384. Values beyond the 16-bit range are clipped.
    const double v = std::nearbyint(x * 32767.0);
    if (v < -32768.0)
        return -32768;
    if (v > 32767.0)
        return 32767;
    return static_cast<int16_t>(v);
}

uint8_t toPcm8(double x)
{
    if (std::isnan(x))
        return 128;
    const double v = std::nearbyint(x * 127.0);
    if (v < -128.0)
        return 0;
    if (v > 127.0)
        return 255;
    // 8-bit samples are unsigned, with 128 as zero: 1.0 gives 255, -1.0 gives 1 and NaN gives 128.
    return static_cast<uint8_t>(static_cast<int>(v) + 128);
}

std::vector<uint8_t> encodeWav(const Audio& audio, uint16_t bits)
{
    if (bits != 8 && bits != 16)
        throw WavError("sample size must be 8 or 16 bits, not " + std::to_string(bits));
    if (audio.channels == 0)
        throw WavError("a WAV file needs at least one channel");
    if (audio.rate == 0)
        throw WavError("the sampling rate must be above 0");
    const uint16_t bytesPerSample = bits / 8;
    // The product is computed in 64 bits, so the byte rate written later as 32 bits cannot wrap.
    if (static_cast<uint64_t>(audio.rate) * audio.channels * bytesPerSample > 0xFFFFFFFFull)
        throw WavError("the byte rate does not fit the header");
    const uint64_t dataSize = static_cast<uint64_t>(audio.frames()) * audio.channels * bytesPerSample;
    // The RIFF size field holds 36 + dataSize, so dataSize may be at most 2^32 - 37 bytes.
    if (dataSize > 0xFFFFFFFFull - 36)
        throw WavError("too many samples for one WAV file");

    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + dataSize);
    putTag(out, "RIFF");
    put32(out, static_cast<uint32_t>(36 + dataSize));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, audio.channels);
    put32(out, audio.rate);
    put32(out, audio.rate * audio.channels * bytesPerSample);
    put16(out, static_cast<uint16_t>(audio.channels * bytesPerSample));
    put16(out, bits);
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(dataSize));
    const size_t count = audio.frames() * audio.channels;  // a trailing partial frame is dropped
    for (size_t i = 0; i < count; ++i) {
        if (bits == 16)
            put16(out, static_cast<uint16_t>(toPcm16(audio.samples[i])));
        else
            out.push_back(toPcm8(audio.samples[i]));
    }
    return out;
}

void writeWav(const std::filesystem::path& file, const Audio& audio, uint16_t bits)
{
    std::vector<uint8_t> bytes = encodeWav(audio, bits);
    // Made without waiting: a FIFO, a device or a folder is no WAV file.
    const platform::TOpenedFile target = platform::OpenFile(file.string(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fd = target.Fd;
    if (fd < 0)
        throw WavError("cannot create " + file.string() + ": " + target.Why);
    if (platform::WriteAll(fd, bytes.data(), bytes.size())) {
        if (::close(fd) != 0)
            throw WavError("cannot write " + file.string() + ": " + std::strerror(errno));
        return;
    }
    // The disk took only part of it. A plain file is left a whole WAV of the frames that were written,
    // its header saying so; one that does not hold even its header is removed. Either way the run fails.
    const int error = errno;  // WriteAll sets it
    std::string said = "cannot write " + file.string() + ": " + std::strerror(error) + "; ";
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Made empty by the open: what it holds now is what was written.
    const uint64_t done = plain ? uint64_t(st.st_size) : 0;
    const uint32_t blockAlign = uint32_t(audio.channels) * (bits / 8u);
    bool kept = false;
    uint64_t frames = 0;
    if (plain && done >= kHeaderSize) {
        // Only whole frames after the header are kept. For example, stereo 16-bit has blockAlign
        // 4, so 1050 bytes on disk keep (1050 - 44)/4 = 251 frames and are cut to 1048 bytes.
        frames = (done - kHeaderSize) / blockAlign;
        const uint64_t data = frames * blockAlign;
        for (int i = 0; i < 4; ++i) {
            // The header still in memory gets the smaller RIFF size (offset 4) and data size
            // (offset 40) before it is rewritten at offset 0.
            bytes[4 + i] = uint8_t(((36 + data) >> (8 * i)) & 0xFF);
            bytes[40 + i] = uint8_t((data >> (8 * i)) & 0xFF);
        }
        kept = ::ftruncate(fd, off_t(kHeaderSize + data)) == 0 && platform::WriteAllAt(fd, bytes.data(), kHeaderSize, 0);
    }
    ::close(fd);
    const uint64_t all = audio.frames();
    if (kept) {
        said += "the file holds the first " + std::to_string(frames) + " of " + std::to_string(all) +
                " frames, and its header says so";
    } else if (plain && ::unlink(file.c_str()) == 0) {
        said += "the file was removed";
    } else {
        said += "what was written of it is not a whole WAV file";
    }
    // This path always throws, even when the shortened file was kept.
    throw WavError(said);
}

WavData decodeWav(const std::vector<uint8_t>& in)
{
    if (in.size() < kHeaderSize)
        throw WavError("file is shorter than a WAV header");
    if (!tagIs(in, 0, "RIFF") || !tagIs(in, 8, "WAVE"))
        throw WavError("not a RIFF/WAVE file");
    // Only the fixed layout is accepted: fmt at offset 12 with size 16, and data right after it at
    // 36. A file with any other chunk in between is refused.
    if (!tagIs(in, 12, "fmt ") || get32(in, 16) != 16)
        throw WavError("no 16-byte format chunk after the RIFF header");
    if (get16(in, 20) != 1)
        throw WavError("not PCM");
    if (!tagIs(in, 36, "data"))
        throw WavError("no data chunk after the format chunk");

    WavData wav;
    wav.channels = get16(in, 22);
    wav.rate = get32(in, 24);
    wav.bits = get16(in, 34);
    if (wav.channels == 0)
        throw WavError("channel count is 0");
    if (wav.rate == 0)
        throw WavError("sampling rate is 0");
    if (wav.bits != 8 && wav.bits != 16)
        throw WavError("sample size is " + std::to_string(wav.bits) + " bits; only 8 and 16 are read");
    const uint32_t bytesPerSample = wav.bits / 8u;
    const uint32_t blockAlign = wav.channels * bytesPerSample;
    // The header's byte rate is compared in 64 bits, so a product beyond 32 bits cannot match by
    // wrapping.
    if (get16(in, 32) != blockAlign || get32(in, 28) != static_cast<uint64_t>(wav.rate) * blockAlign)
        throw WavError("block align or byte rate disagrees with the format");
    const uint32_t dataSize = get32(in, 40);
    // The data may end before the file does, and bytes after it are ignored. The RIFF size must
    // still be exactly 36 plus the data size.
    if (dataSize > in.size() - kHeaderSize)
        throw WavError("data chunk is longer than the file");
    if (get32(in, 4) != 36 + static_cast<uint64_t>(dataSize))
        throw WavError("RIFF size disagrees with the data size");
    if (dataSize % blockAlign != 0)
        throw WavError("data size is not a whole number of frames");

    const size_t count = dataSize / bytesPerSample;
    wav.samples.reserve(count);
    // 8-bit values are centred and scaled to 16 bits: 255 gives 32512, 128 gives 0 and 0 gives
    // -32768.
    for (size_t i = 0; i < count; ++i) {
        if (wav.bits == 16)
            wav.samples.push_back(static_cast<int16_t>(get16(in, kHeaderSize + 2 * i)));
        else
            wav.samples.push_back(static_cast<int16_t>((in[kHeaderSize + i] - 128) * 256));
    }
    return wav;
}

WavData readWav(const std::filesystem::path& file)
{
    // A FIFO or a device is never waited on: only a plain file is read.
    std::string text, why;
    // The size cap is the largest size_t, so no file is refused for its length.
    if (!platform::ReadSmallFile(file.string(), std::numeric_limits<size_t>::max(), text, why))
        throw WavError("cannot open " + file.string() + ": " + why);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    try {
        return decodeWav(bytes);
    } catch (const WavError& e) {
        // Decoding errors get the file name in front; other exceptions pass through unchanged.
        throw WavError(file.string() + ": " + e.what());
    }
}

}  // namespace siggen
