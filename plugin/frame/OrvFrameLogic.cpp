/*
 * Carries out the per-buffer decisions declared in the header: the input-channel search, the
 * speaker and data-output choice, and the volume arithmetic, with no window involved. The channel
 * test changes the counters passed in by reference and reaches the host only through the link it
 * is given.
 */
#include "plugin/frame/OrvFrameLogic.h"

bool TOrvInputChannelTest::Step(int32_t& buffersSinceTune, int32_t& validCount, TOrvHostLink& link)
{
    switch (State) {
    case 0:
        // Example: with Threshold 5, six valid codewords move to confirming, save the tuned
        // frequency and request the test frequency; five or fewer flip the channel.
        if (buffersSinceTune >= 5) {
            buffersSinceTune = 0;
            if (validCount > Threshold) {
                State = 1;
                TestFrequency = link.Get(ORV_FREQUENCY);
                link.CallHost(ORV_TEST_FREQUENCY, 500000);
            } else {
                DataChannel = 1 - DataChannel;
            }
            validCount = 0;
        }
        return true;
    case 1:
        if (buffersSinceTune >= 13) {
            buffersSinceTune = 0;
            if (validCount > Threshold)
                State = 2;
            else
                DataChannel = 1 - DataChannel;
            // The saved frequency is sent back after every confirming check; a failed one stays in
            // state 1 on the other channel.
            link.CallHost(ORV_TEST_FREQUENCY, TestFrequency);
        }
        return true;
    case 2:
        return true;
    default:
        // Counts down one per skipped buffer: SkipBuffers(3) sets 5, and three buffers are skipped
        // before it settles at 2.
        --State;
        return false;
    }
}

void TOrvInputChannelTest::Restart(int32_t& validCount)
{
    State = 0;
    DataChannel = 0;
    validCount = 0;
}

void TOrvInputChannelTest::SkipBuffers(int n)
{
    if (State == 2 && n > 0)
        State = 2 + n;
}

TOrvOutputChoice ChooseOutput(bool mixerLinked, bool secondaryInUse, bool followingTraffic, bool muteData,
                              bool dataOut, int32_t dataChannel)
{
    if (!mixerLinked && secondaryInUse) {
        // The data is read from sample 1 - DataChannel, so that is the speaker channel to silence.
        const int32_t data = DataSampleIndex(dataChannel);
        return {TOrvOutputChoice::PerChannel, dataOut ? 1 : 0, data, muteData ? -1 : 1 - data};
    }
    // Following traffic keeps the speakers unmuted even when muting is on.
    if (followingTraffic || !muteData)
        return {TOrvOutputChoice::Unmuted, 0};
    return {TOrvOutputChoice::Muted, dataOut ? 1 : 0};
}

int32_t AutoVolumeStep(int32_t valueMax, int32_t max, int32_t position)
{
    // Compared in tenths with 64-bit products: with max 1000, a peak below 600 steps up, one above
    // 700 steps down.
    const int64_t v = int64_t(valueMax) * 10;
    if (v < int64_t(max) * 6)
        return position + 1;
    if (v > int64_t(max) * 7)
        return position - 1;
    return position;
}

int32_t ScaledSoundVolume(int32_t rxPosition, int32_t rxMax, int32_t soundMax)
{
    if (rxMax <= 0)
        return 0;
    // Example: position 30 of 60 with a sound maximum of 65535 gives 32767, rounded down.
    return int32_t(int64_t(rxPosition) * soundMax / rxMax);
}

uint16_t ValidChannelSize(int32_t value) { return value == 12500 ? 12500 : 25000; }
