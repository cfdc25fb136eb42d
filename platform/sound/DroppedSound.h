#pragma once
// Sound a program was handed and could not take (a buffer its decoder was not ready for within its
// time, or one more than it can hold while it is busy) is gone, as sound lost by the input is. The
// user is told as the sound input tells its losses: on standard error, with the total, at the first
// drop and then at most every 5 s while more is dropped (timed by platform::clock()), and once more,
// with the total, when the program stops taking sound. Used on one thread.
#include <cstdint>
#include <string>

namespace platform {

class DroppedSound {
public:
    // who: the start of the line (the window's name); why: how sound comes to be dropped there.
    DroppedSound(std::string who, std::string why);

    // One buffer of that many frames, at that many frames a second, was dropped; said unless the
    // last line is less than 5 s old.
    void add(uint64_t frames, uint32_t framesPerSecond);
    // The program takes no more sound: the total, when anything was dropped; once.
    void finish();

    uint64_t buffers() const { return buffers_; }
    double seconds() const { return seconds_; }
    // The line as said: "<who>: 0.37 s of sound in 4 buffers dropped so far: <why>."
    std::string line(const char* when) const;

private:
    void say(const char* when);

    std::string who_, why_;
    uint64_t buffers_ = 0;
    uint64_t told_ = 0;
    double seconds_ = 0;
    int64_t lastMs_ = 0;
    bool finished_ = false;
};

}  // namespace platform
