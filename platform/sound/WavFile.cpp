/*
 * Parses a WAV file's header into a WavInfo, using positioned reads on a plain file descriptor.
 * readWavInfo walks the RIFF chunks from offset 12, checking each size against the RIFF end, which
 * is first clamped to the file size; the fmt chunk must come before the data chunk. At the data
 * chunk it trims the size to whole frames and marks the file cut short when the chunk or the RIFF
 * size claims more than the file holds. It then scans what follows the data chunk for well-formed
 * chunks to set moreThanHeader. le32 and le16 decode little-endian fields, and fail builds the
 * error text and returns false.
 */
#include "platform/sound/WavFile.h"
#include "platform/files/FileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Assembles four bytes least significant first; p[3] is widened to unsigned before the 24-bit
// shift so a high top byte cannot overflow int. Example: bytes 0x10 0x00 0x00 0x00 give 16.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes *error only when the caller gave a place for it, prefixed with the file name, and always
// returns false so callers can return its result directly.
bool fail(std::string* error, const std::filesystem::path& file, const std::string& why)
{
    if (error)
        *error = "WAV file \"" + file.string() + "\": " + why;
    return false;
}

}  // namespace

bool readWavInfo(const std::filesystem::path& file, WavInfo* info, std::string* error)
{
    // A FIFO or a device is never waited on: only a plain file is read.
    const TOpenedFile opened = OpenFile(file.string(), O_RDONLY);
    // A missing file gets a fixed text; any other failure passes on OpenFile's own reason.
    if (!opened)
        return fail(error, file, opened.Kind == fkMissing ? std::string("cannot be opened") : opened.Why);
    // Closes the descriptor on every return below, whether it succeeds or fails.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{opened.Fd};
    struct stat st {};
    if (::fstat(opened.Fd, &st) != 0)
        return fail(error, file, "cannot be read");
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // All n bytes at `at`, or false.
    const auto readAt = [fd = opened.Fd](uint64_t at, unsigned char* into, size_t n) {
        // A short read counts as failure, so a file that shrank after fstat fails here rather than
        // yielding partial bytes.
        return ::pread(fd, into, n, off_t(at)) == ssize_t(n);
    };

    unsigned char riff[12];
    // The 12-byte header holds "RIFF", the RIFF size and "WAVE".
    if (fileSize < sizeof riff || !readAt(0, riff, sizeof riff))
        return fail(error, file, "too short for a RIFF header");
    if (std::string(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(riff + 8), 4) != "WAVE")
        return fail(error, file, "not a RIFF/WAVE file");
    // The RIFF size counts from byte 8, so the end is that size plus 8; example: a size of 36 ends
    // the RIFF at byte 44.
    uint64_t riffEnd = uint64_t(le32(riff + 4)) + 8;
    bool cutShort = false;
    if (riffEnd > fileSize) {  // a recording cut short: what it holds still counts
        riffEnd = fileSize;
        cutShort = true;
    }

    bool haveFormat = false;
    WaveFormat format;
    uint64_t pos = sizeof riff;
    // Each round reads one 8-byte chunk header (a 4-byte id, then a 4-byte size) at pos; the loop
    // ends only by returning, either at the data chunk or on an error.
    for (;;) {
        unsigned char chunk[8];
        // Running past the RIFF end means a needed chunk never came; which one is missing depends
        // on whether fmt was seen.
        if (pos + sizeof chunk > riffEnd)
            return fail(error, file, haveFormat ? "no data chunk" : "no fmt chunk");
        if (!readAt(pos, chunk, sizeof chunk))
            return fail(error, file, "cannot be read");
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = pos + sizeof chunk;
        if (id == "fmt ") {
            // Only the first 16 bytes (tag, channels, rate, byte rate, frame size, bits) are read;
            // any extra bytes of a longer fmt chunk are passed over by the pos step.
            if (size < 16)
                return fail(error, file, "fmt chunk too short");
            if (body + size > riffEnd)
                return fail(error, file, "truncated fmt chunk");
            unsigned char f[16];
            if (!readAt(body, f, sizeof f))
                return fail(error, file, "cannot be read");
            format.formatTag = le16(f);
            format.channels = le16(f + 2);
            format.samplesPerSec = le32(f + 4);
            format.avgBytesPerSec = le32(f + 8);
            format.blockAlign = le16(f + 12);
            format.bitsPerSample = le16(f + 14);
            // blockAlign is used as a divisor below, so zero is refused here.
            if (format.channels == 0 || format.blockAlign == 0 || format.samplesPerSec == 0)
                return fail(error, file, "inconsistent format (no channels, frame size or rate)");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return fail(error, file, "data chunk before the fmt chunk");
            // A chunk claiming more than the RIFF holds keeps what is there; example: a size of
            // 1000 with 600 bytes left gives have = 600.
            uint64_t have = size;
            if (body + size > riffEnd) {
                have = riffEnd - body;
                cutShort = true;
            }
            // A partial last frame also counts as cut short; example: blockAlign 4 and have 601
            // give dataSize 600.
            if (have % format.blockAlign != 0)
                cutShort = true;
            info->format = format;
            info->dataOffset = body;
            info->dataSize = static_cast<uint32_t>(have - have % format.blockAlign);
            // pcm needs both the plain PCM tag and a format that isSupportedPcm accepts.
            info->pcm = format.formatTag == kWaveFormatPcm && isSupportedPcm(format);
            info->cutShort = cutShort;
            // What follows the data chunk should be whole chunks (a list of tags, say); anything else
            // is more sound than the header gives, as from a writer that never set the size.
            info->moreThanHeader = false;
            // Starts after the data chunk and its pad byte, and stops when fewer than two bytes
            // remain, so a lone trailing byte is ignored.
            for (uint64_t next = body + have + (have & 1); next + 1 < fileSize;) {
                unsigned char after[8];
                // Fewer than 8 trailing bytes cannot hold a chunk header.
                if (next + sizeof after > fileSize || !readAt(next, after, sizeof after)) {
                    info->moreThanHeader = true;
                    break;
                }
                // Bytes that do not form a printable four-character id, or whose size runs past
                // the file, count as more sound.
                bool named = true;
                for (int i = 0; i < 4; ++i)
                    named = named && after[i] >= 0x20 && after[i] < 0x7F;
                const uint64_t afterSize = le32(after + 4);
                if (!named || next + sizeof after + afterSize > fileSize) {
                    info->moreThanHeader = true;
                    break;
                }
                // Steps over this chunk and its pad byte to test the next one.
                next += sizeof after + afterSize + (afterSize & 1);
            }
            return true;
        } else if (body + size > riffEnd) {
            return fail(error, file, "truncated \"" + id + "\" chunk");
        }
        pos = body + size + (size & 1);  // chunks are padded to an even length
    }
}

}  // namespace platform
