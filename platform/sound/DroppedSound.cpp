/*
 * Counts dropped buffers and their seconds. It prints a running total to stderr at the first drop
 * and at most once every 5 s after that, and prints a final total once.
 */
#include "platform/sound/DroppedSound.h"

#include "platform/clock/Clock.h"
#include "platform/text/NumberText.h"

#include <cstdio>

namespace platform {

DroppedSound::DroppedSound(std::string who, std::string why) : who_(std::move(who)), why_(std::move(why)) {}

void DroppedSound::add(uint64_t frames, uint32_t framesPerSecond)
{
    ++buffers_;
    if (framesPerSecond > 0)
        seconds_ += double(frames) / framesPerSecond;
    const int64_t now = clock().nowMs();
    // told_ is zero only before the first line, so the first drop is always said. For example,
    // drops at 0 s, 2 s and 6 s print lines at 0 s and 6 s.
    if (told_ > 0 && now - lastMs_ < 5000)
        return;
    told_ = buffers_;
    lastMs_ = now;
    say("so far");
}

void DroppedSound::finish()
{
    if (finished_ || buffers_ == 0)
        return;
    finished_ = true;
    say("in all");
}

std::string DroppedSound::line(const char* when) const
{
    return who_ + ": " + FixedText(seconds_, 2) + " s of sound in " + std::to_string(buffers_) +
           (buffers_ == 1 ? " buffer" : " buffers") + " dropped " + when + ": " + why_ + ".\n";
}

void DroppedSound::say(const char* when)
{
    const std::string text = line(when);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
