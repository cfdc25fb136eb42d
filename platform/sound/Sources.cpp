#include "platform/sound/Sources.h"

#include "platform/sound/PlayedMark.h"
#include "platform/clock/Clock.h"
#include "platform/text/NumberText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace platform::sound {

FileSource::FileSource(const std::filesystem::path& file, uint64_t offset, uint32_t size, const WaveFormat& format,
                       std::filesystem::path eofFile)
    : file_(file), bytesPerSecond_(format.avgBytesPerSec), in_(file, std::ios::binary), remaining_(size),
      eofFile_(std::move(eofFile))
{
    in_.seekg(static_cast<std::streamoff>(offset));
    ok_ = bool(in_);
}

size_t FileSource::read(uint8_t* dst, size_t n)
{
    size_t got = 0;
    if (remaining_ == 0)  // a file with no samples at all ends at its first read
        reachedEnd();
    if (remaining_ > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n, remaining_));
        in_.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(want));
        got = static_cast<size_t>(in_.gcount());
        remaining_ -= got;
        sound_ += got;
        if (got < want)  // the file shrank under us: its end is here
            cutShort();
        if (remaining_ == 0)
            reachedEnd();
    }
    return got;
}

void FileSource::skip(uint64_t n)
{
    if (remaining_ == 0) {
        reachedEnd();
        return;
    }
    const uint64_t over = std::min(n, remaining_);
    const std::streamoff at = in_.tellg();
    in_.seekg(static_cast<std::streamoff>(over), std::ios::cur);
    // A seek goes past the end of a file without complaint: the file's size says whether it is there.
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file_, ec);
    if (!in_ || at < 0 || ec || uint64_t(at) + over > size) {
        sound_ += !ec && at >= 0 && size > uint64_t(at) ? size - uint64_t(at) : 0;
        cutShort();
    } else {
        remaining_ -= over;
        sound_ += over;
    }
    if (remaining_ == 0)
        reachedEnd();
}

void FileSource::cutShort()
{
    remaining_ = 0;
    warnCutShort(file_, bytesPerSecond_ ? double(sound_) / bytesPerSecond_ : 0.0);
}

void FileSource::reachedEnd()
{
    if (ended_)
        return;
    ended_ = true;
    if (!eofFile_.empty())
        makeMarkFile(eofFile_);
}

HookSource::HookSource(const KorvantaInputHook& hook, const WaveFormat& format, std::filesystem::path eofFile)
    : hook_(hook), format_(format), eofFile_(std::move(eofFile))
{
    if (hook_.open)
        held_ = hook_.open(hook_.context) != 0;
}

HookSource::~HookSource()
{
    if (held_ && hook_.open && hook_.close)
        hook_.close(hook_.context);
}

size_t HookSource::read(uint8_t* dst, size_t n)
{
    const size_t frames = n / format_.blockAlign;
    frames_.resize(frames * format_.channels);
    hook_.read(hook_.context, format_.samplesPerSec, format_.channels, frames_.data(), frames);
    // The format is chosen once a buffer: bytes written through dst could alias it.
    const int16_t* in = frames_.data();
    const size_t count = frames_.size();
    if (format_.bitsPerSample == 8) {
        for (size_t i = 0; i < count; ++i) {
            const int v = (int(in[i]) + 32768 + 128) >> 8;  // the top byte, rounded
            dst[i] = uint8_t(std::min(v, 255));
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint16_t u = uint16_t(in[i]);
            dst[2 * i] = uint8_t(u & 0xFF);
            dst[2 * i + 1] = uint8_t(u >> 8);
        }
    }
    const size_t bytes = frames * format_.blockAlign;
    std::memset(dst + bytes, silenceByte(format_), n - bytes);
    if (!ended_)
        sound_ += bytes;
    if (!ended_ && hook_.ended && hook_.ended(hook_.context)) {
        ended_ = true;
        if (!eofFile_.empty())
            makeMarkFile(eofFile_);
    }
    return n;
}

// The input goes on by what is asked of it, so it is read; after its end nothing is left to pass.
void HookSource::skip(uint64_t n)
{
    skipByReading(n, [this] { return ended_; });
}

const KorvantaInputHook* programInputHook()
{
    // Looked up each time, so a program may take its input away and give it back.
    auto fn = reinterpret_cast<KorvantaInputHookFn>(::dlsym(RTLD_DEFAULT, KORVANTA_INPUT_HOOK_NAME));
    return fn ? fn() : nullptr;
}

KorvantaInputHeardFn programInputHeard()
{
    return reinterpret_cast<KorvantaInputHeardFn>(::dlsym(RTLD_DEFAULT, KORVANTA_INPUT_HEARD_NAME));
}

MemorySource::MemorySource(std::vector<uint8_t> bytes, bool silenceAtEnd, uint8_t silence)
    : bytes_(std::move(bytes)), silenceAtEnd_(silenceAtEnd), silence_(silence)
{
}

size_t MemorySource::read(uint8_t* dst, size_t n)
{
    const size_t got = std::min(n, bytes_.size() - pos_);
    if (got > 0)
        std::memcpy(dst, bytes_.data() + pos_, got);
    pos_ += got;
    sound_ += got;
    if (!silenceAtEnd_)
        return got;
    std::memset(dst + got, silence_, n - got);
    return n;
}

void MemorySource::skip(uint64_t n)
{
    const size_t over = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - pos_));
    pos_ += over;
    sound_ += over;
}

void warnCutShort(const std::filesystem::path& file, double seconds)
{
    std::fprintf(stderr, "Wave input: recording \"%s\" is cut short; playing the %s s it holds.\n", file.c_str(),
                 platform::FixedText(seconds, 1).c_str());
    std::fflush(stderr);
}

Pacing pacingFrom(const std::string& text)
{
    Pacing p;
    if (text == "fast") {
        p.fast = true;
        return p;
    }
    if (const auto f = platform::ParseNumber(text); f && *f > 0 && *f < 1e6)
        p.factor = *f;
    return p;
}

Pacing pacingFromEnv()
{
    const char* v = std::getenv("WAVE_IN_PACE");
    return pacingFrom(v ? v : "");
}

PacedInput::PacedInput(std::unique_ptr<SampleSource> source, Pacing pacing)
    : source_(std::move(source)), pacing_(pacing)
{
}

void PacedInput::run(WaveStream& stream)
{
    if (pacing_.fast)
        runFast(stream);
    else
        runTimed(stream);
}

void PacedInput::runFast(WaveStream& s)
{
    PlayedMark mark;
    uint64_t played = 0;
    bool ended = false;
    std::unique_lock lock(s.mutex);
    for (;;) {
        // One buffer at a time: the next is filled once the program has had the last one, as a card's
        // would be by the time a program that keeps up comes back for it. So what the program did with
        // a buffer (a receiver retuned) is in the sound of the next, as it is at real time.
        s.wake.wait(lock, [&] {
            return s.quitting() ||
                   (s.started() && !s.queueEmpty() && !ended && !(pacing_.oneAtATime && s.handingLocked()));
        });
        if (s.quitting())
            return;
        if (source_->stream()) {
            // A stream is waited for without the lock, a little at a time, so that the program's
            // calls and a close go on while its writer is slow or not there yet.
            lock.unlock();
            const bool ready = source_->waitForSound(50);
            lock.lock();
            if (!ready || s.quitting() || !s.started() || s.queueEmpty())
                continue;
        }
        // Read straight into the front buffer under the lock, so a stop or reset can never
        // come between reading samples and placing them: nothing is lost.
        WaveHeader* h = s.front();
        // Whole frames only; a buffer's last bytes too few for a frame are silence.
        const size_t room = (h->bufferLength - s.frontOffset()) / s.format.blockAlign * s.format.blockAlign;
        if (room == 0) {
            s.padFrontLocked(silenceByte(s.format));
            continue;
        }
        const size_t got = source_->read(h->data + s.frontOffset(), room);
        if (got > 0)
            s.advanceLocked(got);
        played += got;
        if (source_->ended()) {
            // The buffer that holds the last sound goes back with silence after it; nothing follows.
            s.padFrontLocked(silenceByte(s.format));
            ended = true;
        } else if (got < room && !source_->stream()) {
            ended = true;
        }
        mark.played(played, s.format.avgBytesPerSec, ended);
    }
}

namespace {

// Sound of the recording the program had no buffer for is gone, as on a card; the user is told,
// with the total lost, at the first loss and then at most every 5 s while more is lost, so that a
// recording decoded with holes does not pass for whole; and once more, with the total, when the
// input closes. Only the recording's own sound counts: the silence after its end is nobody's loss.
class LostSound {
public:
    explicit LostSound(uint32_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    void add(uint64_t bytes) { total_ += bytes; }
    // The program queued a buffer of this many bytes: less than a buffer lost is not told (a
    // program that starts its input a moment before queueing its buffers loses no sound it wanted).
    void buffer(uint64_t bytes) { buffer_ = std::max(buffer_, bytes); }

    // Says what was lost since the last line, unless that line is less than 5 s old.
    void tell()
    {
        if (total_ == told_ || buffer_ == 0 || total_ < buffer_)
            return;
        const int64_t now = platform::clock().nowMs();
        if (told_ > 0 && now - lastMs_ < 5000)
            return;
        told_ = total_;
        lastMs_ = now;
        say("so far");
    }

    // The input has closed: the total, when anything was lost.
    void finish()
    {
        if (total_ > 0 && total_ >= buffer_)
            say("in all");
    }

private:
    void say(const char* when) const
    {
        const double seconds = bytesPerSecond_ ? double(total_) / bytesPerSecond_ : 0.0;
        std::fprintf(stderr, "Sound input: %s s of the recording lost %s: the program held every buffer.\n",
                     platform::FixedText(seconds, 2).c_str(), when);
        std::fflush(stderr);
    }

    uint32_t bytesPerSecond_;
    uint64_t total_ = 0;
    uint64_t told_ = 0;
    uint64_t buffer_ = 0;  // the largest buffer the program queued
    int64_t lastMs_ = 0;
};

}  // namespace

void PacedInput::runTimed(WaveStream& s)
{
    // Time is platform::clock()'s, looked at every 2 ms.
    const double bytesPerSecond = double(s.format.avgBytesPerSec) * pacing_.factor;
    const uint32_t align = s.format.blockAlign;
    // The most one piece of a round reads or passes over: the input holds no more than this and
    // the program's own buffers, at any pace. Both are multiples of every block alignment.
    constexpr uint64_t kDeliverPiece = 1 << 16;
    constexpr uint64_t kPassPiece = 1 << 20;
    // The recording plays on from the first start, like a card's clock: while the capture is
    // stopped (held, paused) what it plays meanwhile goes by unheard, so a hold leaves its gap.
    PlayedMark mark;
    LostSound lost(s.format.avgBytesPerSec);
    bool running = false;
    int64_t baseMs = 0;
    uint64_t produced = 0;  // bytes since the first start
    std::vector<uint8_t> chunk;
    bool ended = false;
    // Faster than real time, each moment the program spends on a buffer is that many times more of
    // the band's sound: a retune it makes reaches the band only after more buffers were filled from
    // the old channel than at real time, and the program hears the old channel after its tune. So a
    // band the program tunes is filled a buffer at a time: while the program has a buffer nothing is
    // filled and the band's clock stands still. Nothing is lost, and the run goes no faster than the
    // pace.
    const bool waitForProgram = source_->tunable() && pacing_.oneAtATime && pacing_.factor > 1.0;
    int64_t waitingSince = -1;  // the clock's time when the wait for the program began
    for (;;) {
        int64_t nowMs = 0;
        {
            std::unique_lock lock(s.mutex);
            // After the end nothing more is delivered, at any pace: the input waits for its close.
            if (ended)
                s.wake.wait(lock, [&] { return s.quitting(); });
            else
                s.wake.wait_for(lock, std::chrono::milliseconds(2),
                                [&] { return s.quitting() || (waitingSince >= 0 && !s.handingLocked()); });
            if (s.quitting())
                break;
            if (!running) {
                if (!s.started())
                    continue;
                running = true;
                baseMs = s.startTimeMs();
            }
            nowMs = platform::clock().nowMs();
            if (waitingSince >= 0) {
                if (s.started() && s.handingLocked())
                    continue;
                baseMs += nowMs - waitingSince;
                waitingSince = -1;
            }
        }
        const double elapsed = double(nowMs - baseMs) / 1000;
        const uint64_t due = uint64_t(elapsed * bytesPerSecond) / align * align;
        // The time is the clock's, not this thread's: a round that comes late (a busy machine held
        // the thread up) settles everything due since the last one, as a card's transfer fills the
        // queued buffers whatever the program's threads do. What the queued buffers can take goes
        // into them, oldest first; the rest finds no buffer and is passed over: lost while the
        // capture runs, unheard while it is stopped.
        bool quit = false;
        // A stream's clock is what it has brought: what has not come yet is not due.
        const bool stream = source_->stream();
        while (produced < due && !quit && !ended) {
            if (stream && !source_->waitForSound(0))
                break;
            bool capturing = false;
            size_t room = 0;
            {
                std::lock_guard lock(s.mutex);
                quit = s.quitting();
                capturing = s.started() && !quit;
                if (capturing && waitForProgram && s.handingLocked()) {
                    waitingSince = nowMs;
                    break;
                }
                room = capturing ? s.roomLocked() : 0;
                if (capturing && !s.queueEmpty()) {
                    lost.buffer(s.front()->bufferLength);
                    if (waitForProgram)  // no further than the buffer the program has next
                        room = std::min<size_t>(room, s.front()->bufferLength - s.frontOffset());
                }
            }
            if (quit)
                break;
            const uint64_t left = due - produced;
            const uint64_t before = source_->soundBytes();
            if (room == 0) {
                const uint64_t n = std::min(left, kPassPiece);
                source_->skip(n);
                produced += stream ? source_->soundBytes() - before : n;
                if (capturing)
                    lost.add(source_->soundBytes() - before);
            } else {
                const uint64_t n =
                    std::max<uint64_t>(align, std::min<uint64_t>({left, room, kDeliverPiece}) / align * align);
                chunk.resize(static_cast<size_t>(n));
                const size_t got = source_->read(chunk.data(), chunk.size());
                produced += stream ? got : n;
                size_t noBuffer = 0;
                const size_t kept = s.capture(chunk.data(), got, &noBuffer);
                const uint64_t sound = source_->soundBytes() - before;
                if (noBuffer > 0 && sound > kept)
                    lost.add(std::min<uint64_t>(noBuffer, sound - kept));
            }
            if (source_->ended()) {
                // The buffer that holds the last sound goes back with silence after it; nothing follows.
                std::lock_guard lock(s.mutex);
                if (s.started())
                    s.padFrontLocked(silenceByte(s.format));
                ended = true;
            }
        }
        if (quit)
            break;
        mark.played(produced, s.format.avgBytesPerSec, ended);
        lost.tell();
    }
    lost.finish();
}

void InstantOutput::run(WaveStream& s)
{
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.quitting() || (s.started() && !s.queueEmpty()); });
        if (s.quitting())
            return;
        s.advanceLocked(s.front()->bufferLength - s.frontOffset());
    }
}

}  // namespace platform::sound
