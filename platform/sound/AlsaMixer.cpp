/*
 * Exposes each ALSA card's simple mixer as a MixerDevice with two destinations: speakers, which
 * holds the playback elements, and recording, which holds the capture elements; each destination
 * lists its active elements as sources. Each control gets a numeric id built from its element's
 * position and its kind, and getValues/setValues decode that id and map the ALSA range onto
 * 0..65535. A watcher thread polls the mixer and handles its events under the same mutex as every
 * accessor, and the element callback reports changes through notifyChange. cardMixerNames and
 * openCardMixer both index the list that mixerEntries builds, so an index from one matches the
 * other while the set of cards stays the same.
 */
#include "platform/sound/AlsaMixer.h"

#include "platform/sound/Alsa.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <atomic>
#include <poll.h>
#include <thread>

namespace platform::sound {

namespace {

// snd_card_next, starting from -1, yields card numbers in ascending order and sets card to -1
// after the last one; an error also ends the list.
std::vector<int> cards()
{
    std::vector<int> list;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        list.push_back(card);
    return list;
}

// Falls back to "hw:N" when ALSA has no name; the name ALSA returns is allocated by it and
// released with free.
std::string cardName(int card)
{
    char* name = nullptr;
    std::string text = "hw:" + std::to_string(card);
    if (snd_card_get_name(card, &name) == 0 && name) {
        text = name;
        free(name);
    }
    return text;
}

// The first table entry whose word occurs anywhere in the element name wins, compared
// case-sensitively, so the table order matters: "Front Mic" gives microphone and "IEC958 Playback"
// gives digital, while "mic" matches nothing.
uint32_t sourceType(const std::string& element)
{
    struct Map {
        const char* word;
        uint32_t type;
    };
    static const Map map[] = {{"Line", kMixerSrcLine},        {"Mic", kMixerSrcMicrophone},
                              {"CD", kMixerSrcCompactDisc},   {"PCM", kMixerSrcWaveOut},
                              {"Wave", kMixerSrcWaveOut},     {"Aux", kMixerSrcAuxiliary},
                              {"Synth", kMixerSrcSynthesizer}, {"Phone", kMixerSrcTelephone},
                              {"Beep", kMixerSrcPCSpeaker},   {"PC Speaker", kMixerSrcPCSpeaker},
                              {"Digital", kMixerSrcDigital},  {"IEC958", kMixerSrcDigital}};
    for (const auto& m : map)
        if (element.find(m.word) != std::string::npos)
            return m.type;
    return kMixerSrcUndefined;
}

// Control ids: element number + 1 times 8, plus the kind.
enum Kind : uint32_t { PlaybackVolume = 1, PlaybackMute = 2, CaptureVolume = 3, CaptureOnOff = 4 };
// These two numbers index lines_ and are also the destination numbers handed out in MixerLine.
constexpr uint32_t kDestSpeakers = 0, kDestRecording = 1;

class CardMixer : public MixerDevice {
public:
    CardMixer(snd_mixer_t* mixer, std::string name) : mixer_(mixer), name_(std::move(name))
    {
        // Only active elements are kept, and an element's position in elems_ is its index in
        // control ids; an element with both playback and capture abilities appears under both
        // destinations. Each element's callback data is this mixer, which is how elementChanged
        // finds it.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e))
                continue;
            const uint32_t index = static_cast<uint32_t>(elems_.size());
            elems_.push_back(e);
            if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))
                lines_[kDestSpeakers].push_back(index);
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                lines_[kDestRecording].push_back(index);
            snd_mixer_elem_set_callback(e, &CardMixer::elementChanged);
            snd_mixer_elem_set_callback_private(e, this);
        }
        // The worker starts only after elems_ and lines_ are filled, and neither list changes
        // afterwards.
        worker_ = std::thread([this] { watch(); });
    }
    ~CardMixer() override
    {
        // watch checks quit_ at least every 100 ms (its poll timeout), so join returns promptly;
        // the mixer is closed only once no event handling can still be running.
        quit_ = true;
        worker_.join();
        snd_mixer_close(mixer_);
    }

    std::string name() const override { return name_; }

    bool destination(uint32_t componentType, MixerLine* line) override
    {
        // Any other component type maps to 2, which the range check below refuses.
        const uint32_t d = componentType == kMixerDstSpeakers ? kDestSpeakers
                           : componentType == kMixerDstWaveIn ? kDestRecording
                                                              : 2;
        std::lock_guard lock(mutex_);
        if (d > kDestRecording || lines_[d].empty())
            return false;
        *line = MixerLine{d, kMixerNoSource, componentType, 2, static_cast<uint32_t>(lines_[d].size()),
                          d == kDestSpeakers ? "Speakers" : "Recording"};
        return true;
    }

    bool source(uint32_t destination, uint32_t sourceIndex, MixerLine* line) override
    {
        std::lock_guard lock(mutex_);
        // sourceIndex counts positions within this destination's list, not positions in elems_.
        if (destination > kDestRecording || sourceIndex >= lines_[destination].size())
            return false;
        snd_mixer_elem_t* e = elems_[lines_[destination][sourceIndex]];
        const bool mono = destination == kDestSpeakers ? snd_mixer_selem_is_playback_mono(e)
                                                       : snd_mixer_selem_is_capture_mono(e);
        const std::string n = snd_mixer_selem_get_name(e);
        *line = MixerLine{destination, sourceIndex, sourceType(n), mono ? 1u : 2u, 0, n};
        return true;
    }

    bool control(const MixerLine& line, uint32_t type, MixerControl* c) override
    {
        std::lock_guard lock(mutex_);
        if (line.destination > kDestRecording || line.source >= lines_[line.destination].size())
            return false;
        const uint32_t index = lines_[line.destination][line.source];
        snd_mixer_elem_t* e = elems_[index];
        Kind kind;
        bool uniform;
        // The requested type must fit the destination and the element must have that ability, so
        // asking for Mute on a recording line, or Volume on a switch-only element, returns false.
        if (line.destination == kDestSpeakers && type == kMixerControlVolume && snd_mixer_selem_has_playback_volume(e)) {
            kind = PlaybackVolume;
            uniform = snd_mixer_selem_has_playback_volume_joined(e);
        } else if (line.destination == kDestSpeakers && type == kMixerControlMute && snd_mixer_selem_has_playback_switch(e)) {
            kind = PlaybackMute;
            uniform = snd_mixer_selem_has_playback_switch_joined(e);
        } else if (line.destination == kDestRecording && type == kMixerControlVolume && snd_mixer_selem_has_capture_volume(e)) {
            kind = CaptureVolume;
            uniform = snd_mixer_selem_has_capture_volume_joined(e);
        } else if (line.destination == kDestRecording && type == kMixerControlOnOff && snd_mixer_selem_has_capture_switch(e)) {
            kind = CaptureOnOff;
            uniform = snd_mixer_selem_has_capture_switch_joined(e);
        } else {
            return false;
        }
        *c = MixerControl{(index + 1) * 8 + kind, type, uniform, 0, type == kMixerControlVolume ? 65535u : 1u};
        return true;
    }

    bool getValues(uint32_t id, std::vector<uint32_t>* values) override
    {
        std::lock_guard lock(mutex_);
        snd_mixer_elem_t* e;
        Kind kind;
        if (!values || !decode(id, &e, &kind))
            return false;
        // Channels are read as ALSA channel ids 0 and 1; the getters' results are not checked, so
        // a failed read leaves v or sw at 0.
        const size_t n = channelsOf(e, kind);
        values->assign(n, 0);
        for (size_t ch = 0; ch < n; ++ch) {
            const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
            long v = 0, lo = 0, hi = 0;
            int sw = 0;
            switch (kind) {
            case PlaybackVolume:
                snd_mixer_selem_get_playback_volume(e, channel, &v);
                snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
                (*values)[ch] = scaleUp(v, lo, hi);
                break;
            case CaptureVolume:
                snd_mixer_selem_get_capture_volume(e, channel, &v);
                snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
                (*values)[ch] = scaleUp(v, lo, hi);
                break;
            case PlaybackMute:
                snd_mixer_selem_get_playback_switch(e, channel, &sw);
                (*values)[ch] = sw ? 0 : 1;  // the switch is "sound on"
                break;
            case CaptureOnOff:
                snd_mixer_selem_get_capture_switch(e, channel, &sw);
                (*values)[ch] = sw ? 1 : 0;
                break;
            }
        }
        return true;
    }

    bool setValues(uint32_t id, const std::vector<uint32_t>& values) override
    {
        std::lock_guard lock(mutex_);
        snd_mixer_elem_t* e;
        Kind kind;
        // Exactly one value per channel is required: two values for a joined control return false.
        // The ALSA setters' results are not checked.
        if (!decode(id, &e, &kind) || values.size() != channelsOf(e, kind))
            return false;
        for (size_t ch = 0; ch < values.size(); ++ch) {
            const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
            long lo = 0, hi = 0;
            switch (kind) {
            case PlaybackVolume:
                snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
                snd_mixer_selem_set_playback_volume(e, channel, scaleDown(values[ch], lo, hi));
                break;
            case CaptureVolume:
                snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
                snd_mixer_selem_set_capture_volume(e, channel, scaleDown(values[ch], lo, hi));
                break;
            case PlaybackMute:
                // Inverse of the mute mapping in getValues: a nonzero value turns the sound off.
                snd_mixer_selem_set_playback_switch(e, channel, values[ch] ? 0 : 1);
                break;
            case CaptureOnOff:
                snd_mixer_selem_set_capture_switch(e, channel, values[ch] ? 1 : 0);
                break;
            }
        }
        return true;
    }

private:
    // Example: for range 0..31, v=31 gives 65535 and v=15 gives 15*65535/31 = 31710; v is clamped
    // to the range first, and an empty range reads as 0.
    static uint32_t scaleUp(long v, long lo, long hi)
    {
        if (hi <= lo)
            return 0;
        return static_cast<uint32_t>((std::clamp(v, lo, hi) - lo) * 65535LL / (hi - lo));
    }
    // Rounds to the nearest step, so a value read back by scaleUp returns to the same setting:
    // 31710 with range 0..31 gives (31710*31+32767)/65535 = 15. Inputs above 65535 count as 65535.
    static long scaleDown(uint32_t v, long lo, long hi)
    {
        return lo + static_cast<long>((static_cast<long long>(std::min<uint32_t>(v, 65535)) * (hi - lo) + 32767) / 65535);
    }

    bool decode(uint32_t id, snd_mixer_elem_t** e, Kind* kind)
    {
        // Example: id 35 gives kind 35%8 = 3 and index 35/8 = 4, which selects elems_[3]. Kinds 0,
        // 5, 6 and 7 are refused.
        const uint32_t k = id % 8, index = id / 8;
        if (index == 0 || index > elems_.size() || k < PlaybackVolume || k > CaptureOnOff)
            return false;
        *e = elems_[index - 1];
        *kind = static_cast<Kind>(k);
        return true;
    }

    // A joined or mono control has one channel, any other two; channels beyond the first two are
    // not reached.
    static size_t channelsOf(snd_mixer_elem_t* e, Kind kind)
    {
        switch (kind) {
        case PlaybackVolume: return snd_mixer_selem_has_playback_volume_joined(e) || snd_mixer_selem_is_playback_mono(e) ? 1 : 2;
        case PlaybackMute: return snd_mixer_selem_has_playback_switch_joined(e) || snd_mixer_selem_is_playback_mono(e) ? 1 : 2;
        case CaptureVolume: return snd_mixer_selem_has_capture_volume_joined(e) || snd_mixer_selem_is_capture_mono(e) ? 1 : 2;
        case CaptureOnOff: return snd_mixer_selem_has_capture_switch_joined(e) || snd_mixer_selem_is_capture_mono(e) ? 1 : 2;
        }
        return 0;
    }

    // Runs inside snd_mixer_handle_events on the watching thread, with mutex_ held.
    static int elementChanged(snd_mixer_elem_t* e, unsigned int mask)
    {
        auto* self = static_cast<CardMixer*>(snd_mixer_elem_get_callback_private(e));
        // Only value changes are passed on; the mask does not say which control of the element
        // changed, so ids for all four kinds are notified, including kinds the element lacks.
        if (!self || !(mask & SND_CTL_EVENT_MASK_VALUE))
            return 0;
        // The element's position is found by a linear search, the same position its ids were built
        // from.
        const auto it = std::find(self->elems_.begin(), self->elems_.end(), e);
        if (it == self->elems_.end())
            return 0;
        const uint32_t base = static_cast<uint32_t>(it - self->elems_.begin() + 1) * 8;
        for (uint32_t k = PlaybackVolume; k <= CaptureOnOff; ++k)
            self->notifyChange(base + k);
        return 0;
    }

    void watch()
    {
        std::vector<pollfd> fds;
        // Descriptors are fetched again each round under the lock, while the poll itself waits
        // without it so callers are not held up; events are handled under the lock, which the
        // comment on elementChanged relies on.
        while (!quit_) {
            {
                std::lock_guard lock(mutex_);
                const int n = snd_mixer_poll_descriptors_count(mixer_);
                fds.resize(n > 0 ? static_cast<size_t>(n) : 0);
                if (n > 0)
                    snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(n));
            }
            if (fds.empty() || ::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            std::lock_guard lock(mutex_);
            snd_mixer_handle_events(mixer_);
        }
    }

    snd_mixer_t* mixer_;
    std::string name_;
    // Serialises every use of the ALSA mixer handle between the watcher thread and callers.
    std::mutex mutex_;
    std::vector<snd_mixer_elem_t*> elems_;
    // For each destination, the elems_ positions of its sources, in element order.
    std::vector<uint32_t> lines_[2];
    std::atomic<bool> quit_{false};
    std::thread worker_;
};

}  // namespace

namespace {

struct MixerEntry {
    // The name that cardMixerNames reports for this entry.
    std::string attach;  // the control device the simple mixer attaches to
    std::string name;
};

// One mixer per card; with no card, the default control device of a configuration that gives one.
std::vector<MixerEntry> mixerEntries()
{
    std::vector<MixerEntry> list;
    for (int card : cards())
        list.push_back({"hw:" + std::to_string(card), cardName(card)});
    // The default control device is offered only when there is no card, and only when the
    // configuration defines one.
    if (list.empty() && configuredDefault("ctl"))
        list.push_back({"default", "Default mixer"});
    return list;
}

}  // namespace

std::vector<std::string> cardMixerNames()
{
    // The names come in the same order as the indices that openCardMixer takes.
    std::vector<std::string> names;
    for (const MixerEntry& e : mixerEntries())
        names.push_back(e.name);
    return names;
}

std::shared_ptr<MixerDevice> openCardMixer(uint32_t index)
{
    // The list is rebuilt on each call, so the index refers to the cards present now.
    const auto list = mixerEntries();
    if (index >= list.size())
        return nullptr;
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    // Registering the simple element class and loading are needed before CardMixer walks the
    // elements. On any failure the handle is closed and null is returned; on success CardMixer
    // owns the handle and closes it.
    if (snd_mixer_attach(mixer, list[index].attach.c_str()) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return std::make_shared<CardMixer>(mixer, list[index].name);
}

}  // namespace platform::sound
