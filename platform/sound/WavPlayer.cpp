/*
 * Plays a WAV file on the wave output through a ring of four buffers of about 100 ms each. open
 * reads only the header; play opens the output, reads data from the file into each buffer and
 * queues it. Each buffer the output returns goes to bufferDone, which refills and requeues it
 * until the data runs out, then closes the output and calls onComplete. The position is stoppedAt_
 * while no output is open, and startSample_ plus the output's byte count while one is.
 */
#include "platform/sound/WavPlayer.h"

#include <QTimer>
#include <algorithm>

namespace platform {

namespace {

constexpr int kBuffers = 4;
constexpr uint32_t kBufferMs = 100;

}  // namespace

WavPlayer::WavPlayer() = default;

WavPlayer::~WavPlayer() { close(); }

bool WavPlayer::open(const std::filesystem::path& file, std::string* error)
{
    // Any earlier file is stopped and forgotten first, so a failed open leaves the player closed.
    close();
    WavInfo info;
    std::string why;
    // Files that parse but are not supported PCM are refused too; readWavInfo's own reason is used
    // when it gave one.
    if (!readWavInfo(file, &info, &why) || !info.pcm) {
        if (error)
            *error = why.empty() ? "\"" + file.string() + "\" is not 8 or 16-bit PCM." : why;
        return false;
    }
    info_ = info;
    file_ = file;
    open_ = true;
    stoppedAt_ = 0;
    return true;
}

void WavPlayer::close()
{
    stop();
    open_ = false;
    file_.clear();
    info_ = WavInfo();
    stoppedAt_ = 0;
}

uint32_t WavPlayer::lengthSamples() const
{
    return info_.format.blockAlign ? info_.dataSize / info_.format.blockAlign : 0;
}

uint32_t WavPlayer::position() const
{
    if (out_ == 0)
        return stoppedAt_;
    uint32_t bytes = 0;
    // The output counts bytes since this playing began, so startSample_ is added, and the sum is
    // capped at the length. Example: start 1000, with 4000 bytes at blockAlign 4, gives 2000.
    waveOutGetPosition(out_, &bytes);
    return std::min<uint64_t>(uint64_t(startSample_) + bytes / info_.format.blockAlign, lengthSamples());
}

bool WavPlayer::seek(uint32_t samples)
{
    if (!open_ || samples > lengthSamples())
        return false;
    // Stopping first makes the next play start from the new position.
    stop();
    stoppedAt_ = samples;
    return true;
}

bool WavPlayer::play(std::string* error)
{
    if (!open_)
        return false;
    // When already open, a paused output resumes and a playing one is left alone.
    if (out_ != 0) {
        if (paused_)
            return resume();
        return true;
    }
    // A position at the end restarts from 0, so a finished file plays again from the start.
    if (stoppedAt_ >= lengthSamples())
        stoppedAt_ = 0;
    startSample_ = stoppedAt_;
    nextByte_ = uint64_t(startSample_) * info_.format.blockAlign;
    // A fresh context for each playing: closeOutput destroys it, and Qt then drops the zero-delay
    // timer below if it has not yet run.
    context_ = std::make_unique<QObject>();
    const uint32_t rc = waveOutOpen(
        &out_, kWaveMapper, info_.format, [this](WaveOutHandle, WaveHeader* h) { bufferDone(h); }, context_.get());
    if (rc != kWaveNoError) {
        out_ = 0;
        context_.reset();
        if (error)
            *error = waveOutErrorText(rc);
        return false;
    }
    paused_ = false;
    in_.open(file_, std::ios::binary);
    // About 100 ms of data, rounded down to whole frames but at least one frame. Example: 44100 Hz
    // 16-bit stereo gives 176400 * 100 / 1000 = 17640 bytes, already a multiple of 4.
    const uint32_t bytes =
        std::max<uint32_t>(info_.format.blockAlign, info_.format.avgBytesPerSec * kBufferMs / 1000 /
                                                        info_.format.blockAlign * info_.format.blockAlign);
    buffers_.assign(kBuffers, std::vector<uint8_t>(bytes));
    headers_.assign(kBuffers, WaveHeader());
    queued_ = 0;
    // Every header is prepared even when fill finds no data for it, since closeOutput unprepares
    // all of them.
    for (int i = 0; i < kBuffers; ++i) {
        headers_[i].data = buffers_[i].data();
        headers_[i].bufferLength = bytes;
        waveOutPrepareHeader(out_, &headers_[i]);
        fill(&headers_[i]);
    }
    if (queued_ == 0) {
        // Nothing left to play: done at once, as a player reports it, from the event loop.
        QTimer::singleShot(0, context_.get(), [this] { bufferDone(nullptr); });
    }
    return true;
}

// Reads the next stretch of data into a buffer and writes it; a buffer past the end stays idle.
void WavPlayer::fill(WaveHeader* header)
{
    const uint64_t left = info_.dataSize - std::min<uint64_t>(nextByte_, info_.dataSize);
    if (left == 0)
        return;
    const uint32_t n = uint32_t(std::min<uint64_t>(left, buffers_[0].size()));
    // clear() resets the eof and fail state left by the previous read, so the seek and the read
    // work again.
    in_.clear();
    in_.seekg(std::streamoff(info_.dataOffset + nextByte_));
    in_.read(reinterpret_cast<char*>(header->data), n);
    // A short read is cut down to whole frames, and the header's length is set to what was
    // actually read.
    const uint32_t got = uint32_t(in_.gcount()) / info_.format.blockAlign * info_.format.blockAlign;
    if (got == 0) {
        nextByte_ = info_.dataSize;  // the file was cut short since it was opened
        return;
    }
    nextByte_ += got;
    header->bufferLength = got;
    // queued_ counts only the buffers the output accepted, so a failed write is never waited for.
    if (waveOutWrite(out_, header) == kWaveNoError)
        ++queued_;
}

void WavPlayer::bufferDone(WaveHeader* header)
{
    // Buffers returned after closeOutput has set out_ to 0 are ignored.
    if (out_ == 0)
        return;
    // A null header is the timer's end signal from play when nothing could be queued.
    if (header) {
        --queued_;
        fill(header);
    }
    if (queued_ > 0)
        return;
    closeOutput();
    // The position becomes the end of the file, so the next play starts over.
    stoppedAt_ = lengthSamples();
    if (onComplete)
        onComplete();
}

void WavPlayer::pause()
{
    if (out_ != 0 && !paused_) {
        waveOutPause(out_);
        paused_ = true;
    }
}

bool WavPlayer::resume()
{
    if (out_ == 0)
        return play();
    if (paused_) {
        waveOutRestart(out_);
        paused_ = false;
    }
    return true;
}

void WavPlayer::stop()
{
    if (out_ == 0)
        return;
    // The position is read before closing, while the output can still report it.
    stoppedAt_ = position();
    closeOutput();
}

void WavPlayer::closeOutput()
{
    const WaveOutHandle h = out_;
    out_ = 0;  // buffers returning during the reset are not written again
    waveOutReset(h);
    for (WaveHeader& header : headers_)
        waveOutUnprepareHeader(h, &header);
    waveOutClose(h);
    context_.reset();
    headers_.clear();
    buffers_.clear();
    in_.close();
    queued_ = 0;
    paused_ = false;
}

}  // namespace platform
