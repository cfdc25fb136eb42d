#pragma once
// Input devices that are not sound cards: a sample source (a WAV file's data, or bytes in
// memory) played into the queued buffers at a chosen pace; and the output that plays at once.
#include "platform/sound/InputHook.h"
#include "platform/sound/WaveStream.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace platform::sound {

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Writes up to n bytes to dst and returns how many; fewer than n only when the source has
    // ended (a recording delivers no silence after its end), or when a stream has no more yet.
    virtual size_t read(uint8_t* dst, size_t n) = 0;
    // True once the source's own sound has all been handed out: nothing more comes.
    virtual bool ended() const { return false; }
    // A stream (a pipe) brings its sound as its writer sends it, so a read may give less than asked
    // before the end. waitForSound waits up to ms for more, or for the end, and tells whether a read
    // would now give something (or find the end); it never waits longer, so a close is never held up.
    virtual bool stream() const { return false; }
    virtual bool waitForSound(int /*ms*/) { return true; }
    // Passes over n bytes as read would, without handing them out: the sound no buffer was queued
    // for, or that played while the capture was stopped. Memory stays bounded however much it is.
    virtual void skip(uint64_t n) = 0;
    // The bytes of the source's own sound read or passed over so far; the silence that follows
    // its end is not counted.
    virtual uint64_t soundBytes() const { return sound_; }
    // True when what comes next depends on what the program does with what it had: a band whose
    // receiver the program retunes.
    virtual bool tunable() const { return false; }

protected:
    // Reads n bytes in pieces and lets them go, until done() says the sound has ended. The piece's
    // buffer is made once and kept: the input may pass over sound in every round of a long hold.
    template <class Done>
    void skipByReading(uint64_t n, Done done)
    {
        if (n > 0 && scratch_.empty())
            scratch_.resize(kScratchBytes);
        while (n > 0 && !done()) {
            const size_t got = read(scratch_.data(), static_cast<size_t>(std::min<uint64_t>(n, kScratchBytes)));
            if (got == 0)
                break;
            n -= std::min<uint64_t>(n, got);
        }
    }
    static constexpr size_t kScratchBytes = 1 << 16;  // a multiple of every block alignment
    uint64_t sound_ = 0;

private:
    std::vector<uint8_t> scratch_;
};

// The data chunk of a WAV file; creates eofFile (when not empty) once, when the last byte of data
// has been read. A file that turns out shorter than its data chunk (cut or rewritten while it
// plays) ends there, and the user is told.
class FileSource : public SampleSource {
public:
    FileSource(const std::filesystem::path& file, uint64_t offset, uint32_t size, const WaveFormat& format,
               std::filesystem::path eofFile);
    bool ok() const { return ok_; }
    size_t read(uint8_t* dst, size_t n) override;
    void skip(uint64_t n) override;
    bool ended() const override { return ended_; }

private:
    void reachedEnd();
    void cutShort();
    std::filesystem::path file_;
    uint32_t bytesPerSecond_ = 0;
    std::ifstream in_;
    uint64_t remaining_;
    std::filesystem::path eofFile_;
    bool ended_ = false;
    bool ok_ = false;
};

// The program's own input (InputHook.h) in the opened format; creates eofFile once at its end. The
// source holds the input from its making to its end; held() is false when another listener has it.
class HookSource : public SampleSource {
public:
    HookSource(const KorvantaInputHook& hook, const WaveFormat& format, std::filesystem::path eofFile);
    ~HookSource() override;
    HookSource(const HookSource&) = delete;
    HookSource& operator=(const HookSource&) = delete;
    bool held() const { return held_; }
    size_t read(uint8_t* dst, size_t n) override;
    void skip(uint64_t n) override;
    bool tunable() const override { return true; }

private:
    KorvantaInputHook hook_;
    WaveFormat format_;
    std::filesystem::path eofFile_;
    bool held_ = true;
    bool ended_ = false;
    std::vector<int16_t> frames_;
};

class MemorySource : public SampleSource {
public:
    MemorySource(std::vector<uint8_t> bytes, bool silenceAtEnd, uint8_t silence);
    size_t read(uint8_t* dst, size_t n) override;
    void skip(uint64_t n) override;

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool silenceAtEnd_;
    uint8_t silence_;
};

struct Pacing {
    bool fast = false;    // only into queued buffers, as fast as they come
    double factor = 1.0;  // else this many times real time, samples without a buffer lost
    // One buffer at a time: the next is filled once the program has had the last. Fast, for every
    // recording (the scripted device of the tests fills every queued buffer at once); faster than
    // real time, for a band the program tunes, whose clock stands still while the program has a buffer.
    bool oneAtATime = true;
};
// The line for a recording that holds less than its header gives: at the open, or when the file was
// cut or rewritten while it played; seconds is what it held.
void warnCutShort(const std::filesystem::path& file, double seconds);

// A pace as WAVE_IN_PACE and orvhost's --pace give it: empty or unreadable = real time, "fast", or a
// factor above 0.
Pacing pacingFrom(const std::string& text);
// WAVE_IN_PACE read as pacingFrom reads it; real time when unset.
Pacing pacingFromEnv();

class PacedInput : public Backend {
public:
    PacedInput(std::unique_ptr<SampleSource> source, Pacing pacing);
    void run(WaveStream& stream) override;

private:
    void runFast(WaveStream& stream);
    void runTimed(WaveStream& stream);
    std::unique_ptr<SampleSource> source_;
    Pacing pacing_;
};

// Output that plays every written buffer at once (the scripted output device).
class InstantOutput : public Backend {
public:
    void run(WaveStream& stream) override;
};

}  // namespace platform::sound
