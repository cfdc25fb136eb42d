// The decoder window frame in-process, with a fake sound input and fake mixers.
#include "plugin/mpt1327/MPT1327Form.h"
#include "plugin/frame/OrvPluginFrame.h"
#include "components/QelButton.h"
#include "components/QelVUBar.h"
#include "components/QelRichEdit.h"
#include "components/QelTrackBar.h"
#include "tests/plugin/frame/RecordingHost.h"
#include "platform/clock/Clock.h"
#include "platform/instance/NamedLock.h"
#include "platform/settings/Registry.h"
#include "platform/ui/Help.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Tests of the MPT1327 decoder window, run in-process through the plugin frame's Init, Start,
// Notify and Close calls, with sound input and mixers supplied by a fake factory. The DecoderForm
// fixture installs that factory and a recording help sink. Each test builds a window through
// Plugin(), which can set up the ProbeForm before FormCreate runs, and starts it with Start()
// against RecordingHost. Buffers() pushes synthetic stereo sound through the fake input so the
// decoding path runs, and tests then check host calls, mixer calls and the window's state.
// TearDown closes every window and pumps deferred deletions so that no window outlives its test.
const OrvHostWindow kHost = 77;
// The settings key for receiver 2, which is the receiver number Start() passes; tests write to it
// before a start to plant saved settings.
const char* kKey = "\\Software\\Korvanta Communications\\Tollan\\MPT1327\\Receiver 2";

// An MPT1327 window whose protocol hooks a test can watch or make fail.
class ProbeForm : public TMPT1327Form {
public:
    using TMPT1327Form::TMPT1327Form;
    // Running the close sequence from the derived destructor means ProbeForm's own overrides are
    // still the ones dispatched while it runs.
    ~ProbeForm() override { RunCloseSequence(); }
    std::function<void()> onOpenDatabase, onInitDecoder;
    // Each recorded entry is appended at call time, so tests compare the whole vector to check
    // both which hooks ran and in what order.
    std::vector<std::string> hooks;

protected:
    void InitDecoder() override
    {
        if (onInitDecoder)
            onInitDecoder();
    }
    void OpenDatabase() override
    {
        hooks.push_back("OpenDatabase");
        if (onOpenDatabase)
            onOpenDatabase();
    }
    // Records the log box's checked state at the moment of the call; after a restart this shows
    // whether the saved setting reopened the log.
    void LogFileClick() override { hooks.push_back(LogFile->Checked() ? "log on" : "log off"); }
    void StopSecondaryReceiver() override { hooks.push_back("StopSecondary"); }
    void StartSecondaryReceiver() override { hooks.push_back("StartSecondary"); }

public:
    // Tests reset this after Start() so that only the ticks caused by their own buffers and timer
    // calls are counted.
    int decoderTicks = 0;  // the decoder's share of the 50 ms ticks
    int decodedBuffers = 0;
    std::function<void()> onSamples;  // runs as a buffer reaches the decoder

protected:
    // Only counts and does not call the base, so the decoder's periodic scan work never runs in
    // these tests.
    void TrafficScanTick() override { ++decoderTicks; }
    void ProcessSamples(const int16_t* first, uint32_t count, uint32_t stride) override
    {
        ++decodedBuffers;
        // Runs before the base decodes the buffer, so any sound delivered from here arrives while
        // a buffer is still in progress.
        if (onSamples)
            onSamples();
        TMPT1327Form::ProcessSamples(first, count, stride);
    }
};

class DecoderForm : public ::testing::Test {
protected:
    // The factory lambdas read failOpens, recording, withMixer and linked each time a window opens
    // its devices, so a test must set these before Start().
    void SetUp() override
    {
        OrvFrameResetForTest();
        factory.WaveIn = [this] {
            auto w = std::make_unique<TOrvFakeSoundInput>();
            w->FailOpens = failOpens;
            w->Recording = recording;
            // Keeps a pointer to the most recently created input, so after a restart `wave` refers
            // to the new window's device.
            wave = w.get();
            return std::unique_ptr<TOrvSoundInput>(std::move(w));
        };
        factory.Mixer = [this](TOrvMixerDestination d) -> std::unique_ptr<TOrvMixer> {
            if (!withMixer)
                return std::make_unique<TOrvNoMixer>();
            // When linked, both destinations share inLine, so the test sees one line. Otherwise
            // the recording destination gets inLine and the other destination gets outLine.
            auto line = linked ? inLine : (d == mlDestWaveIn ? inLine : outLine);
            // Source 0 is another line; source 1 the line input the window looks for.
            auto m = std::make_unique<TOrvFakeMixer>(1, std::vector{mlSrcOther, mlSrcLine},
                                                     std::vector{std::make_shared<TOrvFakeMixerLine>(), line});
            (d == mlDestWaveIn ? mixerIn : mixerOut) = m.get();
            // mixerIn and mixerOut end up pointing at the last mixer built for each destination.
            return m;
        };
        factory.InputDeviceCount = [] { return 1u; };
        SetOrvSoundFactory(&factory);
        platform::setHelp(&help);
        // Known starting volumes let the close test check that the line is set back to 1000 after
        // the window changed it.
        inLine->Volume[0] = inLine->Volume[1] = 1000;
        outLine->Volume[0] = outLine->Volume[1] = 1000;
    }
    void TearDown() override
    {
        // Iterates over a copy because Close removes the window from OrvWindows, which would
        // invalidate an iterator into the live list.
        for (TOrvDecoderForm* f : std::vector(OrvWindows()))
            f->Close();
        Pump();
        SetOrvSoundFactory(nullptr);
        platform::setHelp(nullptr);
        OrvFrameResetForTest();
    }
    // processEvents alone leaves deleteLater deletions queued when no event loop is running.
    // Sending them explicitly makes sure closed windows are really destroyed before the next
    // check.
    static void Pump()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TOrvPluginInfo Plugin(std::function<void(ProbeForm&)> prepare = {})
    {
        // The prepare hook runs before FormCreate, so failures planted in InitDecoder or
        // OpenDatabase fire during creation. form_ is set first so a test can still reach the
        // window if creation throws.
        return {"MPT1327", [this, prepare](OrvHostWindow w, const OrvReceiverInfo* i, OrvHostCallback c, uint32_t* f,
                                           OrvInstance h) -> TOrvDecoderForm* {
                    auto form = std::make_unique<ProbeForm>(w, i, c, f, h);
                    if (prepare)
                        prepare(*form);
                    form_ = form.get();
                    form->FormCreate();
                    // Ownership passes to the frame, which destroys the window when it closes;
                    // form_ is only a borrowed pointer.
                    return form.release();
                },
                {}};
    }
    int32_t Start(const TOrvPluginInfo& plugin, int32_t maxVolume = 255)
    {
        char name[8];
        // Without a successful Init, Start is refused, as the first test shows.
        EXPECT_EQ(OrvFrameInit(plugin, 0x100, name, 8), 0x100);
        OrvReceiverInfo info{};
        info.receiverNumber = 2;
        info.maxVolume = maxVolume;
        return OrvFrameStart(plugin, kHost, &info, &RecordingHost::Callback, &host.flags);
    }
    void Buffers(int n, int16_t left = 0, int16_t right = 0)
    {
        // 4096 interleaved samples make 2048 stereo frames. Even indexes carry the left channel
        // and odd indexes the right, so `right` is the value the decoder reads as channel 0.
        std::vector<int16_t> samples(4096);
        for (size_t i = 0; i < samples.size(); i += 2) {
            samples[i] = left;
            samples[i + 1] = right;
        }
        for (int i = 0; i < n; ++i)
            wave->Deliver(samples);
    }

    testsupport::TempDir dir;
    // Both variables point into the temporary directory, so settings written by one test never
    // reach another test or the real user's configuration.
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    RecordingHost host;
    platform::RecordingHelp help;
    TOrvSoundFactory factory;
    int failOpens = 0;
    // Copied into each fake input at creation; it makes the window time its decoder by the sound
    // it hears rather than by the clock.
    bool recording = false;  // the input plays a recording, not a card
    bool withMixer = true;
    bool linked = false;
    std::shared_ptr<TOrvFakeMixerLine> inLine = std::make_shared<TOrvFakeMixerLine>();
    std::shared_ptr<TOrvFakeMixerLine> outLine = std::make_shared<TOrvFakeMixerLine>();
    TOrvFakeSoundInput* wave = nullptr;
    TOrvFakeMixer* mixerIn = nullptr;
    TOrvFakeMixer* mixerOut = nullptr;
    ProbeForm* form_ = nullptr;
};

// With no Init call there is no window, so Notify returns 0 and the host receives no calls.
TEST_F(DecoderForm, StartBeforeInitIsRefusedWithoutTakingTheLock)
{
    OrvReceiverInfo info{};
    EXPECT_EQ(OrvFrameStart(Plugin(), kHost, &info, &RecordingHost::Callback, &host.flags), ORV_START_FAILED);
    EXPECT_FALSE(platform::FindAtom(kOrvSingleInstanceAtom));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(OrvFrameNotify(kHost, ORV_FREQUENCY, 1), 0);
}

TEST_F(DecoderForm, ErrorInConstructionFreesTheLockAndRestoresOnlyWhatWasRead)
{
    // Before any host value was read: the host hears nothing at all.
    auto early = Plugin([](ProbeForm& f) { f.onInitDecoder = [] { throw std::runtime_error("no memory"); }; });
    // InitDecoder throws before any host value is read, so nothing has to be restored and the host
    // sees no calls.
    EXPECT_EQ(Start(early), ORV_START_FAILED);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(platform::FindAtom(kOrvSingleInstanceAtom));
    EXPECT_TRUE(OrvWindows().empty());

    // After the six reads: those six go back, then the detach.
    auto late = Plugin([](ProbeForm& f) { f.onOpenDatabase = [] { throw std::runtime_error("bad file"); }; });
    EXPECT_EQ(Start(late), ORV_START_FAILED);
    auto expected = StartReads();
    expected.pop_back();  // the volume read for the track bar comes later
    // After the restored reads, the host sees the same commands a normal close sends.
    for (const auto& c : CloseCommands())
        expected.push_back(c);
    EXPECT_EQ(host.commands(true), expected);
    EXPECT_FALSE(platform::FindAtom(kOrvSingleInstanceAtom));
    // A successful start afterwards shows that the failed construction left no lock or window
    // behind.
    EXPECT_GT(Start(Plugin()), 0) << "a later start works";
}

TEST_F(DecoderForm, ClosingWindowTakesButIgnoresNotifications)
{
    ASSERT_GT(Start(Plugin()), 0);
    ASSERT_EQ(form_->Decoder().TunedFrequency(), 450012500);
    int32_t taken = -1;
    // The notification is sent from inside the input's close, that is, partway through the
    // window's close sequence.
    wave->OnClose = [&] { taken = OrvFrameNotify(kHost, ORV_FREQUENCY, 1); };
    form_->Close();
    // A result of 1 means the frame still accepts the notification for this host; the unchanged
    // frequency shows the window does not act on it.
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(form_->Decoder().TunedFrequency(), 450012500);
    EXPECT_TRUE(OrvWindows().empty());
    Pump();
}

TEST_F(DecoderForm, CloseSequenceRestoresMixersAndWritesSettingsReadNextTime)
{
    ASSERT_GT(Start(Plugin()), 0);
    form_->LogFile->click();
    form_->MuteData->click();
    // Changes the lines behind the window's back, so the close must restore the values read at
    // start: volume 1000 and mute off.
    mixerIn->SetVolume(5);
    mixerOut->SetMute(true);
    form_->Close();
    EXPECT_EQ(inLine->Volume[0], 1000u);
    EXPECT_FALSE(outLine->Mute);
    // A mixer handle of -1 after the close shows both mixers were released.
    EXPECT_EQ(mixerIn->Mixer, -1);
    EXPECT_EQ(mixerOut->Mixer, -1);
    Pump();
    // The single-instance atom is gone only after Pump, because the window is destroyed through
    // deferred deletion.
    EXPECT_FALSE(platform::FindAtom(kOrvSingleInstanceAtom));

    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_TRUE(form_->LogFile->Checked());
    EXPECT_TRUE(form_->MuteData->Checked());
    // The saved log setting makes the start call LogFileClick with the box already checked, right
    // after OpenDatabase.
    EXPECT_EQ(form_->hooks, (std::vector<std::string>{"OpenDatabase", "log on"})) << "the log reopens without asking";
}

TEST_F(DecoderForm, DamagedChannelSizeSettingFallsBackTo25k)
{
    {
        platform::Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // A channel size of 0 is not one of the two steps the buttons offer, so it must be
        // replaced rather than used.
        reg.WriteInteger("Channel Size", 0);
    }
    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_EQ(form_->State().ChannelSize, 25000);
    EXPECT_TRUE(form_->ChanSize25k->Checked());
}

TEST_F(DecoderForm, LinkedMixersAreFoundAndLeftAlonePerBuffer)
{
    linked = true;
    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_TRUE(form_->State().MixerLinked);
    EXPECT_EQ(mixerOut->SourceNumber(), 1) << "the line source";
    // A non-zero secondary receiver is what makes each buffer touch the output mixer at all.
    form_->State().SecondaryReceiver = 2;
    // Each buffer handled sets the output's mute as a whole, and no channel of it.
    for (bool mute : {false, true}) {
        form_->State().MuteData = mute;
        mixerOut->Calls.clear();
        Buffers(3);
        // With linked mixers the window only switches the whole output's mute, once per buffer,
        // with no per-channel volume calls.
        EXPECT_EQ(mixerOut->Calls, std::vector<std::string>(3, mute ? "mute" : "unmute")) << "one per buffer";
        for (const auto& c : mixerOut->Calls)
            EXPECT_EQ(c.rfind("channel", 0), std::string::npos) << c;
    }
}

TEST_F(DecoderForm, BuffersThatArriveDuringABufferWaitAndThoseBeyond64AreDroppedAndTold)
{
    platform::FakeClock clock(1000);
    platform::ScopedClock useClock(clock);
    ASSERT_GT(Start(Plugin()), 0);
    // One buffer is 2048/11025 ≈ 0.186 s of sound; dropped time in the messages is counted in
    // these units.
    const std::vector<int16_t> samples(4096);  // 2048 frames, 0.186 s at 11025 Hz
    int more = 0;
    // Delivers further buffers from inside the decoder to simulate a modal box's event loop
    // pumping sound while one buffer is still being handled.
    form_->onSamples = [&] {
        // A box's event loop inside the decoder delivers that many more buffers.
        for (int n = std::exchange(more, 0); n > 0; --n)
            wave->Deliver(samples);
    };
    struct Round {
        int64_t advanceMs;
        int arriving;  // during the first buffer
        std::string line;
    };
    const std::string why = ": it came while a box was open and 64 buffers were waiting already.\n";
    // Trace of the counts: 70 arriving means 64 wait and 6 are dropped, but the report is printed
    // at the first drop, so it says 1 buffer (0.19 s). Round three drops 2 more, without a
    // message. Round four drops 1 more, giving 9 in total, and 9 × 0.186 ≈ 1.67 s.
    const std::vector<Round> rounds = {
        {0, 64, ""},                                                   // all wait
        {0, 70, "MPT1327: 0.19 s of sound in 1 buffer dropped so far" + why},  // told at the first drop
        {1000, 66, ""},                                                        // within 5 s: counted only
        {5000, 65, "MPT1327: 1.67 s of sound in 9 buffers dropped so far" + why},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.arriving);
        clock.advance(r.advanceMs);
        more = r.arriving;
        const int before = form_->decodedBuffers;
        testing::internal::CaptureStderr();
        wave->Deliver(samples);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
        // Only the first 64 nested buffers are decoded after the outer buffer; the rest are
        // dropped.
        EXPECT_EQ(form_->decodedBuffers - before, 1 + std::min(r.arriving, 64)) << "each once, in order";
    }
    testing::internal::CaptureStderr();
    form_->Close();
    // On close, the final total is printed with "in all", even though no new drop happened since
    // the last message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MPT1327: 1.67 s of sound in 9 buffers dropped in all" + why);
    Pump();
}

TEST_F(DecoderForm, UnlinkedWithSecondaryMutesTheChannelTheDataIsReadFrom)
{
    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_FALSE(form_->State().MixerLinked);
    form_->State().SecondaryReceiver = 2;
    form_->MuteData->click();
    mixerOut->Calls.clear();
    Buffers(1);
    // Data channel 0 is carried in the second (right) sample, which is mixer channel 1, so the
    // "channel 1 0" call sets that channel to zero before the whole output is unmuted.
    ASSERT_EQ(form_->InputTest.DataChannel, 0);
    EXPECT_EQ(mixerOut->Calls, (std::vector<std::string>{"channel 1 0", "unmute"}));
}

TEST_F(DecoderForm, AutoVolumeLowersTheReceiverOnAFullScaleInput)
{
    ASSERT_GT(Start(Plugin()), 0);
    form_->AutoVolume->click();
    // Called directly after the click so the handler is sure to have run and the volume slider is
    // disabled.
    form_->AutoVolumeClick();
    EXPECT_FALSE(form_->RxVolume->isEnabled());
    ASSERT_EQ(form_->RxVolume->value(), 77);
    host.calls.clear();
    // A full-scale level lowers the receiver volume by one step per buffer: 77 becomes 76, 75 and
    // then 74, and each step is sent to the host.
    Buffers(3, 0, 32767);  // channel 0 is read from the second sample
    EXPECT_EQ(form_->RxVolume->value(), 74);
    std::vector<int32_t> volumes;
    for (const auto& c : host.calls)
        if (c.code == ORV_SET_VOLUME)
            volumes.push_back(c.param);
    EXPECT_EQ(volumes, (std::vector<int32_t>{76, 75, 74}));
    // The sound volume is derived from the receiver volume on a 0–65535 scale: 74 × 65535 / 255 =
    // 19018.
    EXPECT_EQ(form_->SoundVolume->value(), 74 * 65535 / 255);
}

// The buffer's way reads the decoding state, never a control: each switch shows the opposite of
// the state, and the speakers and the host's data output follow the state.
TEST_F(DecoderForm, BuffersFollowTheDecodingStateNotTheSwitches)
{
    ASSERT_GT(Start(Plugin()), 0);
    // Existing comment covers it; no addition.
    form_->InputTest.State = 2;  // settled on channel 0: every buffer is handled
    struct Case {
        int32_t secondary;
        bool mute, discrim;
        std::vector<std::string> speakers;
        int32_t dataOutput;
    } cases[] = {
        {0, false, false, {"unmute"}, 0},
        {0, false, true, {"unmute"}, 0},
        {0, true, false, {"mute"}, 0},
        {0, true, true, {"mute"}, 1},
        {2, false, false, {"channel 1 1000", "unmute"}, 0},
        {2, true, false, {"channel 1 0", "unmute"}, 0},
        {2, true, true, {"channel 1 0", "unmute"}, 1},
    };
    for (const Case& c : cases) {
        const std::string name = "secondary " + std::to_string(c.secondary) + " mute " + std::to_string(c.mute) +
                                 " discrim " + std::to_string(c.discrim);
        // The switches are set to the opposite of the state, so any call that read a control
        // instead of the state would produce the wrong mixer or host calls.
        form_->MuteData->SetCheck(!c.mute);
        form_->DataOut->setChecked(!c.discrim);
        form_->AudioOut->setChecked(c.discrim);
        form_->State().MuteData = c.mute;
        form_->State().DataOut = c.discrim;
        form_->State().SecondaryReceiver = c.secondary;
        mixerOut->Calls.clear();
        host.calls.clear();
        Buffers(1);
        EXPECT_EQ(mixerOut->Calls, c.speakers) << name;
        std::vector<int32_t> outputs;
        for (const auto& call : host.calls)
            if (call.code == ORV_SET_DATA_OUTPUT)
                outputs.push_back(call.param);
        // Exactly one data-output call per buffer. It sends 1 only when both mute and discrim are
        // set; with a secondary receiver the per-channel volume is 1000 when unmuted and 0 when
        // muted.
        EXPECT_EQ(outputs, std::vector<int32_t>{c.dataOutput}) << name;
    }
}

// Automatic volume goes by the state too, whatever its switch shows.
TEST_F(DecoderForm, AutoVolumeFollowsTheDecodingStateNotItsSwitch)
{
    for (const bool on : {true, false}) {
        // Each pass starts a fresh window and closes it at the end, because the single-instance
        // rule allows only one window at a time.
        ASSERT_GT(Start(Plugin()), 0);
        form_->AutoVolume->SetCheck(!on);
        form_->State().AutoVolume = on;
        ASSERT_EQ(form_->RxVolume->value(), 77);
        Buffers(3, 0, 32767);
        EXPECT_EQ(form_->RxVolume->value(), on ? 74 : 77) << on;
        form_->Close();
        Pump();
    }
}

// Automatic volume steps from the volumes the state holds: sliders moved behind its back (no
// handler run) change neither the host's volume, the recording mixer's, nor where the sliders end.
TEST_F(DecoderForm, AutoVolumeStepsFromTheStateNotTheSliders)
{
    ASSERT_GT(Start(Plugin()), 0);
    form_->State().AutoVolume = true;
    ASSERT_EQ(form_->RxVolume->value(), 77);
    {
        // Blocking signals keeps the sliders' handlers from running, so the state's volumes stay
        // at 77 while the sliders show 500.
        const QSignalBlocker quietRx(form_->RxVolume), quietSound(form_->SoundVolume);
        form_->RxVolume->setRange(0, 1000);
        form_->RxVolume->setValue(500);
        form_->SoundVolume->setValue(500);
    }
    host.calls.clear();
    mixerIn->Calls.clear();
    Buffers(3, 0, 32767);
    std::vector<int32_t> volumes;
    for (const auto& c : host.calls)
        if (c.code == ORV_SET_VOLUME)
            volumes.push_back(c.param);
    EXPECT_EQ(volumes, (std::vector<int32_t>{76, 75, 74}));
    std::vector<std::string> mixer;
    // 76, 75 and 74 scale to 19532, 19275 and 19018 on the 0–65535 scale, so each mixer volume is
    // computed from the state's receiver volume, not from the slider's 500.
    for (int v : {76, 75, 74})
        mixer.push_back("volume " + std::to_string(v * 65535 / 255));
    EXPECT_EQ(mixerIn->Calls, mixer);
    EXPECT_EQ(form_->RxVolume->value(), 74);
    EXPECT_EQ(form_->SoundVolume->value(), 74 * 65535 / 255);
    EXPECT_EQ(form_->State().RxVolume, 74);
    EXPECT_EQ(form_->State().SoundVolume, 74 * 65535 / 255);
}

// A slider the user moves and a mixer changed outside are what the state holds from then on.
TEST_F(DecoderForm, SlidersAndTheMixerKeepTheStatesVolumes)
{
    ASSERT_GT(Start(Plugin()), 0);
    form_->RxVolume->setValue(40);
    EXPECT_EQ(form_->State().RxVolume, 40);
    form_->SoundVolume->setValue(1234);
    EXPECT_EQ(form_->State().SoundVolume, 1234);
    // A volume change made outside the window is copied into both the state and the slider.
    mixerIn->ChangeOutside(4321);
    EXPECT_EQ(form_->State().SoundVolume, 4321);
    EXPECT_EQ(form_->SoundVolume->value(), 4321);
    host.calls.clear();
    form_->State().AutoVolume = true;
    Buffers(1, 0, 32767);
    // One full-scale buffer steps from the user's 40 down to 39. The sound volume is then
    // recomputed as 39 × 65535 / 255 = 10023, replacing the 4321 set from outside.
    EXPECT_EQ(form_->RxVolume->value(), 39);
    EXPECT_EQ(form_->SoundVolume->value(), 39 * 65535 / 255);
}

// The channel step is kept once: the buttons' choice is the step the decoder's arithmetic uses,
// and a step the decoder takes from a system is the one the buttons show.
TEST_F(DecoderForm, TheChannelStepChosenIsTheOneTheDecoderUses)
{
    ASSERT_GT(Start(Plugin()), 0);
    TMPT1327Decoder& d = form_->Decoder();
    struct Step {
        TQelButton* button;
        uint16_t step;
    } steps[] = {{form_->ChanSize12k5, 12500}, {form_->ChanSize25k, 25000}, {form_->ChanSize12k5, 12500}};
    for (const Step& s : steps) {
        s.button->click();
        EXPECT_EQ(form_->State().ChannelSize, s.step);
        EXPECT_EQ(d.ChannelSize(), s.step);
        // Channels two apart lie two steps apart, for example 25000 Hz apart at a 12500 Hz step,
        // which shows the decoder's arithmetic uses the chosen step.
        EXPECT_EQ(d.FrequencyOfChannel(3) - d.FrequencyOfChannel(1), 2 * s.step);
    }
    // A step set from the decoder's side must also update the state and the radio buttons.
    d.AssignChannels(25000, -1, -1);
    EXPECT_EQ(form_->State().ChannelSize, 25000);
    EXPECT_TRUE(form_->ChanSize25k->Checked());
    EXPECT_FALSE(form_->ChanSize12k5->Checked());

    form_->ChanSize12k5->click();
    form_->Close();
    Pump();
    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_EQ(form_->Decoder().ChannelSize(), 12500) << "the step written at the close is the one used";
}

TEST_F(DecoderForm, ZeroMaximumVolumeDoesNotDivideByZero)
{
    // A maximum volume of 0 is passed to the window and the sound volume is then computed from it.
    ASSERT_GT(Start(Plugin(), 0), 0);
    form_->AutoVolume->click();
    Buffers(2, 0, 100);
    EXPECT_EQ(form_->SoundVolume->value(), 0);
}

TEST_F(DecoderForm, OpenHelpWindowStopsCaptureUntilItCloses)
{
    ASSERT_GT(Start(Plugin()), 0);
    help.ShowTopic(form_->PluginDir() + "Marlet.hlp", "mpt1327_system_monitor");
    // The timer tick is what checks for an open help window; it closes the capture while help is
    // showing and reopens it on a later tick.
    form_->StartupTimerTimer();
    EXPECT_FALSE(wave->IsOpen());
    help.Close(form_->PluginDir() + "Marlet.hlp");
    form_->StartupTimerTimer();
    EXPECT_TRUE(wave->IsOpen());
}

TEST_F(DecoderForm, FailedReopenAfterHelpIsReportedOnceWithoutStackingAndRetried)
{
    ASSERT_GT(Start(Plugin()), 0);
    help.ShowTopic(form_->PluginDir() + "Marlet.hlp", "mpt1327_system_monitor");
    form_->StartupTimerTimer();
    help.Close(form_->PluginDir() + "Marlet.hlp");
    ASSERT_FALSE(wave->IsOpen());

    // The card is busy for a while. The error box's event loop fires the timer again inside it.
    wave->FailOpens = 4;
    int nested = 0;
    wave->OnOpenFailed = [&] {
        // Each failed open fires the timer again from inside the failure, four times in all, to
        // simulate a modal error box whose event loop keeps ticking.
        if (++nested < 5)
            form_->StartupTimerTimer();
    };
    wave->Calls.clear();
    for (int tick = 0; tick < 6; ++tick)
        form_->StartupTimerTimer();
    // One reported open (its box), quiet single attempts after it until the card is free.
    EXPECT_EQ(wave->Calls, (std::vector<std::string>{"open", "try-open", "try-open", "try-open", "try-open"}));
    EXPECT_TRUE(wave->IsOpen());

    // A later failure is reported again.
    help.ShowTopic(form_->PluginDir() + "Marlet.hlp", "mpt1327_system_monitor");
    form_->StartupTimerTimer();
    help.Close(form_->PluginDir() + "Marlet.hlp");
    wave->FailOpens = 1;
    wave->Calls.clear();
    form_->StartupTimerTimer();
    form_->StartupTimerTimer();
    // After a successful open the reporting is reset, so the next failure is reported again with
    // "open" before a quiet retry succeeds.
    EXPECT_EQ(wave->Calls, (std::vector<std::string>{"open", "try-open"}));
}

TEST_F(DecoderForm, HelpRequestsReachTheHelpFileAtTheirContextsAndTopic)
{
    ASSERT_GT(Start(Plugin()), 0);
    const std::string file = form_->PluginDir() + "Marlet.hlp";
    struct Case {
        const char* what;
        QWidget* control;
        QEvent::Type type;
        int context;
    };
    const Case cases[] = {
        {"? on the window", form_, QEvent::WhatsThis, 10000},
        {"? on the call grid", form_->Disp, QEvent::WhatsThis, 10000},
        {"? on the receiver volume", form_->RxVolume, QEvent::WhatsThis, 10600},
        {"? on the level bar", form_->AudioLevel, QEvent::WhatsThis, 10600},
        {"F1 on the automatic volume", form_->AutoVolume, QEvent::KeyPress, 10600},
        {"F1 on the log button", form_->LogFile, QEvent::KeyPress, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        help.requests.clear();
        if (c.type == QEvent::WhatsThis) {
            QHelpEvent query(QEvent::QueryWhatsThis, QPoint(1, 1), c.control->mapToGlobal(QPoint(1, 1)));
            // The event is ignored first, so acceptance proves the control itself agreed to give
            // What's This help before the real request is sent.
            query.ignore();
            QCoreApplication::sendEvent(c.control, &query);
            EXPECT_TRUE(query.isAccepted());
            QHelpEvent what(QEvent::WhatsThis, QPoint(1, 1), c.control->mapToGlobal(QPoint(1, 1)));
            QCoreApplication::sendEvent(c.control, &what);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QCoreApplication::sendEvent(c.control, &key);
        }
        ASSERT_EQ(help.requests.size(), 1u);
        EXPECT_EQ(help.requests[0].helpFile, file);
        EXPECT_EQ(help.requests[0].topic, "");
        EXPECT_EQ(help.requests[0].context, c.context);
    }

    // FormHelp takes the '?' requests itself and leaves every other command to the caller.
    bool callHelp = true;
    help.requests.clear();
    // Command 8 is handled here: one request is made and callHelp is cleared. Command 1 returns
    // true but leaves callHelp set and makes no request.
    EXPECT_TRUE(form_->FormHelp(8, 10600, callHelp));
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(help.requests.size(), 1u);
    EXPECT_TRUE(form_->FormHelp(1, 10000, callHelp));
    EXPECT_TRUE(callHelp);
    EXPECT_EQ(help.requests.size(), 1u);

    // The Help button, clicked.
    help.requests.clear();
    const QPoint mid(form_->HelpButton->width() / 2, form_->HelpButton->height() / 2);
    // A full press and release is sent, because the button acts on a click rather than on the
    // press alone.
    QMouseEvent press(QEvent::MouseButtonPress, mid, form_->HelpButton->mapToGlobal(mid), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, mid, form_->HelpButton->mapToGlobal(mid), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_->HelpButton, &press);
    QCoreApplication::sendEvent(form_->HelpButton, &release);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].topic, "mpt1327_system_monitor");
    EXPECT_EQ(help.requests[0].helpFile, file);
}

TEST(DecoderFormHelpPage, ThePluginsHelpPageHoldsEveryTopicTheWindowAsksFor)
{
    const std::string file = (testsupport::buildDir() / "lib" / "Marlet.hlp").string();
    // An empty page path would mean no page was found for the help file, so the read below would
    // check nothing.
    ASSERT_FALSE(platform::HelpPage(file).empty());
    const std::string page = testsupport::readFile(platform::HelpPage(file));
    for (const char* anchor : {"name=\"mpt1327_system_monitor\"", "name=\"context-10000\"", "name=\"context-10600\"",
                               "<title>Korvanta Trunking Decoder - MPT1327</title>"})
        EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST(DecoderFormPluginDir, EmptyOrOverlongPathFallsBackToTheLibrarysFolder)
{
    // The variable is removed entirely, so `own` is the fallback directory used when no path is
    // set at all.
    testsupport::ScopedEnv unset("ORV_PLUGIN_PATH", "");
    ::unsetenv("ORV_PLUGIN_PATH");
    const std::string own = OrvPluginDir();
    ASSERT_NE(own, "/");
    ASSERT_EQ(own.back(), '/');
    struct Case {
        std::string value;
        std::string dir;
    };
    const Case cases[] = {
        {"/tmp/plugins", "/tmp/plugins/"},
        {"/tmp/plugins/", "/tmp/plugins/"},
        {"", own},
        {"/" + std::string(600, 'x'), own},
        {"/" + std::string(510, 'y'), "/" + std::string(510, 'y') + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 20));
        testsupport::ScopedEnv path("ORV_PLUGIN_PATH", c.value);
        EXPECT_EQ(OrvPluginDir(), c.dir);
    }
}

TEST_F(DecoderForm, StatusClockShowsDateThenTime)
{
    ASSERT_GT(Start(Plugin()), 0);
    // Replacing Now pins the clock so the label text can be checked exactly.
    form_->Now = [] { return QDateTime(QDate(2026, 12, 9), QTime(14, 5, 33)); };
    form_->StartupTimerTimer();
    // The date comes first with the day leading, and the time follows after three spaces.
    EXPECT_TRUE(form_->StatusClock->text().endsWith("2026   14:05:33")) << form_->StatusClock->text().toStdString();
    EXPECT_TRUE(form_->StatusClock->text().startsWith("09 "));
}

TEST_F(DecoderForm, ARecordingTimesTheDecoderBySoundACardByTheClock)
{
    // Buffers of 2048 stereo frames at 11025 Hz (185.8 ms each), and timer ticks that come at any
    // pace: a card's decoder ticks with the timer; a recording's with every 50 ms of its sound, and
    // its time of hearing is the clock's time at the open moved on by the sound heard.
    struct Case { bool recording; int buffers, timerTicks, decoderTicks; int heardMs; };
    const Case cases[] = {
        {false, 17, 3, 3, 0},
        {false, 0, 5, 5, 0},
        {true, 17, 3, 63, 3157},  // 17 x 2048 frames = 3.1575 s of sound: 63 whole ticks
        {true, 1, 0, 3, 185},
        {true, 0, 5, 0, 0},
    };
    const QDateTime opened(QDate(2026, 12, 9), QTime(23, 59, 58));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.recording ? "recording, " : "card, ") << c.buffers << " buffers");
        recording = c.recording;
        // Now is fixed before FormCreate runs, so the time captured at the open is `opened`.
        ASSERT_GT(Start(Plugin([&](ProbeForm& f) { f.Now = [opened] { return opened; }; })), 0);
        ASSERT_EQ(form_->SoundTimed(), c.recording);
        form_->decoderTicks = 0;
        Buffers(c.buffers);
        for (int i = 0; i < c.timerTicks; ++i)
            form_->StartupTimerTimer();
        EXPECT_EQ(form_->decoderTicks, c.decoderTicks);
        EXPECT_EQ(form_->HeardNow(), opened.addMSecs(c.heardMs));
        // The seconds of the heard time are checked separately, through the local-time path,
        // against the same expected time.
        EXPECT_EQ(form_->HeardTime(form_->LocalTime()).Second, opened.addMSecs(c.heardMs).time().second());
        form_->Close();
        Pump();
    }
}

TEST_F(DecoderForm, PowerEventsStopAndStartTheSecondaryReceiver)
{
    ASSERT_GT(Start(Plugin()), 0);
    form_->hooks.clear();
    // Suspend and resume reach the window through the shared power events, while the query from
    // OnPowerBroadcast is answered with 1 and stops nothing.
    TOrvPowerEvents::Instance().Broadcast(pbtSuspend);
    TOrvPowerEvents::Instance().Broadcast(pbtResumeSuspend);
    EXPECT_EQ(form_->OnPowerBroadcast(pbtQuerySuspend), 1);
    EXPECT_EQ(form_->hooks, (std::vector<std::string>{"StopSecondary", "StartSecondary"}));
}

TEST_F(DecoderForm, HostVolumeNotificationMovesTheBarWithoutAnEcho)
{
    ASSERT_GT(Start(Plugin()), 0);
    host.calls.clear();
    // A host volume of 500 is above the maximum of 255 that Start passes, and the bar stops at
    // 255. No volume is sent back, so the host does not hear its own change.
    EXPECT_EQ(OrvFrameNotify(kHost, ORV_VOLUME, 500), 1);
    EXPECT_EQ(form_->RxVolume->value(), 255);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(DecoderForm, WithoutMixerItsControlsAreDisabled)
{
    withMixer = false;
    // With no mixer, the window still starts, but its mixer-driven controls are disabled.
    ASSERT_GT(Start(Plugin()), 0);
    EXPECT_FALSE(form_->AutoVolume->isEnabled());
    EXPECT_FALSE(form_->SoundVolume->isEnabled());
    EXPECT_FALSE(form_->MuteData->isEnabled());
}

}  // namespace
