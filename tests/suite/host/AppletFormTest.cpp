// The applet frame: creation, the DDE callback, the closing mark and each applet's destruction order.
#include "suite/applets/acars/ACARS.h"
#include "suite/host/AppletForm.h"
#include "suite/applets/ctcss/CTCSS.h"
#include "suite/applets/classifier/Classifier.h"
#include "suite/applets/dtmf/DTMF.h"
#include "suite/applets/packet/Packet.h"
#include "suite/applets/recorder/Recorder2.h"
#include "suite/applets/scope/ScopeForm.h"
#include "suite/host/SuiteBox.h"
#include "tests/suite/host/SuiteFakes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// An applet that records what the frame asks of it.
class TRecordingApplet : public TAppletForm {
public:
    // The log pointer is only borrowed, so the fixture's log must outlive every applet made from
    // it; each test destroys its applets before the fixture goes away.
    TRecordingApplet(int32_t receiver, TAppletTraits traits, std::vector<std::string>* log)
        : TAppletForm(receiver, std::move(traits)), log_(log)
    {
    }
    using TAppletForm::SetConversation;
    // Default that LoadSettings falls back to when the key has no "Width" value, and that
    // SaveSettings writes back on destroy; the settings test expects both "load 100" and a stored
    // "321" after it is changed.
    int32_t width = 100;
    // Each (item, value) the frame hands to AdviseValue, in arrival order, with the item spelled
    // as the applet declared it, not as the host sent it.
    std::vector<std::pair<std::string, int32_t>> values;
    // Counts AfterAdviseData calls; the advise test expects one per advise transaction, even when
    // no value was taken.
    int afterAdvise = 0;
    // Counts HostRegistered calls, which the frame makes only when a host registers while there is
    // no conversation.
    int registered = 0;
    // The sample count of each buffer the frame passes to WaveInData, so tests can see which
    // buffers reached the applet and which were dropped while closing.
    std::vector<size_t> buffers;

protected:
    // An applet that opens its input only when it records leaves it closed at creation.
    void CreateSteps() override
    {
        // With FailsWithoutSoundInput the base steps run, opening the input as the creation test
        // logs it; otherwise only settings are read here and the input stays closed, so a failing
        // input cannot mark this applet failed.
        if (Traits().FailsWithoutSoundInput)
            TAppletForm::CreateSteps();
        else
            ReadSettings();
    }
    // Integer returns the current width when the value is missing, so a key without "Width" still
    // logs "load 100"; the log line lets tests count how often settings were actually read.
    void LoadSettings(const TAppletSettings& s) override
    {
        width = s.Integer("Width", width);
        log_->push_back("load " + std::to_string(width));
    }
    // The fake store keeps values as text, so a width of 321 is read back from the store as "321".
    void SaveSettings(TAppletSettings& s) override { s.SetInteger("Width", width); }
    // Only the count is kept; the samples are not read.
    void WaveInData(const int16_t*, size_t count) override { buffers.push_back(count); }
    void AdviseValue(const std::string& item, int32_t value) override { values.emplace_back(item, value); }
    void AfterAdviseData() override { ++afterAdvise; }
    void HostRegistered() override { ++registered; }
    // These hooks log the bare step names that the teardown-order test matches against each
    // applet's expected list.
    void StopApplet() override { log_->push_back("stop"); }
    void CloseLog() override { log_->push_back("log"); }
    void CloseRecordingFile() override { log_->push_back("recording file"); }
    void FreeCaptureBuffers() override { log_->push_back("capture buffers"); }
    // The checked state is read after the trigger, so a checkable item reports its new state: the
    // squelch item, checked at build time, logs "checked 0".
    void MenuClick(const std::string& name, QAction* action) override
    {
        log_->push_back("menu " + name + " checked " + std::to_string(action->isChecked()));
    }

private:
    std::vector<std::string>* log_;
};

// SetUp swaps the global service factories for fakes that write into this fixture's log and keep
// raw pointers to what they made; TearDown puts back default services so no later test calls
// lambdas holding a dead fixture's this.
class AppletFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAppletServices& s = AppletServices();
        // The fake answers a connect with conversation 7 when the host is set to answer and 0
        // otherwise, which the frame treats as no conversation; dde keeps a raw pointer while the
        // frame owns the object.
        s.MakeDdeClient = [this]() -> std::unique_ptr<TDdeClientPort> {
            auto d = std::make_unique<TFakeDde>(&log);
            d->connectAnswer = hostAnswers ? 7 : 0;
            dde = d.get();
            return d;
        };
        // deliverOnReset makes the fake hand back a buffer while the input is being reset, which
        // lets the buffer test check that data arriving during teardown is ignored.
        s.MakeWaveIn = [this]() -> std::unique_ptr<TWaveInPort> {
            auto w = std::make_unique<TFakeWaveIn>(&log, waveFailures);
            w->deliverOnReset = true;
            wave = w.get();
            return w;
        };
        // Every applet made in one test shares this store, so what one applet writes on destroy is
        // what the next one reads.
        s.MakeSettings = [this]() -> std::unique_ptr<TSettingsPort> {
            return std::make_unique<TFakeSettings>(&store, &log);
        };
        // Lets the frame pump Qt's event queue while it waits.
        s.ProcessMessages = [] { QCoreApplication::processEvents(); };
    }
    void TearDown() override { AppletServices() = TAppletServices(); }

    // Always uses receiver 3, which appears as "#3" in the topic; the applet is made with new so
    // callers can either own it in a unique_ptr or track it with a QPointer when the window
    // deletes itself on close.
    TRecordingApplet* Make(TAppletTraits traits)
    {
        auto* a = new TRecordingApplet(3, std::move(traits), &log);
        a->FormCreate();
        return a;
    }

    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeDde* dde = nullptr;
    TFakeWaveIn* wave = nullptr;
    bool hostAnswers = true;
    std::vector<int> waveFailures;
};

// The key name picks the settings key, the single item is what gets advised, and the destroy order
// is what the disconnect test sees as uninit, reset and close, recording file, then the settings
// key being created.
TAppletTraits CtcssLike()
{
    TAppletTraits t;
    t.KeyName = "CTCSS";
    t.Items = {"ScanState"};
    t.DestroyOrder = {dsDde, dsSoundInput, dsRecordingFile, dsSettings};
    return t;
}

TEST_F(AppletFrame, CreationConnectsToTheReceiversTopicAndAdvisesItsItems)
{
    std::unique_ptr<TRecordingApplet> a(Make(CtcssLike()));
    EXPECT_FALSE(a->Failed());
    // Settings are opened before the input, the input is opened and started before DDE is
    // initialised, and advising starts only after the connect returned conversation 7.
    EXPECT_THAT(log, ElementsAre("openkey \\Software\\Korvanta Communications\\Quenda\\CTCSS", "waveopen",
                                 "start 4x4096", "init 2093072", "connect Korvanta|Korvanta #3",
                                 "advstart 7 ScanState 5000"));
    // Each test calls FormDestroy itself before the unique_ptr deletes the window, so teardown
    // runs while the fakes and log are still in place.
    a->FormDestroy();
}

TEST_F(AppletFrame, FailedFlagFollowsHostAndSoundInput)
{
    struct Case {
        bool host;
        bool sound;
        bool failsWithoutSound;
        bool failed;
    };
    // Failure follows the host alone or, for applets that open the input at creation, the input:
    // e.g. {true, false, true} fails because the input did not open, while {true, true, false}
    // does not fail.
    for (const Case& c : std::vector<Case>{{true, true, true, false},
                                           {false, true, true, true},
                                           {true, false, true, true},
                                           {true, true, false, false},
                                           {false, true, false, true}}) {
        log.clear();
        hostAnswers = c.host;
        // Twenty failure entries make the fake input fail to open; an empty list lets it open.
        waveFailures = c.sound ? std::vector<int>{} : std::vector<int>(20, 4);
        TAppletTraits t = CtcssLike();
        t.FailsWithoutSoundInput = c.failsWithoutSound;
        // A handler answering 0 stands in for any box the frame raises during a failed creation,
        // so the loop does not wait on it; it is reset to nullptr straight after creation.
        suitebox::SetHandler([](QWidget*, const std::string&, const std::string&, unsigned) { return 0; });
        std::unique_ptr<TRecordingApplet> a(Make(t));
        suitebox::SetHandler(nullptr);
        EXPECT_EQ(a->Failed(), c.failed) << c.host << c.sound << c.failsWithoutSound;
        // Advise loops start only with both a conversation and an input.
        EXPECT_EQ(std::count(log.begin(), log.end(), "advstart 7 ScanState 5000"),
                  c.host && c.sound && c.failsWithoutSound ? 1 : 0);
        a->FormDestroy();
    }
}

TEST_F(AppletFrame, DdeIsLeftAloneWhenItNeedsTheInputAndTheInputDidNotOpen)
{
    waveFailures = std::vector<int>(20, 4);
    suitebox::SetHandler([](QWidget*, const std::string&, const std::string&, unsigned) { return 0; });
    TAppletTraits t;
    // With this trait the frame creates no DDE client when the input failed, so the factory never
    // runs and dde is still nullptr.
    t.DdeOnlyWithSoundInput = true;
    std::unique_ptr<TRecordingApplet> a(Make(t));
    suitebox::SetHandler(nullptr);
    EXPECT_TRUE(a->Failed());
    EXPECT_EQ(dde, nullptr);
}

// The first applet finds an empty store, skips LoadSettings, and creates the key on destroy; the
// second finds the key but no value, so it loads once and keeps the default.
TEST_F(AppletFrame, SettingsAreReadOnlyFromAKeyThatExistsAndAMissingValueKeepsTheDefault)
{
    const std::string key = "\\Software\\Korvanta Communications\\Quenda\\CTCSS";
    {
        std::unique_ptr<TRecordingApplet> a(Make(CtcssLike()));  // no key: LoadSettings not called
        EXPECT_EQ(std::count(log.begin(), log.end(), "load 100"), 0);
        EXPECT_TRUE(store.keys.empty());
        a->width = 321;
        a->FormDestroy();
        EXPECT_EQ(store.keys[key]["Width"], "321");
    }
    // Clearing the value map leaves the key itself in the store.
    store.keys[key].clear();  // the key exists, the value does not
    log.clear();
    std::unique_ptr<TRecordingApplet> b(Make(CtcssLike()));
    EXPECT_FALSE(b->Failed());
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(std::count(log.begin(), log.end(), "load 100"), 1);
    b->FormDestroy();
}

// Values are read as decimal text up to a NUL or the first 16 bytes: "00000000000000042" is cut to
// "0000000000000004" and gives 4, while "9999999999999999" does not fit in 32 bits and is dropped;
// every transaction is still acknowledged.
TEST_F(AppletFrame, AdviseDataIsAlwaysAcknowledgedAndOnlyDecimalValuesOfKnownItemsAreTaken)
{
    std::unique_ptr<TRecordingApplet> a(Make(CtcssLike()));
    struct Case {
        std::string item;
        std::string data;
        std::vector<std::pair<std::string, int32_t>> values;
    };
    // The data strings are built with explicit lengths, so embedded NULs and anything after them
    // reach the frame.
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const std::vector<Case> cases = {
        {"ScanState", std::string("1\0", 2), {{"ScanState", 1}}},
        {"scanstate", std::string("-5\0", 3), {{"ScanState", -5}}},
        {"ScanState", std::string("7\0trailing", 10), {{"ScanState", 7}}},
        {"ScanState", "0000000000000042", {{"ScanState", 42}}},     // 16 bytes, no terminator
        {"ScanState", "00000000000000042", {{"ScanState", 4}}},     // only the first 16 are read
        {"ScanState", "9999999999999999", {}},                      // not a 32-bit integer
        {"ScanState", std::string("x1\0", 3), {}},
        {"ScanState", "", {}},
        {"Squelch", std::string("3\0", 2), {}},
    };
    for (const Case& c : cases) {
        a->values.clear();
        // Conversation 7 and the receiver-3 topic match what creation set up; only the item and
        // the data vary.
        TDdeTransaction tx{dde::XTYP_ADVDATA, 7, "Korvanta #3", c.item, bytes(c.data)};
        EXPECT_EQ(a->DdeCallback(tx), dde::DDE_FACK) << c.item << " " << c.data;
        EXPECT_EQ(a->values, c.values) << c.item << " " << c.data;
    }
    // Nine cases give nine AfterAdviseData calls, taken values or not.
    EXPECT_EQ(a->afterAdvise, static_cast<int>(cases.size()));
    a->FormDestroy();
}

// An incoming item is cut to room-1 characters and then compared, ignoring case, with the known
// items; with room 16 "SignalStrengthAB" becomes "SignalStrengthA" and is reported as the
// 15-character item.
TEST_F(AppletFrame, LongItemNamesAreCutToTheAdviseBufferBeforeTheyAreCompared)
{
    struct Case {
        size_t room;  // the applet's advise buffer, NUL included
        std::string item;
        std::vector<std::pair<std::string, int32_t>> values;
    };
    // Known items of 14, 15 and 16 characters.
    const std::string i14 = "SignalStrength", i15 = "SignalStrengthA", i16 = "SignalStrengthAB";
    const std::vector<Case> cases = {
        {16, i14, {{i14, 5}}},
        {16, i15, {{i15, 5}}},
        {16, i16, {{i15, 5}}},                   // cut to 15 characters: taken as the 15-character item
        {16, "SignalStrengthAX", {{i15, 5}}},    // 16 characters, cut to the 15-character item
        {16, "SignalStrengthAXYZW", {{i15, 5}}}, // 19 characters, likewise
        {16, "signalstrengthaQ", {{i15, 5}}},    // case is not compared
        {16, "SignalStrengthX", {}},
        {64, i16, {{i16, 5}}},                   // a larger buffer keeps all 16
        {64, "SignalStrengthAX", {}},
        {15, i15, {{i14, 5}}},                   // cut to 14 characters
        {15, "SignalStrengthQ", {{i14, 5}}},
    };
    for (const Case& c : cases) {
        TAppletTraits t;
        t.Items = {i14, i15, i16};
        t.AdviseBufferSize = c.room;
        std::unique_ptr<TRecordingApplet> a(Make(t));
        // Data "5" with its NUL, so every accepted case yields 5.
        TDdeTransaction tx{dde::XTYP_ADVDATA, 7, "Korvanta #3", c.item, {'5', 0}};
        EXPECT_EQ(a->DdeCallback(tx), dde::DDE_FACK) << c.room << " " << c.item;
        EXPECT_EQ(a->values, c.values) << c.room << " " << c.item;
        a->FormDestroy();
    }
}

// An applet with no items answers an advise with 0 instead of an acknowledgement and takes no
// value; poke, request, register and an unknown type 0x1234 all answer 0, and a register does not
// reach HostRegistered without ReconnectsOnRegister.
TEST_F(AppletFrame, AppletWithoutItemsAndOtherTransactionsAnswerZero)
{
    TAppletTraits t;
    std::unique_ptr<TRecordingApplet> a(Make(t));
    EXPECT_EQ(a->DdeCallback({dde::XTYP_ADVDATA, 7, "", "ScanState", {'1', 0}}), 0u);
    EXPECT_TRUE(a->values.empty());
    for (uint32_t type : {dde::XTYP_POKE, dde::XTYP_REQUEST, dde::XTYP_REGISTER, 0x1234u})
        EXPECT_EQ(a->DdeCallback({type, 7, "", "Korvanta", {}}), 0u) << type;
    EXPECT_EQ(a->registered, 0);
    a->FormDestroy();
}

// A register is ignored while conversation 7 exists; after the conversation is cleared, a register
// from any other service name is ignored, and the host's own name matches regardless of case and
// calls HostRegistered once.
TEST_F(AppletFrame, RegistrationReconnectsOnlyWithoutAConversation)
{
    TAppletTraits t;
    t.ReconnectsOnRegister = true;
    t.FailsWithoutSoundInput = false;
    std::unique_ptr<TRecordingApplet> a(Make(t));
    ASSERT_EQ(a->Conversation(), 7u);
    EXPECT_EQ(a->DdeCallback({dde::XTYP_REGISTER, 0, "", "Korvanta", {}}), 0u);
    EXPECT_EQ(a->registered, 0);
    a->SetConversation(0);
    EXPECT_EQ(a->DdeCallback({dde::XTYP_REGISTER, 0, "", "Other", {}}), 0u);
    EXPECT_EQ(a->registered, 0);
    EXPECT_EQ(a->DdeCallback({dde::XTYP_REGISTER, 0, "", "korvanta", {}}), 0u);
    EXPECT_EQ(a->registered, 1);
    a->FormDestroy();
}

// A disconnect for conversation 99 is ignored and the window survives; one for conversation 7
// clears the conversation and closes the window, which deletes itself, so the QPointer goes null.
TEST_F(AppletFrame, OwnDisconnectClosesTheWindowAndAForeignOneIsIgnored)
{
    QPointer<TRecordingApplet> a(Make(CtcssLike()));
    a->show();
    EXPECT_EQ(a->DdeCallback({dde::XTYP_DISCONNECT, 99, "", "", {}}), 0u);
    QCoreApplication::processEvents();
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a->Conversation(), 7u);

    log.clear();
    EXPECT_EQ(a->DdeCallback({dde::XTYP_DISCONNECT, 7, "", "", {}}), 0u);
    EXPECT_EQ(a->Conversation(), 0u);
    // Deletion is deferred, so posted events and DeferredDelete are pumped for up to five rounds
    // until the pointer clears.
    for (int i = 0; i < 5 && !a.isNull(); ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(a.isNull());
    // The conversation is gone: no advise stop and no disconnect, but the instance is let go and settings written.
    EXPECT_THAT(log, ElementsAre("uninit", "reset", "close", "recording file",
                                 "openkey create \\Software\\Korvanta Communications\\Quenda\\CTCSS"));
}

// A buffer at index 2 with 8 samples reaches WaveInData and is then requeued as "requeue 2"; the
// buffer the fake hands back during teardown neither reaches the applet nor is requeued.
TEST_F(AppletFrame, BuffersAreHandledAndQueuedAgainButIgnoredWhileClosing)
{
    std::unique_ptr<TRecordingApplet> a(Make(CtcssLike()));
    int16_t s[8] = {};
    wave->OnData(2, s, 8);
    EXPECT_THAT(a->buffers, ElementsAre(8u));
    EXPECT_EQ(log.back(), "requeue 2");
    log.clear();
    a->FormDestroy();  // the fake hands a buffer back during the reset
    EXPECT_THAT(a->buffers, ElementsAre(8u));
    EXPECT_EQ(std::count(log.begin(), log.end(), "requeue 0"), 0);
}

// An applet that queues its one buffer itself and pokes an owned data handle.
class TQueueingApplet : public TAppletForm {
public:
    // One 8192-byte buffer, none queued at start and none requeued after data, so the input only
    // receives what the applet queues itself; the fake logs this as "start 1x8192 queued 0".
    TQueueingApplet() : TAppletForm(3, CtcssLike()) {}
    using TAppletForm::CreateDataHandle;
    using TAppletForm::PokeDataHandle;
    using TAppletForm::QueueCaptureBuffer;
    int buffers = 0;

protected:
    int CaptureBufferCount() const override { return 1; }
    int CaptureBufferBytes() const override { return 8192; }
    int CaptureBuffersQueuedAtStart() const override { return 0; }
    bool RequeueAfterData() const override { return false; }
    void WaveInData(const int16_t*, size_t) override { ++buffers; }
};

// A data handle belongs to the frame instance: a poke with an owned handle is sent even though the
// fake host refuses it, a poke with an unknown handle sends nothing, and after FormDestroy
// queueing, poking and creating handles do nothing and log nothing.
TEST_F(AppletFrame, CaptureCanStartIdleAndDataHandlesLastAsLongAsTheInstance)
{
    auto a = std::make_unique<TQueueingApplet>();
    a->FormCreate();
    EXPECT_EQ(std::count(log.begin(), log.end(), "start 1x8192 queued 0"), 1);
    const int one = a->CreateDataHandle("1");
    EXPECT_NE(one, 0);
    log.clear();
    a->QueueCaptureBuffer(0);
    int16_t s[4] = {};
    wave->OnData(0, s, 4);
    EXPECT_EQ(a->buffers, 1);
    EXPECT_THAT(log, ElementsAre("requeue 0"));  // queued by the applet only, not again after the data
    EXPECT_FALSE(a->PokeDataHandle("ScanState", one, dde::TIMEOUT_ASYNC));  // the fake host refuses; sent anyway
    EXPECT_FALSE(a->PokeDataHandle("ScanState", one + 1, dde::TIMEOUT_ASYNC));
    // Only the poke made with the owned handle reached the host, carrying the text with its NUL.
    EXPECT_THAT(dde->pokes, ElementsAre(std::vector<uint8_t>{'1', 0}));
    EXPECT_EQ(log.back(), "poke 7 ScanState 2 -1");
    a->FormDestroy();
    log.clear();
    a->QueueCaptureBuffer(0);
    EXPECT_FALSE(a->PokeDataHandle("ScanState", one, dde::TIMEOUT_ASYNC));
    EXPECT_EQ(a->CreateDataHandle("1"), 0);
    EXPECT_TRUE(log.empty());
}

// Each applet's row: its own traits, as the applet builds them, and the order its window must be
// taken down in.
struct Row {
    const char* name;
    TAppletTraits traits;
    std::vector<std::string> steps;
};

// Each applet's traits come from its own traits function, so this table checks the real destroy
// orders rather than values made up here.
std::vector<Row> Rows()
{
    return {
        {"scope", ScopeTraits(), {"DDE", "sound input", "settings"}},
        {"packet", PacketTraits(), {"DDE", "log", "settings", "sound input"}},
        {"dtmf", DTMFTraits(), {"DDE", "log", "settings", "sound input"}},
        {"ctcss", CTCSSTraits(), {"advise stop ScanState", "DDE", "sound input", "recording file", "settings"}},
        {"classifier", ClassifierTraits(), {"advise stop ScanState", "DDE", "sound input"}},
        {"acars", ACARSTraits(), {"DDE", "sound input", "log", "settings"}},
        {"recorder", RecorderTraits(), {"stop", "DDE", "recording file", "capture buffers", "settings"}},
    };
}

// Each applet is created, the log is cleared so only teardown is seen, and FormDestroy runs twice;
// the second call must add nothing, which the single "disconnect 7" also checks.
TEST_F(AppletFrame, EachAppletIsTakenDownInItsOwnOrder)
{
    for (const Row& row : Rows()) {
        log.clear();
        std::unique_ptr<TRecordingApplet> a(Make(row.traits));
        ASSERT_FALSE(a->Failed()) << row.name;
        log.clear();
        a->FormDestroy();
        a->FormDestroy();  // once only
        std::vector<std::string> steps;
        // Log lines become step names: uninit is DDE, close is the sound input, a created settings
        // key is settings, and "advstop 7 ScanState 5000" keeps the text from index 10 to the last
        // space, giving "advise stop ScanState"; other fake lines are skipped.
        for (const std::string& line : log) {
            if (line == "uninit")
                steps.push_back("DDE");
            else if (line == "close")
                steps.push_back("sound input");
            else if (line.rfind("openkey create", 0) == 0)
                steps.push_back("settings");
            else if (line.rfind("advstop 7 ", 0) == 0)
                steps.push_back("advise stop " + line.substr(10, line.rfind(' ') - 10));
            else if (line == "stop" || line == "log" || line == "recording file" || line == "capture buffers")
                steps.push_back(line);
        }
        EXPECT_THAT(steps, ElementsAreArray(row.steps)) << row.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), "disconnect 7"), 1) << row.name;
    }
}

}  // namespace

namespace {

// Each item of a menu as "text [shortcut] {checked} (tag) -disabled", "---" for a separator and
// "text >" for a submenu.
std::vector<std::string> Describe(const QMenu* menu)
{
    // The tag is shown only when it is not zero, so untagged items print without a number in
    // brackets.
    std::vector<std::string> items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            items.push_back("---");
            continue;
        }
        std::string text = a->text().toStdString();
        if (a->menu())
            text += " >";
        if (!a->shortcut().isEmpty())
            text += " [" + a->shortcut().toString().toStdString() + "]";
        if (a->isCheckable())
            text += a->isChecked() ? " {x}" : " { }";
        if (a->data().toInt() != 0)
            text += " (" + std::to_string(a->data().toInt()) + ")";
        if (!a->isEnabled())
            text += " -disabled";
        items.push_back(text);
    }
    return items;
}

// The title is matched exactly, ampersand included; nullptr when no top-level entry has it.
QMenu* TopMenu(QMainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Built from the same menu-record helpers an applet uses: a disabled item, a separator, an Exit
// bound to mcExit, a nested submenu of three radio items in group 2 tagged with their rates, and
// the shared help entry.
TAppletTraits RecorderLikeMenus()
{
    TAppletTraits t;
    t.Caption = "Squelch Controlled Recorder";
    t.ClientWidth = 257;
    t.ClientHeight = 147;
    t.Border = bsSingle;
    t.HelpContext = 109;
    TMenuItem props = MenuItem("&Properties...", "Properties1Click");
    props.Enabled = false;
    t.MainMenu.push_back(SubMenu("&File", "File1",
                                 {MenuItem("&New", "New1Click", "Ctrl+N"), props, MenuSeparator(),
                                  MenuItem("E&xit", "Exit1Click", "Alt+X", mcExit)}));
    std::vector<TMenuItem> rates;
    for (int rate : {11025, 22050, 44100}) {
        TMenuItem item = MenuItem(std::to_string(rate) + " Hz", "SamplingRateClick");
        item.RadioGroup = 2;
        item.Tag = rate;
        item.Checked = rate == 11025;
        rates.push_back(item);
    }
    TMenuItem squelch = MenuItem("&Squelch controlled", "Squelchcontrolled1Click");
    squelch.Checked = true;
    t.MainMenu.push_back(SubMenu("&Options", "Options1", {SubMenu("&Audio format", "Audioformat1", rates), squelch}));
    t.MainMenu.push_back(HelpMenuBarEntry());
    return t;
}

}  // namespace

// The menu bar exists straight after construction, without FormCreate; submenus get their record
// name as object name, which is how findChild finds "Audioformat1".
TEST_F(AppletFrame, MenuBarIsBuiltAsTheRecordListsIt)
{
    TRecordingApplet a(3, RecorderLikeMenus(), &log);
    std::vector<std::string> titles;
    for (QAction* m : a.menuBar()->actions())
        titles.push_back(m->text().toStdString());
    EXPECT_THAT(titles, ElementsAre("&File", "&Options", "&Help"));
    EXPECT_THAT(Describe(TopMenu(a, "&File")),
                ElementsAre("&New [Ctrl+N]", "&Properties... -disabled", "---", "E&xit [Alt+X]"));
    EXPECT_THAT(Describe(TopMenu(a, "&Options")), ElementsAre("&Audio format >", "&Squelch controlled {x}"));
    EXPECT_THAT(Describe(a.findChild<QMenu*>("Audioformat1")),
                ElementsAre("11025 Hz {x} (11025)", "22050 Hz { } (22050)", "44100 Hz { } (44100)"));
    EXPECT_THAT(Describe(TopMenu(a, "&Help")), ElementsAre("&Contents [F1]", "---", "&About..."));
    EXPECT_EQ(a.HelpMenu(), TopMenu(a, "&Help"));
    EXPECT_EQ(a.windowTitle(), "Squelch Controlled Recorder");
}

// Triggering the third rate unchecks the first, and only the triggered item reaches MenuClick;
// Contents opens help with the record's context 109, and an unknown name returns nullptr.
TEST_F(AppletFrame, MenuItemsReachTheAppletByNameWithRadioGroupsExclusive)
{
    int helpContext = -1;
    AppletServices().ShowHelpContext = [&](int context) { helpContext = context; };
    TRecordingApplet a(3, RecorderLikeMenus(), &log);
    QList<QAction*> rates = a.findChild<QMenu*>("Audioformat1")->actions();
    ASSERT_EQ(rates.size(), 3);
    rates[2]->trigger();
    EXPECT_FALSE(rates[0]->isChecked());
    EXPECT_TRUE(rates[2]->isChecked());
    a.MenuAction("Squelchcontrolled1Click")->trigger();
    EXPECT_THAT(log, ElementsAre("menu SamplingRateClick checked 1", "menu Squelchcontrolled1Click checked 0"));
    a.MenuAction("Contents1Click")->trigger();
    EXPECT_EQ(helpContext, 109);
    EXPECT_EQ(a.MenuAction("NoSuchItem"), nullptr);
    // Exit closes the window through the frame; nothing reaches the applet's own handler.
    log.clear();
    a.show();
    // The frame makes its windows delete themselves on close, which the disconnect test relies on;
    // this one lives on the stack, so that is turned off before Exit closes it.
    a.setAttribute(Qt::WA_DeleteOnClose, false);
    a.MenuAction("Exit1Click")->trigger();
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("menu", 0) == 0; }));
}

// A popup help menu replaces the menu bar; its Contents action is also added to the window's own
// actions, so F1 works without the menu being open, using context 108.
TEST_F(AppletFrame, PopUpHelpMenuReplacesTheMenuBarAndItsShortCutWorksInTheWindow)
{
    TAppletTraits t;
    t.HelpContext = 108;
    t.PopupHelpMenu = HelpMenuItems();
    int helpContext = -1;
    AppletServices().ShowHelpContext = [&](int context) { helpContext = context; };
    TRecordingApplet a(3, t, &log);
    EXPECT_EQ(a.findChild<QMenuBar*>(), nullptr);
    ASSERT_NE(a.HelpMenu(), nullptr);
    EXPECT_THAT(Describe(a.HelpMenu()), ElementsAre("&Contents [F1]", "---", "&About..."));
    // F1 belongs to the window as well, so it works without the menu being open.
    QAction* contents = a.MenuAction("Contents1Click");
    EXPECT_TRUE(a.actions().contains(contents));
    contents->trigger();
    EXPECT_EQ(helpContext, 108);
}

TEST_F(AppletFrame, WindowHasTheRecordsClientSizeAndBorder)
{
    struct Case {
        TFormBorder border;
        bool menuBar;
        bool fixed;
    };
    // Single and dialog borders give a fixed size with no maximize button; a sizeable border does
    // neither; the client area is always 300 by 200, and the window grows only by the menu bar's
    // height.
    for (const Case& c : std::vector<Case>{{bsSingle, false, true}, {bsSingle, true, true},
                                           {bsDialog, false, true}, {bsSizeable, true, false}}) {
        // The border is printed as its enum number.
        SCOPED_TRACE(std::to_string(c.border) + (c.menuBar ? " with menu bar" : ""));
        TAppletTraits t;
        t.ClientWidth = 300;
        t.ClientHeight = 200;
        t.Border = c.border;
        if (c.menuBar)
            t.MainMenu = {HelpMenuBarEntry()};
        std::unique_ptr<TRecordingApplet> a(Make(t));
        a->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(a->Client()->size(), QSize(300, 200));
        const int menuHeight = c.menuBar ? a->menuBar()->height() : 0;
        EXPECT_EQ(a->size(), QSize(300, 200 + menuHeight));
        EXPECT_EQ(a->minimumSize() == a->maximumSize(), c.fixed);
        EXPECT_EQ(bool(a->windowFlags() & Qt::WindowMaximizeButtonHint), !c.fixed);
        a->FormDestroy();
    }
}

// The expected position centres the frame geometry on the primary screen: a 1920-wide screen and a
// 500-wide frame give x = left + 710.
TEST_F(AppletFrame, WindowIsCentredAtItsFinalSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto centred = [&](const QWidget& w) {
        const QRect f = w.frameGeometry();
        return QPoint(screen.left() + (screen.width() - f.width()) / 2,
                      screen.top() + (screen.height() - f.height()) / 2);
    };
    // Centred by the frame at creation.
    TAppletTraits t;
    t.ClientWidth = 491;
    t.ClientHeight = 143;
    t.MainMenu = {HelpMenuBarEntry()};
    std::unique_ptr<TRecordingApplet> a(Make(t));
    EXPECT_EQ(a->pos(), centred(*a));
    // Taller than the client height because the menu bar is included, so centring is done at the
    // final size.
    EXPECT_GT(a->height(), 143);
    a->FormDestroy();

    // Centred by the form when it is first shown, wherever it was moved before.
    t.Centred = false;
    t.Position = poScreenCenter;
    std::unique_ptr<TRecordingApplet> b(Make(t));
    b->move(3, 4);
    b->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(b->pos(), centred(*b));
    b->FormDestroy();

    // Neither: the window stays where it was put.
    t.Position = poDesigned;
    std::unique_ptr<TRecordingApplet> c(Make(t));
    c->move(3, 4);
    c->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c->pos(), QPoint(3, 4));
    c->FormDestroy();
}
