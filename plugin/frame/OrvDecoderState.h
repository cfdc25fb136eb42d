#pragma once
// What decoding reads and counts, apart from the window that shows it. The window owns one; its
// switches' handlers change the options, and the buffer handler and the protocol's decoder read
// and count here, never in a switch. Each fact is here once: a switch shows it, a decoder keeps
// no copy of its own.
#include <cstdint>

struct TOrvDecoderState {
    // The user's switches.
    bool AutoTune = false;    // "Automatically tune to traffic channel"
    bool MuteData = false;    // "Mute data": the speakers keep quiet on the data channel
    bool DataOut = false;     // "Discrim" under "Signal input" ("Audio" when false)
    bool AutoVolume = false;  // "Automatic volume setting"
    bool LogFile = false;     // "Log file": calls are written to the log

    // The channel step in Hz: 12500 or 25000 once set (0 before the first step is taken).
    uint16_t ChannelSize = 25000;

    // Buffers handled since the host (or the input-channel test) last tuned.
    int32_t BuffersSinceTune = 0;
    // Valid control codewords (or frames) counted for the input-channel test.
    int32_t ValidCount = 0;

    // The secondary receiver chosen in the label's pop-up (0: none).
    int32_t SecondaryReceiver = 0;
    // The host's last ORV_SIGNAL_LEVEL notification.
    int32_t HostSignalLevel = 0;
    // The recording and speaker mixers move together: the data channel cannot be muted alone.
    bool MixerLinked = false;

    // The input level as last fed: the upper envelope and the top of its range.
    int32_t LevelMax = 0;
    int32_t LevelScale = 0;
    // The receiver's and the sound card's volumes as their sliders stand (each range from 0 to
    // its maximum). Automatic volume steps from these, never from the sliders themselves.
    int32_t RxVolume = 0;
    int32_t RxVolumeMax = 0;
    int32_t SoundVolume = 0;
    int32_t SoundVolumeMax = 0;
};
