#include "platform/sound/Recording.h"

#include "platform/sound/PlayedMark.h"
#include "platform/sound/WavFile.h"
#include "platform/files/FileOpen.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sound {

namespace {

constexpr size_t kChunkFrames = 4096;

// A file that says it is a WAV file, by its first bytes or its name.
bool looksLikeWav(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav")
        return true;
    std::ifstream in(file, std::ios::binary);
    char id[4] = {};
    in.read(id, 4);
    return in.gcount() == 4 && (std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "RIFX", 4) == 0);
}

// A rate a recording can have, or the line that refuses it.
bool rateInRange(const std::string& name, uint64_t rate, std::string* error)
{
    if (rate >= kLowestRate && rate <= kHighestRate)
        return true;
    *error = name + " names a sampling rate of " + std::to_string(rate) + " Hz; a recording has " +
             std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate) + " Hz.";
    return false;
}

// The bytes of one frame of a stream's coding, so that a read asks for no more than has come; 0 for
// a coding whose frames have no fixed size.
size_t bytesPerFrame(int format, int channels)
{
    size_t sample = 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        sample = 1;
        break;
    case SF_FORMAT_PCM_16:
        sample = 2;
        break;
    case SF_FORMAT_PCM_24:
        sample = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        sample = 4;
        break;
    case SF_FORMAT_DOUBLE:
        sample = 8;
        break;
    default:
        break;
    }
    return sample * size_t(std::max(channels, 0));
}

}  // namespace

bool isStreamInput(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

// What the channel a mono open takes holds, read in one pass that stops as soon as that channel has
// sound: whether it holds only silence and, while it does, whether the other does too (the same
// channel for a mono recording). Nullopt when the file cannot be read, or is a stream.
struct ChannelSilence {
    int channels = 0;
    bool chosen = true;
    bool other = true;
};

std::optional<ChannelSilence> scanChannels(const std::filesystem::path& file, ChannelChoice choice)
{
    constexpr float kSilence = 4.0f / 32768;  // below a few steps of 16 bits: an unused channel
    SF_INFO si{};
    SNDFILE* sf = isStreamInput(file) ? nullptr : sf_open(file.c_str(), SFM_READ, &si);
    if (!sf)
        return std::nullopt;
    ChannelSilence out;
    out.channels = si.channels;
    const size_t fc = size_t(std::max(si.channels, 1));
    const size_t pick = fc >= 2 && choice == ChannelChoice::Right ? 1 : 0;
    const size_t rest = fc >= 2 ? 1 - pick : pick;
    std::vector<float> block(4096 * fc);
    for (;;) {
        const sf_count_t got = sf_readf_float(sf, block.data(), 4096);
        for (sf_count_t i = 0; i < got && out.chosen; ++i) {
            out.chosen = std::fabs(block[size_t(i) * fc + pick]) <= kSilence;
            out.other = out.other && std::fabs(block[size_t(i) * fc + rest]) <= kSilence;
        }
        if (!out.chosen || got < 4096)
            break;
    }
    sf_close(sf);
    return out;
}

}  // namespace

bool silentChannel(const std::filesystem::path& file, ChannelChoice choice)
{
    const auto scan = scanChannels(file, choice);
    return scan && scan->chosen;
}

std::string silentChannelWarning(const std::filesystem::path& file, ChannelChoice choice, const std::string& what,
                                 const std::string& heardBy)
{
    const auto scan = scanChannels(file, choice);
    if (!scan || scan->channels < 2 || !scan->chosen)
        return {};
    const bool left = choice == ChannelChoice::Left;
    std::string text = what + " holds only silence on its " + (left ? "left" : "right") + " channel, the one " +
                       heardBy;
    if (!scan->other)
        text += std::string("; its sound is on the ") + (left ? "right" : "left") + " channel (--input-channel " +
                (left ? "right" : "left") + " plays that one)";
    return text + ".";
}

ChannelChoice channelChoiceFromEnv()
{
    const char* v = std::getenv("WAVE_IN_CHANNEL");
    return v && std::string(v) == "right" ? ChannelChoice::Right : ChannelChoice::Left;
}

std::unique_ptr<Recording> Recording::open(const std::filesystem::path& file, uint32_t rate, uint16_t channels,
                                           ChannelChoice choice, std::string* error, bool* cutShort)
{
    const std::string name = "Recording \"" + file.string() + "\"";
    if (cutShort)
        *cutShort = false;
    if (channels != 1 && channels != 2) {
        *error = name + ": only mono or stereo can be delivered.";
        return nullptr;
    }
    // Opened so that nothing waits: a FIFO with no writer yet, a device. What is not a recording's
    // kind of file is refused for what it is.
    TOpenedFile opened = OpenFile(file.string(), O_RDONLY, 0, fkRegular | fkFifo);
    if (!opened) {
        *error = opened.Kind == fkMissing ? name + " cannot be opened." : RefusalLine("Recording", file.string(), opened.Why);
        return nullptr;
    }
    std::unique_ptr<Recording> r(new Recording);
    r->path_ = file.string();
    r->rate_ = rate;
    r->channels_ = channels;
    r->choice_ = choice;
    if (opened.Kind == fkFifo) {
        // A stream: its header is read when its first bytes come, on the input's own thread.
        r->stream_ = true;
        r->fd_ = opened.Fd;
        return r;
    }
    struct stat st {};
    if (::fstat(opened.Fd, &st) != 0 || st.st_size <= 0) {
        ::close(opened.Fd);
        *error = name + " is empty.";
        return nullptr;
    }
    // A WAV file's own header is judged first, so a damaged one gets a precise reason.
    if (looksLikeWav(file)) {
        WavInfo info;
        if (!readWavInfo(file, &info, error) || !rateInRange(name, info.format.samplesPerSec, error)) {
            ::close(opened.Fd);
            return nullptr;
        }
        if (cutShort)
            *cutShort = info.cutShort;
    }
    SF_INFO si{};
    SNDFILE* sf = sf_open_fd(opened.Fd, SFM_READ, &si, SF_TRUE);
    if (!sf) {
        *error = name + " is not a recording that can be read (" + sf_strerror(nullptr) + ").";
        return nullptr;
    }
    r->file_ = sf;
    if (si.channels < 1 || si.samplerate < 1) {
        *error = name + " has no channels or no sampling rate.";
        return nullptr;
    }
    if (!rateInRange(name, uint64_t(si.samplerate), error))
        return nullptr;
    r->fileRate_ = uint32_t(si.samplerate);
    r->fileFrames_ = si.frames > 0 ? uint64_t(si.frames) : 0;
    r->fileChannels_ = si.channels;
    if (!r->startConversion(error))
        return nullptr;
    return r;
}

bool Recording::startConversion(std::string* error)
{
    if (fileRate_ == rate_)
        return true;
    soxr_error_t e = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_ = soxr_create(double(fileRate_), double(rate_), channels_, &e, nullptr, &quality, nullptr);
    if (!resampler_ || e) {
        *error = "Recording \"" + path_ + "\": the rate cannot be converted (" + (e ? e : "no converter") + ").";
        return false;
    }
    return true;
}

bool Recording::readable(int ms) const
{
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

bool Recording::waitForSound(int ms)
{
    if (!stream_ || drained_)
        return true;
    if (resampler_ && pendingEnd_ > pendingAt_)
        return true;
    if (!file_ && fd_ >= 0 && readable(ms))
        return true;
    return file_ && (fileEnded_ || readable(ms));
}

bool Recording::openStream()
{
    if (file_)
        return true;
    if (fd_ < 0 || !readable(0))
        return false;
    // The writer has sent something, or has gone: the header is read now (a writer that has begun
    // sends the rest of it at once).
    // Readable with nothing in it: the writer went away without sending anything.
    int avail = 0;
    const bool emptyNow = ::ioctl(fd_, FIONREAD, &avail) == 0 && avail == 0;
    SF_INFO si{};
    const int fd = fd_;
    fd_ = -1;
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, &si, SF_TRUE);
    std::string error;
    const std::string name = "Recording \"" + path_ + "\"";
    if (!sf) {
        error = emptyNow ? name + " is empty." : name + " is not a recording that can be read (" + sf_strerror(nullptr) + ").";
    } else if (si.channels < 1 || !rateInRange(name, uint64_t(std::max(si.samplerate, 0)), &error)) {
        if (error.empty())
            error = name + " has no channels or no sampling rate.";
    } else {
        file_ = sf;
        fileRate_ = uint32_t(si.samplerate);
        fileChannels_ = si.channels;
        bytesPerFileFrame_ = bytesPerFrame(si.format, si.channels);
        fd_ = fd;  // still ours to poll; libsndfile closes it
        if (startConversion(&error))
            return true;
        fd_ = -1;
    }
    if (sf && sf != file_)
        sf_close(sf);
    std::fprintf(stderr, "Wave input: %s\n", error.c_str());
    std::fflush(stderr);
    fileEnded_ = drained_ = true;
    return false;
}

Recording::~Recording()
{
    if (resampler_)
        soxr_delete(resampler_);
    if (file_)
        sf_close(file_);  // closes a stream's descriptor too
    else if (fd_ >= 0)
        ::close(fd_);
}

size_t Recording::readFile(float* dst, size_t frames)
{
    if (fileEnded_)
        return 0;
    if (stream_) {
        // No more than has come is asked for, so that the read never waits on the writer.
        if (!openStream() || !readable(0))
            return 0;
        int avail = 0;
        if (bytesPerFileFrame_ > 0 && ::ioctl(fd_, FIONREAD, &avail) == 0 && avail > 0)
            frames = std::min(frames, std::max<size_t>(1, size_t(avail) / bytesPerFileFrame_));
    }
    raw_.resize(frames * size_t(fileChannels_));
    const sf_count_t got = sf_readf_float(file_, raw_.data(), sf_count_t(frames));
    const size_t n = got > 0 ? size_t(got) : 0;
    framesRead_ += n;
    if (n < frames) {
        fileEnded_ = true;
        if (!resampler_)
            drained_ = true;
        // A file that holds less than it did at the open was cut or rewritten while it played.
        if (!stream_ && framesRead_ < fileFrames_ && fileRate_ > 0)
            warnCutShort(path_, double(framesRead_) / fileRate_);
    }
    const size_t fc = size_t(fileChannels_);
    const size_t pick = fc >= 2 && choice_ == ChannelChoice::Right ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        const float* in = &raw_[i * fc];
        if (channels_ == 1) {
            dst[i] = in[pick];
        } else {
            dst[2 * i] = in[0];
            dst[2 * i + 1] = fc >= 2 ? in[1] : in[0];
        }
    }
    return n;
}

size_t Recording::read(float* dst, size_t frames)
{
    if (stream_ && !file_ && !openStream())
        return 0;
    if (!resampler_)
        return readFile(dst, frames);
    const size_t ch = channels_;
    size_t done = 0;
    while (done < frames) {
        const size_t pendingFrames = (pendingEnd_ - pendingAt_) / ch;
        if (pendingFrames > 0) {
            const size_t take = std::min(pendingFrames, frames - done);
            std::copy_n(pending_.begin() + long(pendingAt_), take * ch, dst + done * ch);
            pendingAt_ += take * ch;
            done += take;
            continue;
        }
        if (drained_)
            break;
        // The buffer keeps its size from step to step (only what the resampler writes is used), so
        // that a step that brings little does not clear the whole buffer again.
        if (pending_.size() < kChunkFrames * 4 * ch)
            pending_.resize(kChunkFrames * 4 * ch);
        pendingAt_ = pendingEnd_ = 0;
        size_t out = 0;
        if (!fileEnded_) {
            // A file of a very low rate gives thousands of frames for each of its own: take only as many
            // of its frames as about fill the pending buffer, so that memory stays bounded whatever rate
            // the file's header names.
            const size_t take = size_t(std::clamp<uint64_t>(uint64_t(kChunkFrames) * 4 * fileRate_ / rate_, 1,
                                                            kChunkFrames));
            mapped_.resize(take * ch);
            const size_t n = readFile(mapped_.data(), take);
            if (n == 0 && !fileEnded_)
                break;  // a stream with nothing more yet
            size_t used = 0;
            while (used < n) {
                size_t idone = 0, odone = 0;
                const size_t room = pending_.size() / ch - out;
                if (room == 0)
                    pending_.resize(pending_.size() * 2);
                soxr_process(resampler_, mapped_.data() + used * ch, n - used, &idone, pending_.data() + out * ch,
                             pending_.size() / ch - out, &odone);
                used += idone;
                out += odone;
                if (idone == 0 && odone == 0)
                    break;
            }
        } else {
            // The end: what the resampler still holds comes out.
            size_t odone = 0;
            soxr_process(resampler_, nullptr, 0, nullptr, pending_.data(), pending_.size() / ch, &odone);
            out = odone;
            if (odone == 0)
                drained_ = true;
        }
        pendingEnd_ = out * ch;
    }
    return done;
}

void floatToPcm(const float* src, size_t samples, uint16_t bits, uint8_t* dst)
{
    for (size_t i = 0; i < samples; ++i) {
        const float x = std::isfinite(src[i]) ? src[i] : 0.0f;
        if (bits == 8) {
            const long v = std::clamp(std::lrint(double(x) * 128.0), -128L, 127L);
            dst[i] = uint8_t(v + 128);
        } else {
            const long v = std::clamp(std::lrint(double(x) * 32768.0), -32768L, 32767L);
            const uint16_t u = uint16_t(int16_t(v));
            dst[2 * i] = uint8_t(u & 0xFF);
            dst[2 * i + 1] = uint8_t(u >> 8);
        }
    }
}

RecordingSource::RecordingSource(std::unique_ptr<Recording> recording, const WaveFormat& format,
                                 std::filesystem::path eofFile)
    : recording_(std::move(recording)), format_(format), eofFile_(std::move(eofFile))
{
}

size_t RecordingSource::read(uint8_t* dst, size_t n)
{
    const size_t frames = n / format_.blockAlign;
    size_t got = 0;
    if (!ended_) {
        frames_.resize(frames * format_.channels);
        got = recording_->read(frames_.data(), frames);
        floatToPcm(frames_.data(), got * format_.channels, format_.bitsPerSample, dst);
        if (recording_->ended()) {
            ended_ = true;
            if (!eofFile_.empty())
                makeMarkFile(eofFile_);
        }
    }
    const size_t bytes = got * format_.blockAlign;
    sound_ += bytes;
    return bytes;
}

// The converter keeps its state from piece to piece, so what is passed over is converted too.
void RecordingSource::skip(uint64_t n)
{
    skipByReading(n, [this] { return ended_; });
}

}  // namespace platform::sound
