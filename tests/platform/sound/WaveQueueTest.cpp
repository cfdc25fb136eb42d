// The buffer queue of an input handle, on the scripted device: refusals, stop, reset, close.
#include "tests/platform/sound/WaveTestKit.h"

#include "tests/support/TestSupport.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveScript.h"

using namespace platform;
using namespace wavetest;
using testsupport::ScopedEnv;

namespace {

// 11025 Hz, 16-bit mono is two bytes per frame, so the script's 150 frames are 300 bytes.
const WaveFormat kMono16 = WaveFormat::pcm(11025, 16, 1);

// Each test gets a fresh scripted device holding 300 bytes of ramp, and TearDown uninstalls it so
// no script outlives its test.
class WaveQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<WaveScript>();
        script->samples = ramp16(150);  // 300 bytes, then nothing more
        setWaveScript(script);
    }
    void TearDown() override { setWaveScript(nullptr); }
    std::shared_ptr<WaveScript> script;
};

TEST_F(WaveQueue, RefusesAQueuedBufferAnUnpreparedOneAndBadHeaders)
{
    // One buffer of 1000 bytes; capture is never started, so the buffer stays queued until reset.
    Capture cap(1, 1000);
    ASSERT_EQ(cap.open(kMono16), kWaveNoError);
    WaveHeader& h = cap.headers[0];
    EXPECT_EQ(waveInAddBuffer(cap.handle, &h), kWaveUnprepared);
    ASSERT_EQ(waveInPrepareHeader(cap.handle, &h), kWaveNoError);
    EXPECT_TRUE(h.flags & kWaveHdrPrepared);
    ASSERT_EQ(waveInAddBuffer(cap.handle, &h), kWaveNoError);
    EXPECT_TRUE(h.flags & kWaveHdrInQueue);
    EXPECT_EQ(waveInAddBuffer(cap.handle, &h), kWaveStillPlaying);
    EXPECT_EQ(waveInUnprepareHeader(cap.handle, &h), kWaveStillPlaying);
    EXPECT_EQ(waveInClose(cap.handle), kWaveStillPlaying) << "close waits for the queued buffers";

    WaveHeader empty;
    EXPECT_EQ(waveInPrepareHeader(cap.handle, &empty), kWaveInvalidParam);
    EXPECT_EQ(waveInAddBuffer(cap.handle, nullptr), kWaveInvalidParam);

    // Reset hands the queued buffer back, which is what lets the unprepare and close below succeed
    // where they were refused above.
    ASSERT_EQ(waveInReset(cap.handle), kWaveNoError);
    EXPECT_EQ(waveInUnprepareHeader(cap.handle, &h), kWaveNoError);
    EXPECT_FALSE(h.flags & kWaveHdrPrepared);
    EXPECT_EQ(waveInClose(cap.handle), kWaveNoError);
}

TEST_F(WaveQueue, EveryCallOnAClosedOrUnknownHandleIsRefused)
{
    Capture cap(1, 100);
    ASSERT_EQ(cap.open(kMono16), kWaveNoError);
    const WaveInHandle closed = cap.handle;
    ASSERT_EQ(waveInClose(closed), kWaveNoError);
    // Zeroing the handle keeps the Capture destructor from resetting and closing the already
    // closed handle.
    cap.handle = 0;
    WaveHeader& h = cap.headers[0];
    uint32_t pos = 0;
    for (WaveInHandle handle : {closed, WaveInHandle(0), WaveInHandle(0xDEAD)}) {
        EXPECT_EQ(waveInStart(handle), kWaveInvalidHandle);
        EXPECT_EQ(waveInStop(handle), kWaveInvalidHandle);
        EXPECT_EQ(waveInReset(handle), kWaveInvalidHandle);
        EXPECT_EQ(waveInPrepareHeader(handle, &h), kWaveInvalidHandle);
        EXPECT_EQ(waveInAddBuffer(handle, &h), kWaveInvalidHandle);
        EXPECT_EQ(waveInGetPosition(handle, &pos), kWaveInvalidHandle);
        EXPECT_EQ(waveInClose(handle), kWaveInvalidHandle);
    }
    // None of the refused calls touched the header, so it was never marked prepared.
    EXPECT_EQ(h.flags, 0u);
}

TEST_F(WaveQueue, StopReturnsThePartlyFilledBufferAndKeepsTheEmptyOnes)
{
    // Two buffers of 1000 bytes with no requeue: the 300 scripted bytes all go into buffer 0,
    // which never fills.
    Capture cap(2, 1000);
    cap.requeue = false;
    ASSERT_EQ(cap.open(kMono16), kWaveNoError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.position() == 300; }));
    EXPECT_TRUE(cap.lengths.empty()) << "a buffer is not done before it is full";
    // Stop hands back only the buffer in progress, with its 300 bytes recorded; buffer 1, still
    // empty, stays queued.
    ASSERT_EQ(waveInStop(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 1; }));
    EXPECT_EQ(cap.lengths[0], 300u);
    EXPECT_EQ(cap.order[0], 0u);
    EXPECT_EQ(cap.bytes, ramp16(150));
    pumpFor(10);
    EXPECT_EQ(cap.lengths.size(), 1u);
    EXPECT_TRUE(cap.headers[1].flags & kWaveHdrInQueue);
    EXPECT_EQ(cap.position(), 300u) << "stop keeps the position";
    // Buffer 1 is still queued, so close is refused; the Capture destructor then resets and closes
    // the handle.
    EXPECT_EQ(waveInClose(cap.handle), kWaveStillPlaying);
}

TEST_F(WaveQueue, ResetReturnsEveryQueuedBufferDoneAndClearsThePosition)
{
    // Three 200-byte buffers: 300 bytes fill buffer 0 and half of buffer 1 and leave buffer 2
    // empty, hence lengths 200, 100, 0.
    Capture cap(3, 200);
    cap.requeue = false;
    ASSERT_EQ(cap.open(kMono16), kWaveNoError);
    cap.queueAll();
    ASSERT_EQ(waveInStart(cap.handle), kWaveNoError);
    ASSERT_TRUE(pumpUntil([&] { return cap.position() == 300; }));  // one full buffer, one half
    ASSERT_EQ(waveInReset(cap.handle), kWaveNoError);
    // Reset marks every header done at once, before any event has run; the events themselves
    // arrive only through the pump below.
    for (auto& h : cap.headers)
        EXPECT_EQ(h.flags & (kWaveHdrDone | kWaveHdrInQueue), kWaveHdrDone);
    EXPECT_EQ(cap.position(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 3; }));
    EXPECT_EQ(cap.lengths, (std::vector<uint32_t>{200, 100, 0}));
    EXPECT_EQ(cap.order, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(cap.bytes, ramp16(150));
    EXPECT_EQ(waveInClose(cap.handle), kWaveNoError);
    // The handle is already closed, so it is cleared to keep the destructor from closing it again.
    cap.handle = 0;
}

TEST_F(WaveQueue, NoEventRunsAfterCloseEvenForBuffersAlreadyFinished)
{
    int events = 0;
    WaveInHandle h = 0;
    ASSERT_EQ(waveInOpen(&h, kWaveMapper, kMono16, [&](WaveInHandle, WaveHeader*) { ++events; }), kWaveNoError);
    std::vector<uint8_t> a(100), b(100);
    WaveHeader ha{a.data(), 100}, hb{b.data(), 100};
    for (WaveHeader* x : {&ha, &hb}) {
        waveInPrepareHeader(h, x);
        waveInAddBuffer(h, x);
    }
    waveInStart(h);
    // Wait without running the event loop until the device has filled both buffers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The done flag changes without the event loop running, so events for both 100-byte buffers
    // are pending when close is called.
    while (!(hb.flags & kWaveHdrDone) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(hb.flags & kWaveHdrDone);
    ASSERT_EQ(waveInClose(h), kWaveNoError);
    // Pumping afterwards delivers nothing, because close discarded the pending events.
    pumpFor(20);
    EXPECT_EQ(events, 0);
}

TEST_F(WaveQueue, NoEventRunsOnceTheContextObjectIsGone)
{
    int events = 0;
    auto context = std::make_unique<QObject>();
    WaveInHandle h = 0;
    ASSERT_EQ(waveInOpen(&h, 0, kMono16, [&](WaveInHandle, WaveHeader*) { ++events; }, context.get()), kWaveNoError);
    std::vector<uint8_t> a(100);
    WaveHeader ha{a.data(), 100};
    waveInPrepareHeader(h, &ha);
    waveInAddBuffer(h, &ha);
    waveInStart(h);
    // The context is destroyed before the buffer fills, so its event must be dropped, although the
    // header still comes back done.
    context.reset();
    ASSERT_TRUE(pumpUntil([&] { return (ha.flags & kWaveHdrDone) != 0; }));
    pumpFor(10);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(waveInClose(h), kWaveNoError);
}

TEST_F(WaveQueue, TheEventMayCloseTheHandleAndLaterBuffersAreNotDelivered)
{
    int events = 0;
    WaveInHandle h = 0;
    ASSERT_EQ(waveInOpen(&h, 0, kMono16,
                         [&](WaveInHandle handle, WaveHeader*) {
                             ++events;
                             // Reset comes first because close is refused while buffers are
                             // queued; all three 100-byte buffers fit in the 300 scripted bytes,
                             // yet only the first is delivered.
                             waveInReset(handle);
                             EXPECT_EQ(waveInClose(handle), kWaveNoError);
                         }),
              kWaveNoError);
    std::vector<uint8_t> a(100), b(100), c(100);
    WaveHeader ha{a.data(), 100}, hb{b.data(), 100}, hc{c.data(), 100};
    for (WaveHeader* x : {&ha, &hb, &hc}) {
        waveInPrepareHeader(h, x);
        waveInAddBuffer(h, x);
    }
    waveInStart(h);
    ASSERT_TRUE(pumpUntil([&] { return events > 0; }));
    pumpFor(10);
    EXPECT_EQ(events, 1);
    // The handle closed inside the event is no longer accepted.
    EXPECT_EQ(waveInStart(h), kWaveInvalidHandle);
}

TEST_F(WaveQueue, ABufferRequeuedFromTheEventIsFilledAgain)
{
    // 1000 frames are 2000 bytes, so the single 100-byte buffer must be filled and requeued twenty
    // times.
    script->samples = ramp16(1000);
    Capture cap(1, 100);
    ASSERT_EQ(cap.open(kMono16), kWaveNoError);
    cap.queueAll();
    waveInStart(cap.handle);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() == 2000; }));
    EXPECT_EQ(cap.bytes, ramp16(1000));
    EXPECT_EQ(cap.lengths.size(), 20u);
}

}  // namespace
