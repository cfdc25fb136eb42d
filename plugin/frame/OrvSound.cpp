/*
 * Implements the sound interfaces: adapters that put the system's wave and mixer components behind
 * TOrvSoundInput and TOrvMixer, the factory functions that choose between a test-installed
 * TOrvSoundFactory and those adapters, and the fakes' behaviour. The fakes log each window call
 * into Calls for tests to compare, and let a test fail opens, deliver buffers and change a line
 * from outside.
 */
#include "plugin/frame/OrvSound.h"

#include "platform/sound/WaveIn.h"

TOrvSoundInput::~TOrvSoundInput() = default;
TOrvMixer::~TOrvMixer() = default;

namespace {

// Not owned: the caller keeps the factory alive while it is set; null selects the real devices.
const TOrvSoundFactory* soundFactory = nullptr;

// Capture through the system's wave component: buffers come back on the GUI thread and are
// queued again after the window's handler has seen them.
class TSysWaveInput : public TOrvSoundInput {
public:
    TSysWaveInput()
    {
        // Adapts the component's handler: empty buffers are dropped, the sender is passed as null
        // and bytes stays a byte count, so 8192 bytes are 4096 samples.
        wave_.OnWaveInData = [this](TQelSysWave*, uint8_t* data, uint32_t bytes) {
            if (OnWaveInData && bytes > 0)
                OnWaveInData(nullptr, reinterpret_cast<const int16_t*>(data), bytes);
        };
    }

    int Open() override
    {
        // Pushes the current format fields into the component, so changes made since the last open
        // take effect.
        configure();
        return int(wave_.Open());
    }

    int TryOpen() override
    {
        configure();
        return int(wave_.TryOpen());
    }

    void Close() override { wave_.Close(); }
    bool IsOpen() const override { return wave_.GetActive(); }
    bool IsRecording() const override
    {
        const int32_t id = wave_.DeviceInID();
        // A negative device id stands for the wave mapper.
        return platform::waveInDeviceIsRecording(id < 0 ? platform::kWaveMapper : uint32_t(id));
    }

private:
    // The format of the next open; the component is closed here, so nothing reopens.
    void configure()
    {
        if (wave_.GetActive())
            return;
        wave_.SetOpenMode(swomInput);
        wave_.SetDeviceInID(int32_t(DeviceId));
        wave_.SetBitsPerSample(BitsPerSample);
        wave_.SetChannelsNum(ChannelsNum);
        wave_.SetSamplesPerSec(SamplesPerSec);
        wave_.SetInBuffersNum(InBuffersNum);
        wave_.SetInBufferSize(InBufferSize);
    }

    TQelSysWave wave_;
};

// One destination line of the system's mixer component.
class TSysMixer : public TOrvMixer {
public:
    explicit TSysMixer(TOrvMixerDestination destination)
    {
        mixer_.SetLineType(destination);
        mixer_.OnVolumeChange = [this](TQelSysMixer* sender) {
            if (OnVolumeChange)
                OnVolumeChange(sender);
        };
    }

    int MixerCount() const override { return int(mixer_.MixerNames.size()); }
    void SetMixerNumber(int mixer) override { mixer_.SetMixerID(mixer); }
    int SourceCount() const override { return int(mixer_.SourceNames().size()); }
    void SetSourceNumber(int source) override { mixer_.SetSourceID(source); }
    int SourceNumber() const override { return mixer_.SourceID(); }
    TOrvMixerLineType SourceType() const override { return mixer_.SourceType(); }
    uint32_t Volume() const override { return mixer_.GetVolumeAll(); }
    void SetVolume(uint32_t volume) override { mixer_.SetVolumeAll(volume); }
    uint32_t ChannelVolume(int channel) const override { return mixer_.GetVolumeStat(channel); }
    void SetChannelVolume(int channel, uint32_t volume) override { mixer_.SetVolumeStat(channel, volume); }
    bool Mute() const override { return mixer_.GetMuteAll(); }
    void SetMute(bool mute) override { mixer_.SetMuteAll(mute); }

private:
    TQelSysMixer mixer_;
};

}  // namespace

void SetOrvSoundFactory(const TOrvSoundFactory* factory) { soundFactory = factory; }

std::unique_ptr<TOrvSoundInput> MakeOrvSoundInput()
{
    // Each factory member is checked on its own, so a test may replace the input and keep the real
    // mixers or device count.
    if (soundFactory && soundFactory->WaveIn)
        return soundFactory->WaveIn();
    return std::make_unique<TSysWaveInput>();
}

std::unique_ptr<TOrvMixer> MakeOrvMixer(TOrvMixerDestination destination)
{
    if (soundFactory && soundFactory->Mixer)
        return soundFactory->Mixer(destination);
    return std::make_unique<TSysMixer>(destination);
}

uint32_t OrvSoundInputDeviceCount()
{
    if (soundFactory && soundFactory->InputDeviceCount)
        return soundFactory->InputDeviceCount();
    return platform::waveInDeviceCount();
}

int TOrvFakeSoundInput::Open()
{
    // Every call is logged; an open input returns 0 without using up a failure. With FailOpens 2,
    // Open returns 4, TryOpen returns 4, then Open opens and returns 0.
    Calls.push_back("open");
    if (open_)
        return 0;
    if (FailOpens > 0) {
        --FailOpens;
        if (OnOpenFailed)
            OnOpenFailed();
        return OpenResult;
    }
    open_ = true;
    return 0;
}

int TOrvFakeSoundInput::TryOpen()
{
    Calls.push_back("try-open");
    if (open_)
        return 0;
    // Shares the failure count with Open but calls no OnOpenFailed, since TryOpen reports nothing.
    if (FailOpens > 0) {
        --FailOpens;
        return OpenResult;
    }
    open_ = true;
    return 0;
}

void TOrvFakeSoundInput::Close()
{
    Calls.push_back("close");
    if (!open_)
        return;
    // OnClose runs while the input still counts as open, so code in it sees IsOpen true.
    if (OnClose)
        OnClose();
    open_ = false;
}

bool TOrvFakeSoundInput::Deliver(const std::vector<int16_t>& samples)
{
    if (!open_)
        return false;
    if (OnWaveInData)
        OnWaveInData(nullptr, samples.data(), uint32_t(samples.size() * 2));
    return true;
}

TOrvFakeMixer::TOrvFakeMixer(int mixers, std::vector<TOrvMixerLineType> sources,
                             std::vector<std::shared_ptr<TOrvFakeMixerLine>> lines)
    : mixers_(mixers), sources_(std::move(sources)), lines_(std::move(lines))
{
    // Given lines belong to the sources in order and every source beyond them gets its own new
    // line; with three sources and one line given, sources 1 and 2 get fresh ones.
    while (lines_.size() < sources_.size())
        lines_.push_back(std::make_shared<TOrvFakeMixerLine>());
}

void TOrvFakeMixer::SetMixerNumber(int mixer)
{
    Mixer = mixer;
    Calls.push_back("mixer " + std::to_string(mixer));
}

void TOrvFakeMixer::SetSourceNumber(int source) { source_ = source; }

TOrvMixerLineType TOrvFakeMixer::SourceType() const
{
    // A source number outside the list reads as a source of no wanted type.
    return source_ >= 0 && source_ < int(sources_.size()) ? sources_[source_] : mlSrcOther;
}

TOrvFakeMixerLine* TOrvFakeMixer::line() const
{
    // One spare line for every fake mixer whose source is out of range; writes to it are kept and
    // seen by all of them.
    static TOrvFakeMixerLine none;
    return source_ >= 0 && source_ < int(lines_.size()) ? lines_[source_].get() : &none;
}

uint32_t TOrvFakeMixer::Volume() const { return line()->Volume[0]; }

void TOrvFakeMixer::SetVolume(uint32_t volume)
{
    Calls.push_back("volume " + std::to_string(volume));
    line()->Volume[0] = line()->Volume[1] = volume;
}

// Only bit 0 picks the channel: channel 2 reads channel 0 and channel 3 channel 1.
uint32_t TOrvFakeMixer::ChannelVolume(int channel) const { return line()->Volume[channel & 1]; }

void TOrvFakeMixer::SetChannelVolume(int channel, uint32_t volume)
{
    Calls.push_back("channel " + std::to_string(channel) + " " + std::to_string(volume));
    line()->Volume[channel & 1] = volume;
}

bool TOrvFakeMixer::Mute() const { return line()->Mute; }

void TOrvFakeMixer::SetMute(bool mute)
{
    Calls.push_back(mute ? "mute" : "unmute");
    line()->Mute = mute;
}

void TOrvFakeMixer::ChangeOutside(uint32_t volume)
{
    // Not logged in Calls, since a change from outside is not the window's own call.
    line()->Volume[0] = line()->Volume[1] = volume;
    if (OnVolumeChange)
        OnVolumeChange(nullptr);
}
