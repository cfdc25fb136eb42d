/*
 * Plain functions of their arguments, with one constant table and no other state, hold the
 * recorder's rules. A state is first folded by NormalState, then mapped to its enabled controls
 * and status text. Squelch and pause bits decide whether the capture runs, and tenths and bytes
 * become display texts. The scale functions pick the first row whose limit covers the track bar's
 * maximum and label every second tick. Stored settings are checked and matched to their nearest
 * menu choice.
 */
#include "suite/applets/recorder/RecorderLogic.h"

#include <cstdio>

// Stopped wins over every other bit, so rsStopped|rsPaused (12) reads as plain rsStopped (4).
uint8_t NormalState(uint8_t state) { return (state & rsStopped) ? rsStopped : state; }

TRecorderControls EnabledControls(uint8_t state, bool playerHasFile)
{
    state = NormalState(state);
    TRecorderControls c;
    const bool stopped = state == rsStopped;
    const bool recording = (state & rsRecording) != 0;
    c.Play = c.Record = c.New = c.Open = stopped;
    c.Stop = c.Pause = !stopped;
    c.AudioFormat = !recording;
    // Seeking needs both conditions, so a stopped player with no file keeps the seek controls off.
    c.Seek = !recording && playerHasFile;
    return c;
}

std::string StateText(uint8_t state)
{
    state = NormalState(state);
    if (state == rsStopped)
        return "Stopped";
    if (state & rsRecording) {
        // A paused recording shows "Rec paused" even while squelched: 2|8|16 gives "Rec paused",
        // not "Squelched".
        if (state & rsPaused)
            return "Rec paused";
        return (state & rsSquelched) ? "Squelched" : "Recording";
    }
    return (state & rsPaused) ? "Play paused" : "Playing";
}

bool Squelched(bool squelchControlled, int32_t signalStrength, int32_t squelchLevel)
{
    // The comparison is strict, so a strength equal to the level is not squelched: 5 against 5
    // records.
    return squelchControlled && signalStrength < squelchLevel;
}

// rsRecording|rsSquelched (18) holds the capture; rsRecording alone (2) lets it run.
bool CaptureRuns(uint8_t state) { return (state & (rsPaused | rsSquelched)) == 0; }

std::string TimeText(int64_t tenths)
{
    char text[64];
    // The hours are not padded: 37265 tenths gives 1 hour, 62%60=2 minutes, 3726%60=6 seconds and
    // 5 tenths, so "1:02:06.5".
    std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld.%lld", static_cast<long long>(tenths / 36000),
                  static_cast<long long>((tenths / 600) % 60), static_cast<long long>((tenths / 10) % 60),
                  static_cast<long long>(tenths % 10));
    return text;
}

std::string SizeText(uint64_t bytes)
{
    char text[64];
    // Bytes are divided by 1048576, so 1572864 bytes gives "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
    return text;
}

namespace {

const int kFrequencies[kScaleRows] = {1,   2,   5,    10,   20,   50,   100,   150,   300,
                                      600, 1200, 3000, 6000, 9000, 18000, 36000, 72000, 180000};

}  // namespace

// A row outside the table gives 0, which makes ScaleLimit 0 and ScaleLabels empty.
int ScaleFrequency(int row) { return row >= 0 && row < kScaleRows ? kFrequencies[row] : 0; }

int ScaleLimit(int row) { return 15 * ScaleFrequency(row); }

int ScaleRowFor(int maximum)
{
    // The rows are scanned from the smallest limit up: a maximum of 100 skips row 2 (limit 75) and
    // stops at row 3 (limit 150).
    for (int row = 0; row < kScaleRows; ++row)
        if (ScaleLimit(row) >= maximum)
            return row;
    return -1;
}

std::string ScaleLabel(int row, int64_t e)
{
    char text[64];
    const long long v = e;
    // Each group of three rows has its own form: row 7 with e=900 gives 900/600=1 and 90%60=30, so
    // "1:30".
    if (row <= 2)
        std::snprintf(text, sizeof text, "%.2f", double(v) * 0.1);
    else if (row <= 5)
        std::snprintf(text, sizeof text, "%lld.0", v / 10);
    else if (row <= 8)
        std::snprintf(text, sizeof text, "%lld:%.2lld", v / 600, (v / 10) % 60);
    else if (row <= 11)
        std::snprintf(text, sizeof text, "%lld:00", v / 600);
    else if (row <= 14)
        std::snprintf(text, sizeof text, "%lld:%.2lld", v / 36000, (v / 600) % 60);
    else
        std::snprintf(text, sizeof text, "%lld:00", v / 36000);
    return text;
}

std::vector<TScaleLabel> ScaleLabels(int row, int maximum)
{
    std::vector<TScaleLabel> labels;
    const int f = ScaleFrequency(row);
    if (maximum <= 0 || f <= 0)
        return labels;
    // Labels stand on every second tick, and b-1 turns tick b into the bar's interior index. For
    // row 3 (f=10) and a maximum of 50, b runs 0, 2, 4, giving "0.0" at -1, "2.0" at 1 and "4.0"
    // at 3.
    for (int b = 0; b <= maximum / f; b += 2)
        labels.push_back({b - 1, ScaleLabel(row, int64_t(b) * f)});
    return labels;
}

int32_t CheckedBits(int32_t stored) { return stored == 8 || stored == 16 ? stored : TRecorderSettings().BitsPerSample; }

int32_t CheckedRate(int32_t stored) { return stored > 0 ? stored : TRecorderSettings().SamplingRate; }

int BitsChoice(int32_t bits) { return bits == 8 ? 8 : 16; }

int RateChoice(int32_t rate)
{
    // Rates snap upward within each band: 8000 gives 11025, 16000 gives 22050 and 32000 gives
    // 44100.
    if (rate <= 11025)
        return 11025;
    return rate > 22050 ? 44100 : 22050;
}

int SizeChoiceMB(int32_t maximumBytes)
{
    // The division truncates, so 5.5 MB shows as 5. Any other count, 0 included, shows as 2047.
    const int32_t mb = maximumBytes / 1048576;
    for (int choice : {1, 5, 10, 50, 100, 500, 1024})
        if (mb == choice)
            return choice;
    return 2047;
}

// The check is strict: exactly kDriveKeepFreeBytes free is not yet almost full.
bool DriveAlmostFull(uint64_t freeBytes) { return freeBytes < kDriveKeepFreeBytes; }
