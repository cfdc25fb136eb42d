// The recorder's window through the frame's fakes: the link to the host, recording with the
// squelch gate, the stops, and playback with the receiver muted.
#include "tests/support/EventPump.h"
#include "suite/host/NewTrackBar.h"
#include "suite/applets/recorder/Recorder2.h"
#include "tests/suite/applets/recorder/RecorderFakes.h"
#include "suite/host/SuiteBox.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/support/TestSupport.h"
#include "platform/sound/WaveScript.h"
#include "platform/ui/Locale.h"
#include "suite/applets/recorder/WavePropsUnit.h"
#include "tools/siggen/Wav.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// SetUp swaps the applet's DDE client, capture device and settings for fakes that all log into one
// list, and answers file dialogs and message boxes. Create must come before any helper that uses
// form.
class RecorderForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setWaveScript(output);
        TAppletServices& s = AppletServices();
        // Each new DDE client is kept in dde. A connectAnswer of 7 lets the connection succeed and
        // shows as the conversation number in the log; 0 makes it fail.
        s.MakeDdeClient = [this]() -> std::unique_ptr<TDdeClientPort> {
            auto d = std::make_unique<TRecorderDde>(&log);
            d->connectAnswer = hostAnswers ? 7 : 0;
            d->answers = requestAnswers;
            dde = d.get();
            return d;
        };
        // wave points at the last device the form created; Buffer delivers through it.
        s.MakeWaveIn = [this]() -> std::unique_ptr<TWaveInPort> {
            auto w = std::make_unique<TRecorderWaveIn>(&log);
            wave = w.get();
            return w;
        };
        // Every settings port shares store, so keys set before Create are read, and keys written
        // on destruction can be inspected.
        s.MakeSettings = [this]() -> std::unique_ptr<TSettingsPort> {
            return std::make_unique<TFakeSettings>(&store, &log);
        };
        s.ProcessMessages = [] { QCoreApplication::processEvents(); };
        // Each file dialog takes the next queued answer; an empty queue cancels the dialog.
        platform::SetDialogHandler([this](platform::TCommonDialog& d) {
            if (answers.empty())
                return false;
            static_cast<platform::TOpenDialog&>(d).FileName = answers.front();
            answers.erase(answers.begin());
            return true;
        });
        // Every box is recorded as "caption: text" and answered OK at once.
        suitebox::SetHandler([this](QWidget*, const std::string& text, const std::string& caption, unsigned) {
            boxes.push_back(caption + ": " + text);
            return suitebox::IdOk;
        });
    }
    void TearDown() override
    {
        // FormDestroy runs before the form is freed. The global hooks are then reset, so the next
        // test starts from the defaults.
        if (form) {
            form->FormDestroy();
            form.reset();
        }
        suitebox::SetHandler(nullptr);
        platform::SetDialogHandler(nullptr);
        AppletServices() = TAppletServices();
        platform::setWaveScript(nullptr);
    }
    void Create()
    {
        form = std::make_unique<TRecorder2Form>(3);
        // Free space comes from freeBytes, 1 TiB unless a test lowers it.
        form->FreeSpace = [this](const std::string&) { return freeBytes; };
        form->FormCreate();
    }
    void Record(const std::string& name)
    {
        // The save dialog takes this path, then recording begins.
        answers.push_back((dir / name).string());
        form->RecordButtonClick();
    }
    void Buffer(uint8_t value, size_t bytes = 4096)
    {
        const std::vector<uint8_t> b(bytes, value);
        // Delivers through the fake device, which also advances its position by the byte count.
        wave->Deliver(b.data(), b.size());
    }
    uint32_t Advise(const std::string& item, const std::string& value)
    {
        std::vector<uint8_t> data(value.begin(), value.end());
        data.push_back(0);
        // Simulates an advise from the host on conversation 7 with a NUL-terminated value, the
        // same form the fake's Request answers take.
        return form->DdeCallback({dde::XTYP_ADVDATA, 7, "Korvanta #3", item, data});
    }
    std::string Status() const { return form->StatusText(0).toStdString(); }
    // A three-second recording, 8 bits at 11025 Hz, to play.
    void WritePlayable(const std::string& name)
    {
        siggen::Audio a;
        a.rate = 11025;
        // 33075 samples of 0.2 at 11025 Hz make three seconds.
        a.samples.assign(11025 * 3, 0.2);
        siggen::writeWav(dir / name, a, 8);
    }
    QAction* Checked(const char* menu) const
    {
        // Returns the first checked action of the named menu, or null when none is checked.
        for (QAction* a : form->findChild<QMenu*>(menu)->actions())
            if (a->isChecked())
                return a;
        return nullptr;
    }

    testsupport::TempDir dir;
    std::shared_ptr<platform::WaveScript> output = std::make_shared<platform::WaveScript>();
    std::vector<std::string> log, boxes, answers;
    TFakeSettingsStore store;
    TRecorderDde* dde = nullptr;
    TRecorderWaveIn* wave = nullptr;
    bool hostAnswers = true;
    std::map<std::string, std::string> requestAnswers = {{"SignalStrength", "30"}, {"Squelch", "20"}};
    uint64_t freeBytes = uint64_t(1) << 40;
    std::unique_ptr<TRecorder2Form> form;
};

TEST_F(RecorderForm, CreationAsksTheHostForStrengthAndSquelchAndOpensNoInput)
{
    Create();
    EXPECT_FALSE(form->Failed());
    // Creation runs in this order: the settings key, the DDE init and the connection, then a
    // request followed by an advise start for strength and again for squelch, all on conversation
    // 7.
    EXPECT_THAT(log, ElementsAre("openkey \\Software\\Korvanta Communications\\Quenda\\Squelch Controlled Recorder",
                                 "init 1568784", "connect Korvanta|Korvanta #3", "request 7 SignalStrength 1000",
                                 "advstart 7 SignalStrength 1000", "request 7 Squelch 1000", "advstart 7 Squelch 1000"));
    EXPECT_EQ(form->SignalStrength(), 30);
    EXPECT_EQ(form->SquelchLevel(), 20);
    EXPECT_EQ(form->State(), rsStopped);
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_EQ(form->windowTitle(), "Squelch Controlled Recorder");
    // Equal minimum and maximum sizes: the window cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(Checked("Audioformat1")->text(), "8 bit");
    EXPECT_TRUE(form->MenuAction("Squelchcontrolled1Click")->isChecked());
    EXPECT_TRUE(form->PlayButton->isEnabled());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->TrackBar->isEnabled());

    // The host gone: the applet does not start.
    form->FormDestroy();
    form.reset();
    hostAnswers = false;
    // With the connection refused, the form reports Failed.
    Create();
    EXPECT_TRUE(form->Failed());
}

TEST_F(RecorderForm, StoredSettingsAreCheckedAndShownByTheNearestChoice)
{
    // Stored values are read at Create. The rate 16000 is kept as it is, while 12 bits falls back
    // to 8.
    store.keys["\\Software\\Korvanta Communications\\Quenda\\Squelch Controlled Recorder"] = {
        {"Sampling Rate", "16000"}, {"Bits Per Sample", "12"}, {"Maximum File Size", "10485760"}};
    Create();
    EXPECT_EQ(form->Settings().SamplingRate, 16000);
    EXPECT_EQ(form->Settings().BitsPerSample, 8);
    QAction* rate = nullptr;
    for (QAction* a : form->findChild<QMenu*>("Audioformat1")->actions())
        if (a->isChecked() && a->objectName() == "SamplingRateClick")
            rate = a;
    ASSERT_NE(rate, nullptr);
    // The menu marks 22,050 Hz for the stored 16000.
    EXPECT_EQ(rate->text(), "22,050 Hz");
    EXPECT_EQ(Checked("Maximumfilesize1")->text(), "10 MB");
    Record("r.wav");
    // The device opens at the stored rate, not at the one the menu shows.
    EXPECT_EQ(wave->format.SamplesPerSec, 16000u);
    EXPECT_EQ(wave->format.BitsPerSample, 8);
}

TEST_F(RecorderForm, RecordingWritesEveryBufferWithItsTailAndOffersTheFileForPlayback)
{
    requestAnswers = {};  // strength 0, squelch 0: open
    Create();
    Record("rec.wav");
    EXPECT_EQ(form->State(), rsRecording);
    EXPECT_EQ(Status(), "Recording");
    EXPECT_THAT(log, Contains("start 16x4096"));
    EXPECT_FALSE(form->PlayButton->isEnabled());
    EXPECT_FALSE(form->findChild<QMenu*>("Audioformat1")->isEnabled());
    for (uint8_t n = 0; n < 3; ++n)
        Buffer(uint8_t(100 + n));
    // Each delivered buffer is handed back to the device once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "requeue 0"), 3);
    EXPECT_EQ(form->FileSizePanel->text(), "0.0 MB");
    EXPECT_EQ(form->LengthPanel->text(), "0:00:01.1");  // 12288 bytes at 11025 bytes a second
    wave->tailOnReset = 1000;  // still in the device when Stop comes
    form->StopButtonClick();
    EXPECT_EQ(form->State(), rsStopped);
    const std::vector<unsigned char> bytes = testsupport::readBytes(dir / "rec.wav");
    // 44 header bytes, three 4096-byte buffers and the 1000-byte tail the reset handed back.
    ASSERT_EQ(bytes.size(), 44u + 3 * 4096 + 1000);
    const siggen::WavData wav = siggen::readWav(dir / "rec.wav");
    EXPECT_EQ(wav.samples.size(), 3u * 4096 + 1000);
    EXPECT_EQ(bytes.back(), 0x55);
    EXPECT_EQ(std::count(log.begin(), log.end(), "requeue 0"), 3);  // nothing queued while stopping
    EXPECT_THAT(log, Contains("close"));
    // Offered for playback.
    EXPECT_TRUE(form->MediaPlayer().isOpen());
    EXPECT_TRUE(form->TrackBar->isEnabled());
    EXPECT_TRUE(form->MenuAction("Properties1Click")->isEnabled());
    EXPECT_EQ(form->StatusText(1), "rec.wav");
    // 13288 bytes at 11025 a second now give 1.2 s.
    EXPECT_EQ(form->LengthPanel->text(), "0:00:01.2");
}

TEST_F(RecorderForm, StoppedBeforeAnyBufferLeavesAHeaderOnlyFile)
{
    Create();
    Record("empty.wav");
    form->StopButtonClick();
    const std::vector<unsigned char> bytes = testsupport::readBytes(dir / "empty.wav");
    ASSERT_EQ(bytes.size(), 44u);
    const TWaveFileHeader h = TWaveFileHeader::FromBytes(bytes.data());
    EXPECT_EQ(h.DataSize, 0u);
    // RiffSize counts all but the first eight bytes: 44 - 8 = 36 with no data.
    EXPECT_EQ(h.RiffSize, 36u);
    EXPECT_TRUE(form->MediaPlayer().isOpen());
}

TEST_F(RecorderForm, SquelchGateHoldsAndFreesTheCapture)
{
    Create();  // strength 30, squelch 20: open
    Record("g.wav");
    EXPECT_EQ(Status(), "Recording");
    struct Step {
        std::function<void()> act;
        const char* status;
        const char* capture;  // what the device was told
    };
    // Each step checks the status and the device's last order. The gate compares strength with
    // squelch: 30 against 20 opens, 10 against 20 closes, and 25 against 40 closes.
    const std::vector<Step> steps = {
        {[&] { Advise("SignalStrength", "10"); }, "Squelched", "stop"},
        {[&] { Advise("SignalStrength", "25"); }, "Recording", "restart"},
        {[&] { Advise("Squelch", "40"); }, "Squelched", "stop"},
        {[&] { form->PauseButtonClick(); }, "Rec paused", "stop"},
        {[&] { Advise("Squelch", "0"); }, "Rec paused", "stop"},  // paused: the gate alone does not resume
        {[&] { Advise("Squelch", "40"); }, "Rec paused", "stop"},
        {[&] { form->PauseButtonClick(); }, "Squelched", "stop"},
        {[&] { form->MenuAction("Squelchcontrolled1Click")->trigger(); }, "Recording", "restart"},  // unchecked
        {[&] { form->MenuAction("Squelchcontrolled1Click")->trigger(); }, "Squelched", "stop"},
        {[&] { Advise("Unknown", "1"); }, "Squelched", "stop"},
    };
    // log is cleared before each step, so the step itself must order the device. Even an unknown
    // item, or a change that keeps the state, ends with such an order.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        log.clear();
        steps[i].act();
        EXPECT_EQ(Status(), steps[i].status);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), steps[i].capture);
    }
    // A gate held: buffers that came back are still written, and no new ones go in.
    Buffer(7, 100);
    form->StopButtonClick();
    EXPECT_EQ(std::filesystem::file_size(dir / "g.wav"), 144u);
}

TEST_F(RecorderForm, MaximumSizeStopsOnTheBufferThatReachesIt)
{
    requestAnswers = {};
    Create();
    // Choosing 1 MB sets the limit to 1048576 bytes.
    for (QAction* a : form->findChild<QMenu*>("Maximumfilesize1")->actions())
        if (a->text() == "1 MB")
            a->trigger();
    EXPECT_EQ(form->Settings().MaximumFileSize, 1048576);
    Record("max.wav");
    // 255 buffers make 1044480 bytes, still below the limit.
    for (int n = 0; n < 255; ++n)
        Buffer(uint8_t(n));
    EXPECT_THAT(log, ::testing::Not(Contains("stop")));
    Buffer(255);  // 256 x 4096 = 1048576 bytes: the capture is held at once
    EXPECT_EQ(log.back(), "stop");
    for (int n = 0; n < 3; ++n)
        Buffer(9);  // what still comes back goes nowhere
    // The state changes only once events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->State(), rsStopped);
    // Exactly the limit is kept, and none of the buffers after it.
    EXPECT_EQ(std::filesystem::file_size(dir / "max.wav"), 44u + 1048576);
    EXPECT_EQ(siggen::readWav(dir / "max.wav").samples.size(), 1048576u);
    EXPECT_TRUE(boxes.empty());
}

// The recording stops short of what the user asked: the warning box, and a line naming the file and
// the reason that marks the run as failed (the box alone is only a warning).
TEST_F(RecorderForm, AlmostFullDriveStopsWithAWarning)
{
    // The file named by MSGBOX_ERROR_MARK records the failed write, which the box alone does not.
    const std::string mark = (dir / "error-shown").string();
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    requestAnswers = {};
    Create();
    Record("full.wav");
    Buffer(1);
    EXPECT_EQ(form->State(), rsRecording);
    // One byte below the 5000000 bytes a recording keeps free, so the next buffer stops the
    // recording.
    freeBytes = 4999999;
    ::testing::internal::CaptureStderr();
    // The box waits for the event queue, so none is shown yet.
    Buffer(2);
    EXPECT_TRUE(boxes.empty());
    QCoreApplication::processEvents();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(form->State(), rsStopped);
    EXPECT_THAT(boxes, ElementsAre("Korvanta Quenda: The destination drive is almost out of space, recording has "
                                   "been stopped"));
    // Both buffers remain: 8192 bytes of sound after the header, as the message says.
    EXPECT_EQ(std::filesystem::file_size(dir / "full.wav"), 44u + 2 * 4096);
    const std::string path = (dir / "full.wav").string();
    EXPECT_THAT(err, ::testing::HasSubstr(": cannot write \"" + path + "\": " + std::strerror(ENOSPC) +
                                          " (4999999 bytes free, below the 5000000 a recording keeps free); the "
                                          "recording was stopped and keeps the 8192 bytes of sound before it, as "
                                          "its header says\n"));
    EXPECT_EQ(testsupport::readFile(mark), "write " + path + "\n");
}

// A recording target that is not a plain file: the box of a file that cannot be created, at once, and
// a line on standard error with the path and what it is.
TEST_F(RecorderForm, ATargetThatIsAFifoIsRefusedAtOnce)
{
    // mkfifo puts a named pipe where the recording file would go.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    Create();
    ::testing::internal::CaptureStderr();
    Record("fifo.wav");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(form->State(), rsStopped);
    const std::string path = (dir / "fifo.wav").string();
    // The box and the standard-error line both come at once, with no event processing in between.
    EXPECT_THAT(boxes, ElementsAre("Korvanta Quenda: Cannot create file \"" + path + "\". It is a FIFO or pipe."));
    EXPECT_THAT(err, ::testing::HasSubstr(": cannot create \"" + path + "\": it is a FIFO or pipe\n"));
}

TEST_F(RecorderForm, RefusedWriteStopsWithTheReasonAndKeepsWhatWasWritten)
{
    requestAnswers = {};
    Create();
    Record("refused.wav");
    Buffer(1);
    ASSERT_EQ(form->State(), rsRecording);
    // The file may not grow past the first buffer and 100 bytes more: the second buffer is
    // refused part way through, as on a disk that fills up between two free-space checks.
    rlimit old{};
    // Limits the process's file size to 44 + 4096 + 100 bytes. SIGXFSZ is ignored, so the
    // oversized write fails with EFBIG instead of ending the process. Both the limit and the
    // handler are restored right after the buffer.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 44 + 4096 + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Buffer(2);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The device is stopped during the failing delivery; the state and the box follow once events
    // run.
    EXPECT_EQ(log.back(), "stop");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->State(), rsStopped);
    EXPECT_THAT(boxes, ElementsAre("Korvanta Quenda: Cannot write file \"" + (dir / "refused.wav").string() +
                                   "\". " + std::strerror(EFBIG)));
    // The half-written buffer is cut off: a whole WAV of the first buffer, offered for playback.
    EXPECT_EQ(std::filesystem::file_size(dir / "refused.wav"), 44u + 4096);
    EXPECT_EQ(siggen::readWav(dir / "refused.wav").samples.size(), 4096u);
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(RecorderForm, PlaybackMutesTheReceiverUntilItEnds)
{
    WritePlayable("play.wav");
    Create();
    answers.push_back((dir / "play.wav").string());
    log.clear();
    form->PlayButtonClick();  // no file yet: the open dialog first
    // One track-bar step per tenth of a second: 3.0 s gives 30, and one second is 10 steps.
    EXPECT_EQ(form->TrackBar->maximum(), 30);
    EXPECT_EQ(form->LengthPanel->text(), "0:00:03.0");
    EXPECT_EQ(form->ScaleRow(), 1);
    // Playback mutes the receiver by poking Mute with the NUL-terminated "1". When playback ends,
    // the last poke is "0".
    ASSERT_THAT(log, Contains("poke 7 Mute 2 10000"));
    EXPECT_EQ(std::string(dde->pokes.back().begin(), dde->pokes.back().end()), std::string("1\0", 2));
    EXPECT_EQ(Status(), "Playing");
    EXPECT_FALSE(form->RecordButton->isEnabled());
    // Pumps events until the three-second file has played to its end.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return form->State() == rsStopped; }));
    EXPECT_EQ(std::string(dde->pokes.back().begin(), dde->pokes.back().end()), std::string("0\0", 2));
    EXPECT_EQ(Status(), "Stopped");

    // Seeking: one second back from the start stays; forward moves by the file's rate.
    form->StartFileButtonClick();
    // From position 0, a rewind of one second stays at 0 rather than going negative.
    form->RewindButtonClick();
    EXPECT_EQ(form->MediaPlayer().position(), 0u);
    form->FFwdButtonClick();
    // One second forward is 11025 samples at this file's rate.
    EXPECT_EQ(form->MediaPlayer().position(), 11025u);
    EXPECT_EQ(form->PositionPanel->text(), "0:00:01.0");
    EXPECT_EQ(form->TrackBar->Position(), 10);
}

TEST_F(RecorderForm, FileThatCannotBePlayedIsRefusedWithTheBox)
{
    // Text that is not a WAV file.
    testsupport::writeFile(dir / "bad.wav", "not a wave file at all");
    Create();
    answers.push_back((dir / "bad.wav").string());
    form->Open1Click();
    EXPECT_THAT(boxes, ElementsAre("Korvanta Quenda: Could not open the file for playback"));
    EXPECT_FALSE(form->MediaPlayer().isOpen());
    EXPECT_FALSE(form->TrackBar->isEnabled());
    EXPECT_FALSE(form->MenuAction("Properties1Click")->isEnabled());
}

// Record closes the player first; when no recording follows (the save dialog cancelled, or the
// file not made) nothing is left to seek in: the seeking controls and the scale go with the file.
TEST_F(RecorderForm, RecordThatDoesNotStartLeavesNothingToSeek)
{
    WritePlayable("play.wav");
    Create();
    // The empty answer is never queued, so the save dialog finds no answer and is cancelled. The
    // path in a missing folder makes file creation fail with one box.
    for (const std::string& answer : {std::string(), (dir / "no such folder" / "x.wav").string()}) {
        SCOPED_TRACE(answer.empty() ? "cancelled" : answer);
        answers.push_back((dir / "play.wav").string());
        form->Open1Click();
        ASSERT_TRUE(form->TrackBar->isEnabled());
        ASSERT_EQ(form->TrackBar->maximum(), 30);
        ASSERT_TRUE(form->FFwdButton->isEnabled());
        if (!answer.empty())
            answers.push_back(answer);
        boxes.clear();
        form->RecordButtonClick();
        // Cancelling shows no box; the failed file shows one.
        EXPECT_EQ(boxes.size(), answer.empty() ? 0u : 1u);
        EXPECT_EQ(form->State(), rsStopped);
        EXPECT_FALSE(form->MediaPlayer().isOpen());
        for (QWidget* w : {static_cast<QWidget*>(form->StartFileButton), static_cast<QWidget*>(form->RewindButton),
                           static_cast<QWidget*>(form->FFwdButton), static_cast<QWidget*>(form->TrackBar)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // A maximum of 0 shows the scale went with the file.
        EXPECT_EQ(form->TrackBar->maximum(), 0);
        EXPECT_FALSE(form->MenuAction("Properties1Click")->isEnabled());
        EXPECT_TRUE(form->PlayButton->isEnabled());
        EXPECT_TRUE(form->RecordButton->isEnabled());
    }
}

TEST_F(RecorderForm, FileThatCannotBeMadeIsReportedAndNothingStarts)
{
    Create();
    // A path whose folder does not exist, and /dev/full, which is not a regular file. Both must be
    // refused before the capture device is opened.
    for (const std::string& path : {(dir / "no such folder" / "x.wav").string(), std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        boxes.clear();
        log.clear();
        answers.push_back(path);
        form->RecordButtonClick();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0], ::testing::StartsWith("Korvanta Quenda: Cannot "));
        EXPECT_EQ(form->State(), rsStopped);
        // No waveopen in the log: the device was never opened.
        EXPECT_THAT(log, ::testing::Not(Contains("waveopen")));
        EXPECT_TRUE(form->RecordButton->isEnabled());
    }
}

TEST_F(RecorderForm, SettingsAreWrittenAtDestruction)
{
    requestAnswers = {};
    Create();
    // Triggering these actions picks 16 bits and 44,100 Hz; the next trigger unchecks the squelch
    // control.
    for (QAction* a : form->findChild<QMenu*>("Audioformat1")->actions())
        if (a->text() == "16 bit" || a->text() == "44,100 Hz")
            a->trigger();
    form->MenuAction("Squelchcontrolled1Click")->trigger();
    // Settings reach the store only at FormDestroy.
    form->FormDestroy();
    const auto& key = store.keys["\\Software\\Korvanta Communications\\Quenda\\Squelch Controlled Recorder"];
    EXPECT_EQ(key.at("Bits Per Sample"), "16");
    EXPECT_EQ(key.at("Sampling Rate"), "44100");
    EXPECT_EQ(key.at("Squelch Controlled"), "0");
    // The window position is saved too.
    EXPECT_TRUE(key.count("Left") && key.count("Top"));
}

TEST(WaveProperties, CountsGroupedWithTheLocalesSeparator)
{
    struct Case {
        char separator;
        uint64_t value;
        const char* text;
    };
    // Digits are grouped in threes from the right with the locale's separator. A NUL separator
    // means no grouping, and UINT64_MAX checks the widest value.
    for (const Case& c : std::vector<Case>{{',', 0, "0"},
                                           {',', 999, "999"},
                                           {',', 1000, "1,000"},
                                           {',', 661500, "661,500"},
                                           {'.', 1234567, "1.234.567"},
                                           {'\0', 1234567, "1234567"},
                                           {',', UINT64_MAX, "18,446,744,073,709,551,615"}}) {
        platform::LocaleInfo info;
        info.ThousandSeparator = c.separator;
        platform::SetLocale(&info);
        EXPECT_EQ(WithThousands(c.value), c.text);
    }
    // Restores the default locale for later tests.
    platform::SetLocale(nullptr);
}

}  // namespace
