// Wave output on the scripted device: written buffers come back in order, refusals, reset.
#include "tests/platform/sound/WaveTestKit.h"

#include "platform/sound/WaveOut.h"
#include "platform/sound/WaveScript.h"

using namespace platform;
using namespace wavetest;

namespace {

// Three 64-byte buffers are written, and the callback writes each one back until it has made five
// requeues, so 3 + 5 = 8 completions arrive before the ring stops.
TEST(WaveOut, WrittenBuffersComeBackDoneInOrderAndCanBeWrittenAgain)
{
    auto script = std::make_shared<WaveScript>();
    setWaveScript(script);
    std::vector<std::vector<uint8_t>> mem(3, std::vector<uint8_t>(64));
    std::vector<WaveHeader> hdr(3);
    std::vector<uintptr_t> order;
    WaveOutHandle h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, WaveFormat::pcm(11025, 16, 1),
                          [&](WaveOutHandle handle, WaveHeader* x) {
                              // A returned header must carry Done and no longer carry InQueue,
                              // which is what allows writing it again from inside the callback.
                              EXPECT_EQ(x->flags & (kWaveHdrDone | kWaveHdrInQueue), kWaveHdrDone);
                              order.push_back(x->user);
                              if (order.size() < 6) {  // the playback ring: play the same buffer again
                                  EXPECT_EQ(waveOutWrite(handle, x), kWaveNoError);
                              }
                          }),
              kWaveNoError);
    for (size_t i = 0; i < 3; ++i) {
        // The last field is the user value, and the callback records it, so the index tells which
        // buffer came back.
        hdr[i] = WaveHeader{mem[i].data(), 64, 0, i};
        EXPECT_EQ(waveOutWrite(h, &hdr[i]), kWaveUnprepared);
        ASSERT_EQ(waveOutPrepareHeader(h, &hdr[i]), kWaveNoError);
        ASSERT_EQ(waveOutWrite(h, &hdr[i]), kWaveNoError);
    }
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 8; }));
    EXPECT_EQ(order, (std::vector<uintptr_t>{0, 1, 2, 0, 1, 2, 0, 1}));
    uint32_t pos = 0;
    EXPECT_EQ(waveOutGetPosition(h, &pos), kWaveNoError);
    // Position counts bytes played: eight buffers of 64 bytes give 512.
    EXPECT_EQ(pos, 8u * 64);
    EXPECT_EQ(waveOutClose(h), kWaveNoError);
    EXPECT_EQ(waveOutWrite(h, &hdr[0]), kWaveInvalidHandle);
    // The script logs each call as text with its arguments and result; here the open asked for
    // device 0 at 11025 Hz, 16 bits, mono and returned 0.
    EXPECT_EQ(script->calls().front(), "out_open 0 11025 16 1 -> 0");
    EXPECT_EQ(script->calls().back(), "out_close -> 0");
    setWaveScript(nullptr);
}

TEST(WaveOut, PausedOutputHoldsItsBuffersUntilResetReturnsThem)
{
    auto script = std::make_shared<WaveScript>();
    setWaveScript(script);
    std::vector<uint8_t> a(32), b(32);
    WaveHeader ha{a.data(), 32}, hb{b.data(), 32};
    int done = 0;
    WaveOutHandle h = 0;
    ASSERT_EQ(waveOutOpen(&h, kWaveMapper, WaveFormat::pcm(8000, 8, 1), [&](WaveOutHandle, WaveHeader*) { ++done; }),
              kWaveNoError);
    // Pausing before any write keeps the device from taking buffers, so nothing completes during
    // the later pump.
    ASSERT_EQ(waveOutPause(h), kWaveNoError);
    for (WaveHeader* x : {&ha, &hb}) {
        waveOutPrepareHeader(h, x);
        ASSERT_EQ(waveOutWrite(h, x), kWaveNoError);
    }
    EXPECT_EQ(waveOutWrite(h, &ha), kWaveStillPlaying);
    pumpFor(10);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(waveOutClose(h), kWaveStillPlaying);
    EXPECT_EQ(waveOutUnprepareHeader(h, &ha), kWaveStillPlaying);
    ASSERT_EQ(waveOutReset(h), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
    // Starting at 1 shows that the call really wrote 0 once reset had cleared the position.
    uint32_t pos = 1;
    waveOutGetPosition(h, &pos);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(waveOutClose(h), kWaveNoError);
    setWaveScript(nullptr);
}

}  // namespace
