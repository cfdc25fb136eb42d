// The entry points libFuzzer calls. With KORVANTA_FUZZ_SEEDS set the program writes the target's
// seed inputs into that folder, one file each, and exits: the build makes each seed corpus this way.
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

void Fail(const char* what)
{
    // Aborting makes libFuzzer report a crash and keep the input that broke the property.
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

Bytes Pcm16(const std::vector<double>& samples)
{
    Bytes out;
    out.reserve(samples.size() * 2);
    for (double x : samples) {
        // Samples are clamped to [-1, 1], scaled by 32767 and rounded to even. For example, 0.5
        // gives 16383.5, which rounds to 16384.
        const double v = std::nearbyint(std::fmax(-1.0, std::fmin(1.0, x)) * 32767.0);
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(v));
        // Each sample is written little-endian, low byte first.
        out.push_back(static_cast<uint8_t>(s));
        out.push_back(static_cast<uint8_t>(s >> 8));
    }
    return out;
}

Bytes StereoPcm16(const std::vector<double>& left)
{
    std::vector<double> both;
    both.reserve(left.size() * 2);
    for (double x : left) {
        // Each left sample is followed by a silent right sample, so the frames interleave as left,
        // right.
        both.push_back(x);
        both.push_back(0.0);
    }
    return Pcm16(both);
}

std::vector<int16_t> Samples16(const uint8_t* data, size_t size)
{
    // An odd trailing byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    return out;
}

Bytes PackBits(const std::vector<uint8_t>& bits)
{
    // Bits are packed most significant first: bit 0 sets 0x80 of byte 0, and 9 bits take 2 bytes.
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("KORVANTA_FUZZ_SEEDS");
    // With the variable unset or empty, the program fuzzes as usual.
    if (!dir || !*dir)
        return 0;
    std::filesystem::create_directories(dir);
    for (const fuzz::Seed& seed : fuzz::Seeds()) {
        std::ofstream out(std::filesystem::path(dir) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write seed %s into %s\n", seed.name.c_str(), dir);
            std::exit(1);
        }
    }
    // The program exits even after writing every seed, so no fuzzing follows.
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Properties are checked inside Run. Returning 0 tells libFuzzer the input was processed.
    fuzz::Run(data, size);
    return 0;
}
