// The recorder's rules apart from its window: states, the squelch gate, texts, the time scale and
// the stored settings.
#include "suite/applets/recorder/RecorderLogic.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Table-driven checks of the recorder's rules as free functions, with no window, device or file
// involved. The state is a bit set of rsStopped, rsRecording, rsPlaying, rsPaused and rsSquelched,
// and the tests check its text, the enabled controls and which combinations keep the capture
// running. Further tests fix the time and size texts and the track bar's scale rows and labels.
// The last ones check how stored settings are validated, mapped to an offered choice and judged
// against free drive space.
TEST(RecorderState, EachStateEnablesItsControlsAndNamesItself)
{
    // Play and stop each stand for a group of controls that the loop compares against one value.
    // In these rows hasFile changes only Seek: a stopped recorder without a file has Seek off, and
    // with one it has Seek on.
    struct Case {
        uint8_t state;
        bool hasFile;
        const char* text;
        bool play, stop, audioFormat, seek;  // Play stands for Record, New and Open; Stop for Pause
    };
    // The third row sets stopped together with paused and recording and still expects the stopped
    // text and controls, so stopped outranks the rest. The last two recording rows show that
    // paused outranks squelched in the text.
    const std::vector<Case> cases = {
        {rsStopped, false, "Stopped", true, false, true, false},
        {rsStopped, true, "Stopped", true, false, true, true},
        {rsStopped | rsPaused | rsRecording, true, "Stopped", true, false, true, true},  // stopped wins
        {rsRecording, false, "Recording", false, true, false, false},
        {rsRecording, true, "Recording", false, true, false, false},
        {rsRecording | rsSquelched, false, "Squelched", false, true, false, false},
        {rsRecording | rsPaused, false, "Rec paused", false, true, false, false},
        {rsRecording | rsPaused | rsSquelched, false, "Rec paused", false, true, false, false},
        {rsPlaying, true, "Playing", false, true, true, true},
        {rsPlaying | rsPaused, true, "Play paused", false, true, true, true},
    };
    for (const Case& c : cases) {
        // The state is traced as an int, so a failing row prints a number rather than the raw
        // uint8_t as a character.
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(StateText(c.state), c.text);
        // Each control is compared on its own line, so a control that drifts from its group fails
        // by name.
        const TRecorderControls e = EnabledControls(c.state, c.hasFile);
        EXPECT_EQ(e.Play, c.play);
        EXPECT_EQ(e.Record, c.play);
        EXPECT_EQ(e.New, c.play);
        EXPECT_EQ(e.Open, c.play);
        EXPECT_EQ(e.Stop, c.stop);
        EXPECT_EQ(e.Pause, c.stop);
        EXPECT_EQ(e.AudioFormat, c.audioFormat);
        EXPECT_EQ(e.Seek, c.seek);
    }
    // Once stopped is set, NormalState is expected to drop the other flags, yet it keeps recording
    // plus squelched as they are.
    EXPECT_EQ(NormalState(rsStopped | rsPlaying), rsStopped);
    EXPECT_EQ(NormalState(rsRecording | rsSquelched), rsRecording | rsSquelched);
}

// The gate closes only while squelch control is on and the strength is strictly below the squelch
// level: 20 against 20 stays open, and 10 against 20 closes.
TEST(RecorderState, SquelchGateAndWhatHoldsTheCapture)
{
    struct Case {
        bool controlled;
        int32_t strength, squelch;
        bool squelched;
    };
    // The last two rows need a signed comparison over the whole int32 range. Read as unsigned, -5
    // would be larger than 0 and the gate would stay open.
    for (const Case& c : std::vector<Case>{{true, 10, 20, true},
                                           {true, 20, 20, false},
                                           {true, 21, 20, false},
                                           {false, 10, 20, false},
                                           {true, -5, 0, true},  // signed comparison
                                           {true, INT32_MIN, INT32_MAX, true}})
        EXPECT_EQ(Squelched(c.controlled, c.strength, c.squelch), c.squelched)
            << c.controlled << " " << c.strength << " " << c.squelch;
    // Paused while squelched: the gate opening alone does not start the capture again.
    EXPECT_TRUE(CaptureRuns(rsRecording));
    // The capture runs only for plain recording: squelched stops it, paused stops it, and the two
    // together stop it as well.
    EXPECT_FALSE(CaptureRuns(rsRecording | rsSquelched));
    EXPECT_FALSE(CaptureRuns(rsRecording | rsPaused));
    EXPECT_FALSE(CaptureRuns(rsRecording | rsPaused | rsSquelched));
}

// TimeText takes tenths of a second and writes the hours unpadded and unbounded. For example,
// 1234567 tenths is 123456.7 s, which is 34 h, 17 min and 36.7 s.
TEST(RecorderTexts, TimeAndSize)
{
    const std::vector<std::pair<int64_t, const char*>> times = {
        {0, "0:00:00.0"},    {9, "0:00:00.9"},       {10, "0:00:01.0"},        {600, "0:01:00.0"},
        {35999, "0:59:59.9"}, {36000, "1:00:00.0"}, {1234567, "34:17:36.7"},
    };
    for (const auto& [tenths, text] : times)
        EXPECT_EQ(TimeText(tenths), text) << tenths;
    // SizeText shows bytes / 1048576 with one decimal. 52428 bytes is just under 0.05 MB and shows
    // 0.0, while 52429 is just over it and rounds to 0.1. The 5 TiB row checks that 64-bit sizes
    // do not wrap.
    const std::vector<std::pair<uint64_t, const char*>> sizes = {
        {0, "0.0 MB"}, {52428, "0.0 MB"}, {52429, "0.1 MB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"},
        {2146435072u, "2047.0 MB"}, {5ull << 40, "5242880.0 MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(RecorderScale, RowForTheTrackBarsMaximum)
{
    // Each row covers maxima up to 15 ticks of its frequency. 15 and 16 bracket row 0's limit, 600
    // and 750 fit row 5 (15 × 50), and 751 needs row 6. Anything past row 17's 15 × 180000 =
    // 2700000 gives -1.
    const std::vector<std::pair<int, int>> cases = {{0, 0},   {15, 0},  {16, 1},        {600, 5},
                                                    {750, 5}, {751, 6}, {2700000, 17}, {2700001, -1}};
    for (const auto& [maximum, row] : cases)
        EXPECT_EQ(ScaleRowFor(maximum), row) << maximum;
    // Every row's limit must equal 15 ticks of its frequency, which ties ScaleRowFor's boundaries
    // to the tick spacing.
    for (int row = 0; row < kScaleRows; ++row)
        EXPECT_EQ(ScaleLimit(row), 15 * ScaleFrequency(row));
    EXPECT_EQ(ScaleFrequency(17), 180000);
    // An index one past the last row is expected to give 0 rather than a table value.
    EXPECT_EQ(ScaleFrequency(18), 0);
}

TEST(RecorderScale, LabelFormOfEachGroupOfRows)
{
    struct Case {
        int row;
        int64_t e;
        const char* text;
    };
    // The label form changes with the row group. In rows 0-2, e tenths show as seconds with two
    // decimals (5 → 0.50), and in rows 3-5 with one decimal (100 → 10.0). Rows 6-11 show
    // minutes:seconds (1500 tenths = 150 s → 2:30), and rows 12-17 show hours:minutes (90000
    // tenths = 150 min → 2:30).
    for (const Case& c : std::vector<Case>{{0, 5, "0.50"},       {2, 75, "7.50"},      {3, 100, "10.0"},
                                           {5, 750, "75.0"},     {6, 1500, "2:30"},    {8, 4500, "7:30"},
                                           {9, 18000, "30:00"},  {11, 45000, "75:00"}, {12, 90000, "2:30"},
                                           {14, 270000, "7:30"}, {15, 72000, "2:00"},  {17, 2700000, "75:00"}})
        EXPECT_EQ(ScaleLabel(c.row, c.e), c.text) << c.row << " " << c.e;
}

TEST(RecorderScale, SixtySecondFileIsLabelledUnderItsInteriorTicks)
{
    const int maximum = 600;
    const int row = ScaleRowFor(maximum);
    ASSERT_EQ(row, 5);
    ASSERT_EQ(ScaleFrequency(row), 50);
    const std::vector<TScaleLabel> all = ScaleLabels(row, maximum);
    // Seven labels come back but only five pass the filter below, so two of them have a TickIndex
    // outside the interior ticks.
    ASSERT_EQ(all.size(), 7u);
    // The bar draws interior ticks at 50, 100 ... 550 tenths (indices 0 to 10); 0 and the end have none.
    const int interior = (maximum - 1) / ScaleFrequency(row);
    std::vector<std::string> shown;
    std::vector<int> at;
    for (const TScaleLabel& l : all)
        if (l.TickIndex >= 0 && l.TickIndex < interior) {
            shown.push_back(l.Text);
            // Tick index i sits at (i + 1) × frequency tenths, so index 1 is at 100 and index 9 is
            // at 500.
            at.push_back((l.TickIndex + 1) * ScaleFrequency(row));
        }
    EXPECT_THAT(shown, ElementsAre("10.0", "20.0", "30.0", "40.0", "50.0"));
    EXPECT_THAT(at, ElementsAre(100, 200, 300, 400, 500));
    // An empty maximum, or the -1 that ScaleRowFor gives past the last row, yields no labels at
    // all.
    EXPECT_TRUE(ScaleLabels(row, 0).empty());
    EXPECT_TRUE(ScaleLabels(-1, 600).empty());
}

TEST(RecorderSettings, StoredValuesAreCheckedAndShownByTheNearestChoice)
{
    // Only 8 and 16 bits survive the check; 0, 12, 24 and negative values all fall back to 8.
    for (const auto& [stored, used] : std::vector<std::pair<int32_t, int32_t>>{
             {8, 8}, {16, 16}, {0, 8}, {12, 8}, {24, 8}, {-16, 8}})
        EXPECT_EQ(CheckedBits(stored), used) << stored;
    // Any positive rate is kept as stored, even 1 or 96000, while zero and negative rates, down to
    // INT32_MIN, are replaced by 11025.
    for (const auto& [stored, used] : std::vector<std::pair<int32_t, int32_t>>{
             {16000, 16000}, {1, 1}, {0, 11025}, {-1, 11025}, {INT32_MIN, 11025}, {96000, 96000}})
        EXPECT_EQ(CheckedRate(stored), used) << stored;
    // A rate is shown as the smallest of 11025, 22050 and 44100 that is not below it: 8000 shows
    // 11025, and 11026 already shows 22050.
    for (const auto& [rate, choice] : std::vector<std::pair<int32_t, int>>{
             {8000, 11025}, {11025, 11025}, {11026, 22050}, {16000, 22050}, {22050, 22050}, {22051, 44100}})
        EXPECT_EQ(RateChoice(rate), choice) << rate;
    EXPECT_EQ(BitsChoice(8), 8);
    EXPECT_EQ(BitsChoice(16), 16);
    // The size is taken in whole MB, rounded down, so 5 MB + 7 bytes gives 5. A count that is not
    // an offered choice, such as 0 (from 1048575) or 3, falls back to 2047.
    for (const auto& [bytes, choice] : std::vector<std::pair<int32_t, int>>{{1048576, 1},
                                                                         {1048575, 2047},
                                                                         {5 * 1048576 + 7, 5},
                                                                         {1024 * 1048576, 1024},
                                                                         {3 * 1048576, 2047},
                                                                         {2047 * 1048576, 2047}})
        EXPECT_EQ(SizeChoiceMB(bytes), choice) << bytes;
    // The default maximum size, 2146435072 bytes, is exactly 2047 × 1048576, so SizeChoiceMB shows
    // it as 2047.
    const TRecorderSettings defaults;
    EXPECT_EQ(defaults.BitsPerSample, 8);
    EXPECT_EQ(defaults.SamplingRate, 11025);
    EXPECT_EQ(defaults.MaximumFileSize, 2146435072);
    EXPECT_TRUE(defaults.SquelchControlled);
}

TEST(RecorderSettings, DriveSpaceIsJudgedIn64Bits)
{
    // Free bytes below 5000000 count as almost full, and 5000000 itself does not.
    EXPECT_TRUE(DriveAlmostFull(0));
    EXPECT_TRUE(DriveAlmostFull(4999999));
    EXPECT_FALSE(DriveAlmostFull(5000000));
    // A large disk whose free bytes do not fit 32 bits is not "almost full".
    EXPECT_FALSE(DriveAlmostFull(uint64_t(1) << 32));
    // 2^40 + 1 cut to 32 bits would be 1 and 2^32 would be 0, so these rows catch any narrowing of
    // the 64-bit count.
    EXPECT_FALSE(DriveAlmostFull((uint64_t(1) << 40) + 1));
}

}  // namespace
