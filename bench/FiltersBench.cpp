// FIR filter (31 taps) and AFSK demodulator (the MPT1327 setting) at 11025 Hz, one channel, for
// every filter kernel, with the plain and the vector inner loops.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "components/QelAFSKDemod.h"
#include "bench/QelBench.h"
#include "components/QelCPUDetect.h"
#include "components/QelFIR.h"
#include "components/QelSimd.h"

namespace {

// The sample rate the filter and the demodulator are set up for, also used for the real-time
// factor.
constexpr uint32_t kRate = 11025;
constexpr int32_t kBlock = 2048;

// A phase-continuous tone at 15000 amplitude that plays 1800 Hz for 9 samples and then 1200 Hz for
// 18 samples, because (i / 9) % 3 is 0 for one 9-sample group out of every three.
std::vector<int16_t> fskAudio() {
    std::vector<int16_t> v(kBlock);
    double phase = 0;
    for (int32_t i = 0; i < kBlock; ++i) {
        phase += 2 * std::numbers::pi * ((i / 9) % 3 ? 1200 : 1800) / kRate;
        v[i] = static_cast<int16_t>(std::lround(15000 * std::sin(phase)));
    }
    return v;
}

// One measured setup: the processor code that chooses the filter kernel, and the vector level
// allowed.
struct Variant {
    uint8_t code;
    TQelSimd simd;
};

// The name comes from the kernel the code selects. It is marked as this machine's only when that
// kernel matches the machine code's kernel and the vector level is the one in use when main builds
// the names.
std::string kernelName(const Variant& v, uint8_t machineCode) {
    std::string name = QelFIRKernelName(QelFIRKernelFor(v.code));
    name += v.simd == TQelSimd::AVX2 ? " avx2" : " scalar";
    if (QelFIRKernelFor(v.code) == QelFIRKernelFor(machineCode) && v.simd == QelSimdInUse()) name += " (this machine)";
    return name;
}

void benchFIR(benchmark::State& state, Variant v, std::string kernel) {
    // The vector limit and the code scope are set before the filter is built and held for the
    // whole run.
    QelLimitSimd(v.simd);
    TQelCPUCodeScope scope(v.code);
    TQelFIR f;
    f.SetSamplingRate(kRate);
    f.SetCutOffLow(600);
    f.SetCutOffHigh(2400);
    f.SetFIRType(ftBandPass);
    f.SetBufferSize(kBlock);
    const auto in = fskAudio();
    std::vector<int16_t> out(kBlock);
    for (auto _ : state) {
        f.ProcessBuffer(out.data(), in.data(), kBlock, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::reportRate(state, "FIR filter 31 taps", kernel, kRate, kBlock);
    // The limit is raised back to AVX2 so the next benchmark starts from the same ceiling.
    QelLimitSimd(TQelSimd::AVX2);
}

// The same setup and restore as benchFIR, for the demodulator with its band-pass, low-pass and
// delay settings.
void benchAFSK(benchmark::State& state, Variant v, std::string kernel) {
    QelLimitSimd(v.simd);
    TQelCPUCodeScope scope(v.code);
    TQelAFSKDemod d;
    d.SetSamplingRate(kRate);
    d.SetBPCutOffLow(600);
    d.SetBPCutOffHigh(2400);
    d.SetLPCutOff(1200);
    d.SetDelay(9);
    d.SetBufferSize(kBlock);
    const auto in = fskAudio();
    std::vector<int32_t> out(kBlock);
    for (auto _ : state) {
        d.ProcessBuffer(out.data(), in.data(), kBlock, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::reportRate(state, "AFSK demodulator", kernel, kRate, kBlock);
    QelLimitSimd(TQelSimd::AVX2);
}

}  // namespace

int main(int argc, char** argv) {
    // The code of this processor, used only to mark the matching variant in the names.
    const uint8_t machine = TQelCPUDetect::CurrentCode();
    // one processor code per filter kernel pair; the delay line's fast kernel comes with 8 and 10
    const uint8_t codes[] = {0, 8, 16, 23, 10};
    std::vector<Variant> variants;
    for (uint8_t code : codes) {
        // Every code gets a scalar variant, and an AVX2 one only where AVX2 is available.
        variants.push_back({code, TQelSimd::Scalar});
        if (QelSimdAvailable(TQelSimd::AVX2)) variants.push_back({code, TQelSimd::AVX2});
    }
    // All FIR runs are registered before all demodulator runs, each in variant order; the name is
    // also passed as the kernel label for the report.
    for (const Variant& v : variants) {
        const std::string k = kernelName(v, machine);
        benchmark::RegisterBenchmark(("FIR31/" + k).c_str(), benchFIR, v, k);
    }
    for (const Variant& v : variants) {
        const std::string k = kernelName(v, machine);
        benchmark::RegisterBenchmark(("AFSKDemod/" + k).c_str(), benchAFSK, v, k);
    }
    return bench::runBenchmarks(argc, argv);
}
