/*
 * Reads band files into stations and plays them as one band. parse turns text into stations, and
 * check opens each recording once to find those that cannot be read or are silent. The Band then
 * serves two threads: the GUI side tunes, switches stations on or off the air and reads levels
 * under the mutex, while the device thread calls read. read keeps one open recording per station
 * and advances all of them together, so each runs on its own clock. claim and release keep a
 * single listener at a time.
 */
#include "host/Band.h"

#include "host/ScriptText.h"

#include <climits>
#include <sstream>

namespace {

using platform::sound::Recording;

}  // namespace

std::optional<std::vector<BandStation>> Band::parse(const std::string& text, const std::filesystem::path& base,
                                                    std::string* error)
{
    std::vector<BandStation> stations;
    for (const ScriptLine& line : scriptLines(text)) {
        std::istringstream words(line.text);
        std::string hz, path, level, extra;
        // Each line is split into at most four words, and a fourth word means too many. The first
        // fault ends the parse, with the line's number put in *error when error is given. For
        // example, "7000000 cw.wav" gives hz 7000000, recording base/cw.wav and level
        // kStationLevel, which is 43008.
        words >> hz >> path >> level >> extra;
        auto fail = [&](const std::string& why) -> std::optional<std::vector<BandStation>> {
            if (error)
                *error = "line " + std::to_string(line.number) + ": " + why;
            return std::nullopt;
        };
        BandStation st;
        long v = 0;
        if (!parseInteger(hz, 1, INT32_MAX, &v))
            return fail("\"" + hz + "\" is not a frequency in Hz");
        st.hz = int32_t(v);
        if (path.empty() || !extra.empty())
            return fail("wants \"<frequency> <recording> [<level>]\"");
        // An absolute path is kept as it is; a relative one is joined to base.
        st.recording = std::filesystem::path(path).is_absolute() ? std::filesystem::path(path) : base / path;
        st.level = kStationLevel;
        if (!level.empty()) {
            if (!parseInteger(level, 0, 65535, &v))
                return fail("level \"" + level + "\" is not 0..65535");
            st.level = int32_t(v);
        }
        // Frequencies must be unique, since setOnAir, levelAt and read find a station by its hz
        // alone. Each new line is compared with all earlier ones.
        for (const BandStation& other : stations)
            if (other.hz == st.hz)
                return fail("a second station on " + hz + " Hz");
        stations.push_back(st);
    }
    return stations;
}

Band::Band(std::vector<BandStation> stations, platform::sound::ChannelChoice choice)
    : stations_(std::move(stations)), choice_(choice)
{
}

bool Band::check(std::string* error, std::vector<std::string>* warnings) const
{
    for (const BandStation& st : stations_) {
        std::string why;
        // Opening at 11025 Hz mono only tests that the recording can be read; read opens them
        // again at the device's rate.
        const auto recording = Recording::open(st.recording, 11025, 1, choice_, &why);
        if (!recording) {
            *error = "station on " + std::to_string(st.hz) + " Hz: " + why;
            return false;
        }
        // Without a warnings list the silence test is skipped entirely. A file with one channel
        // that is silent has nothing anywhere, but a file with two or more may have its sound on
        // the other side, which silentChannelWarning describes.
        if (!warnings || !platform::sound::silentChannel(st.recording, choice_))
            continue;
        // A station that is silent where it is heard: say so, and where its sound is when it has some.
        const std::string station = "station on " + std::to_string(st.hz) + " Hz: \"" + st.recording.string() + "\"";
        if (recording->fileChannels() < 2)
            warnings->push_back(station + " holds only silence.");
        else
            warnings->push_back(platform::sound::silentChannelWarning(st.recording, choice_, station, "the band plays"));
    }
    return true;
}

void Band::tune(int32_t hz) { tuned_ = hz; }

bool Band::claim()
{
    bool free = false;
    // Succeeds only when claimed_ was false. On failure, free receives the current value and the
    // call returns false, so a second claimant is refused until release.
    return claimed_.compare_exchange_strong(free, true);
}

void Band::release() { claimed_ = false; }

bool Band::setOnAir(int32_t hz, bool on)
{
    std::lock_guard hold(mutex_);
    for (BandStation& st : stations_)
        if (st.hz == hz) {
            st.onAir = on;
            return true;
        }
    return false;
}

int32_t Band::levelAt(int32_t hz) const
{
    std::lock_guard hold(mutex_);
    for (const BandStation& st : stations_)
        if (st.hz == hz && st.onAir)
            return st.level;
    // A frequency with no station, or whose station is off the air, reads the noise level, 12288
    // (S9 - 40 dB).
    return kNoiseLevel;
}

std::string Band::fakePool(int receivers) const
{
    // For receivers 2 and one on-air station at 7000000 Hz with level 43008, each receiver r gets
    // "strength r 7000000 43008" followed by the catch-all "strength r * 12288".
    std::string text = "# The simulated band's levels\nreceivers " + std::to_string(receivers) + "\n";
    std::lock_guard hold(mutex_);
    for (int r = 1; r <= receivers; ++r) {
        for (const BandStation& st : stations_)
            if (st.onAir)
                text += "strength " + std::to_string(r) + " " + std::to_string(st.hz) + " " +
                        std::to_string(st.level) + "\n";
        text += "strength " + std::to_string(r) + " * " + std::to_string(kNoiseLevel) + "\n";
    }
    return text;
}

float Band::noise()
{
    // Two uniform draws summed: noise that is roughly Gaussian and the same on every run.
    auto next = [this] {
        // A xorshift step on the 32-bit seed; dividing by 2^32 and subtracting 0.5 gives a draw in
        // [-0.5, 0.5).
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return float(seed_) / 4294967296.0f - 0.5f;
    };
    // The two draws sum to [-1, 1), so samples peak at 1.7 * 0.02 = 0.034 of full scale.
    return float(kNoiseAmplitude) * 1.7f * (next() + next());
}

void Band::read(uint32_t rate, uint16_t channels, int16_t* dst, size_t frames)
{
    // A new rate reopens every recording, so all stations start again from their beginning.
    // playing_ stays index-matched to stations_, and a recording that fails to open is marked
    // ended so it is never read.
    if (rate != rate_) {  // the recordings are opened at the rate the device was opened with
        rate_ = rate;
        playing_.clear();
        for (const BandStation& st : stations_) {
            std::string ignored;
            Playing p;
            p.recording = Recording::open(st.recording, rate, 1, choice_, &ignored);
            p.ended = !p.recording;
            playing_.push_back(std::move(p));
        }
    }
    // tuned_ is read once, so the station search here agrees with itself even if the GUI retunes
    // meanwhile.
    const int32_t tuned = tuned_;
    int heard = -1;
    {
        std::lock_guard hold(mutex_);
        for (size_t i = 0; i < stations_.size(); ++i)
            if (stations_[i].hz == tuned && stations_[i].onAir)
                heard = int(i);
    }
    heard_.resize(frames);  // every sample is written below: the station heard, or noise
    // all starts false when there are no stations, so an empty band never reports ended.
    bool all = !playing_.empty();
    // Every station's recording is read on each call: the heard one into heard_, the rest into
    // scratch_, which is discarded. That way stations nobody hears still move on by frames.
    for (size_t i = 0; i < playing_.size(); ++i) {
        Playing& p = playing_[i];
        float* into = int(i) == heard ? heard_.data() : nullptr;
        if (!into) {
            scratch_.resize(frames);
            into = scratch_.data();
        }
        // A short read marks the station ended for good. From then on it is not read again, and if
        // it is the heard station, its remaining frames are noise.
        size_t got = p.ended ? 0 : p.recording->read(into, frames);
        if (got < frames)
            p.ended = true;
        if (int(i) == heard)  // a station whose recording has ended is off the air
            for (size_t k = got; k < frames; ++k)
                heard_[k] = noise();
        all = all && p.ended;
    }
    if (heard < 0)
        for (float& x : heard_)
            x = noise();
    const float* out = heard_.data();
    if (channels != 1) {  // noise on the left, the station heard on the right
        stereo_.resize(2 * frames);
        for (size_t i = 0; i < frames; ++i) {
            stereo_[2 * i] = noise();
            stereo_[2 * i + 1] = heard_[i];
        }
        out = stereo_.data();
    }
    // frames * channels floats become 16-bit samples written as bytes into dst.
    platform::sound::floatToPcm(out, frames * channels, 16, reinterpret_cast<uint8_t*>(dst));
    if (all)
        ended_ = true;
}
