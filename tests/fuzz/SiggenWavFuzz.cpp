// siggen's WAV reader, which the tests use to read back what they wrote: what it accepts it writes
// back byte for byte.
#include "tests/fuzz/FuzzTarget.h"

#include "tools/siggen/Wav.h"

namespace fuzz {

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    // Four seeds, one for each pairing of 8 or 16 bits with one or two channels, each with 40
    // frames; the rate differs by sample size, 8000 Hz for 8-bit and 11025 Hz for 16-bit.
    for (uint16_t bits : {8, 16})
        for (uint16_t channels : {1, 2}) {
            siggen::Audio audio;
            audio.rate = bits == 8 ? 8000 : 11025;
            audio.channels = channels;
            // Sample i is (i % 17) / 8.5 - 1, a ramp that runs from -1.0 up to 16 / 8.5 - 1 ≈ 0.88
            // and starts over every 17 samples.
            for (int i = 0; i < 40 * channels; ++i)
                audio.samples.push_back((i % 17) / 8.5 - 1.0);
            seeds.push_back({"wav" + std::to_string(bits) + "-" + std::to_string(channels), siggen::encodeWav(audio, bits)});
        }
    return seeds;
}

void Run(const uint8_t* data, size_t size)
{
    const Bytes in(data, data + size);
    siggen::WavData wav;
    try {
        // An input the reader refuses with WavError ends the run, so the checks below only ever
        // see accepted files.
        wav = siggen::decodeWav(in);
    } catch (const siggen::WavError&) {
        return;
    }
    Check(wav.rate > 0 && wav.channels > 0 && (wav.bits == 8 || wav.bits == 16), "a format it cannot write");
    Check(wav.samples.size() % wav.channels == 0, "a partial frame");

    siggen::Audio audio;
    audio.rate = wav.rate;
    audio.channels = wav.channels;
    // 16-bit values scale back by 32767; 8-bit values are divided by 256 first, so a held 32512
    // gives 127 and then 1.0.
    for (int16_t s : wav.samples)
        audio.samples.push_back(wav.bits == 16 ? s / 32767.0 : (s / 256) / 127.0);
    Bytes out;
    try {
        out = siggen::encodeWav(audio, wav.bits);
    } catch (const siggen::WavError&) {
        Fail("an accepted file cannot be written back");
    }
    // Only a prefix is compared: the input may be longer than what is written back, but each byte
    // written must equal the input byte at the same place.
    Check(out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin()),
          "written back differently");
}

}  // namespace fuzz
