/*
 * Demodulates frequency-shift audio in three stages: a band-pass filter, a delay line that
 * multiplies each sample by an earlier one, and a low-pass filter that slices the result. Each
 * stage writes straight into the next stage's input area, so SetBufferSize gives all three the
 * same size, 1024 in the constructor. The ProcessBuffer overloads all go through walk, which
 * splits strided input into blocks of at most BufferSize frames, copies each block as Q31 into the
 * band-pass input, runs the stages and stores the levels. Compute runs the stages on data already
 * placed there.
 */
#include "components/QelAFSKDemod.h"

#include "components/QelFrameWalker.h"

TQelAFSKDemod::TQelAFSKDemod() {
    bandPass_.SetFIRType(ftBandPass);
    lowPass_.SetFIRType(ftLowPass);
    SetBufferSize(1024);
}

void TQelAFSKDemod::SetSamplingRate(uint32_t fs) {
    bandPass_.SetSamplingRate(fs);
    lowPass_.SetSamplingRate(fs);
}

void TQelAFSKDemod::SetBufferSize(uint32_t n) {
    bandPass_.SetBufferSize(n);
    delayLine_.SetBufferSize(n);
    lowPass_.SetBufferSize(n);
}

// Each stage writes straight into the next one's input area.
void TQelAFSKDemod::stages(int32_t* out, uint32_t frames, bool sixteenBitScale) {
    int32_t* delayed = delayLine_.GetDataInput();
    bandPass_.Filter(delayed, frames);
    // For 16-bit input the shift takes each filtered value down by 2^16, for example 0x12340000 to
    // 0x1234.
    if (sixteenBitScale)  // 16-bit input is filtered back at 16-bit scale so that the products fit
        for (uint32_t k = 0; k < frames; ++k) delayed[k] >>= 16;
    delayLine_.DelayAndMultiply(lowPass_.GetDataInput(), frames);
    lowPass_.Slice(out, frames);
}

void TQelAFSKDemod::Compute(int32_t* out, uint32_t n) {
    if (n == 0) return;
    // Frames beyond one buffer are ignored: with 1024, n = 2000 processes 1024 frames.
    if (n > BufferSize()) n = BufferSize();
    stages(out, n, false);
}

template <typename Out, typename In>
bool TQelAFSKDemod::walk(Out* out, const In* in, int32_t count, int32_t stride) {
    return QelWalkFrames(in, count, stride, BufferSize(), [&](const TQelFrameBlock<In>& b) {
        b.CopyQ31(bandPass_.GetDataInput());
        int32_t* levels = QelResultsArea(out, [this] { return lowPass_.GetDataOutput(); });
        // The scaling is chosen by input type: only int16_t input is shifted down.
        stages(levels, b.frames, std::is_same_v<In, int16_t>);
        QelStoreBlock(out, levels, b.frames, false);
        // Advances the output past the block just stored, so blocks follow one another.
        out += b.frames;
    });
}

bool TQelAFSKDemod::ProcessBuffer(int32_t* out, const int32_t* in, int32_t count, int32_t stride) { return walk(out, in, count, stride); }
bool TQelAFSKDemod::ProcessBuffer(int32_t* out, const int16_t* in, int32_t count, int32_t stride) { return walk(out, in, count, stride); }
bool TQelAFSKDemod::ProcessBuffer(int16_t* out, const int32_t* in, int32_t count, int32_t stride) { return walk(out, in, count, stride); }
bool TQelAFSKDemod::ProcessBuffer(int16_t* out, const int16_t* in, int32_t count, int32_t stride) { return walk(out, in, count, stride); }
