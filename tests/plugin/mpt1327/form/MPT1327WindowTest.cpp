// The MPT1327 window with fake sound and receivers: one count of buffers since tuning shared by the
// window and the decoder, buffers arriving while one is decoded, and the cost of opening a window.
#include "tests/plugin/mpt1327/form/MPT1327WindowFixture.h"
#include "plugin/frame/OrvBrowseForms.h"
#include "components/QelCPUDetect.h"
#include "components/QelStaticText.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

using MPT1327Buffers = MPT1327FakeWindow;

// Each call gives one buffer of 4096 samples, all zero. Only the count of buffers matters to the
// tests that use it, not what they hold.
std::vector<int16_t> Silence() { return std::vector<int16_t>(4096, 0); }

// After three buffers the form's count is 3. A double click on call 1 must tune the secondary
// receiver and set the count back to 0. The next buffer must then read 1 both through the form's
// state and through the decoder, so the window and the decoder share one counter.
TEST_F(MPT1327Buffers, DoubleClickOnACallRestartsTheOneBufferCountWithASecondaryReceiver)
{
    TMPT1327Form* form = Start();
    ASSERT_NE(form, nullptr);
    form->InputTest.State = 2;  // the input-channel test is over
    // The action's data, 2, names the receiver. The assertion after the click checks that the form
    // took the fixture's second fake receiver as its secondary receiver.
    QAction second("Korvanta #2");
    second.setData(2);
    form->None1Click(&second);
    ASSERT_TRUE(form->Secondary().InUse());
    // System 0x1234, control channel 20 and call 1 are set up so that there is a call to double
    // click. Of AddCall's values, only channel 100 is checked, as the place the double click tunes
    // to.
    form->SelectSystem(0x1234);
    form->Decoder().SetControlChannel(20);
    form->Decoder().AddCall(1, 100, 200, 100);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(wave->Deliver(Silence()));
    EXPECT_EQ(form->State().BuffersSinceTune, 3);
    form->Decoder().DoubleClick(1);
    // Receiver 2 of the fake library must now sit on channel 100's frequency, as the decoder
    // computes it.
    EXPECT_EQ(receivers.State(2).Frequency, uint32_t(form->Decoder().FrequencyOfChannel(100)));
    EXPECT_EQ(form->State().BuffersSinceTune, 0);
    ASSERT_TRUE(wave->Deliver(Silence()));
    EXPECT_EQ(form->State().BuffersSinceTune, 1);
    EXPECT_EQ(form->Decoder().BuffersSinceTune(), 1);
}

// Records how deep the decoder is entered, and raises a box while it decodes the first buffer.
class BoxInsideTheDecoder : public TMPT1327Form {
public:
    using TMPT1327Form::TMPT1327Form;
    // depth counts the ProcessSamples calls still running and deepest keeps its maximum. A buffer
    // decoded from inside another would push deepest to 2.
    int depth = 0, deepest = 0;
    std::vector<int16_t> firstSamples;  // first sample of each buffer decoded, in order
    // Runs once, during the first buffer, before the base class decodes it.
    std::function<void()> onFirst;

protected:
    // Wraps the base decoder. It raises depth, records the buffer's mark, fires onFirst on the
    // first buffer only, decodes, then lowers depth. Because depth drops only after the base call
    // returns, any re-entrant decode would be seen.
    void ProcessSamples(const int16_t* first, uint32_t count, uint32_t stride) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        // The marks sit at odd indexes, so first[0] reads the mark only if the form hands over a
        // pointer to the data channel.
        firstSamples.push_back(first[0]);
        // Checking for size 1 keeps the box from being raised again by buffers that are decoded
        // later.
        if (firstSamples.size() == 1 && onFirst)
            onFirst();
        TMPT1327Form::ProcessSamples(first, count, stride);
        --depth;
    }
};

// Buffer 1 raises a box, and the box's handler delivers buffers 2 and 3 while buffer 1 is still
// being decoded. They must not be decoded inside the box (deepest stays 1). They must be decoded
// afterwards in arrival order, and all three are counted.
TEST_F(MPT1327Buffers, BuffersArrivingWhileABoxIsUpWaitAndAreDecodedInOrderAfterwards)
{
    BoxInsideTheDecoder* form = Start<BoxInsideTheDecoder>();
    ASSERT_NE(form, nullptr);
    form->InputTest.State = 2;
    // Builds a marked buffer. For mark 2, b[1], b[3] and so on up to b[4095] are 2, and every even
    // index stays 0.
    auto buffer = [](int16_t mark) {
        std::vector<int16_t> b(4096, 0);
        for (size_t i = 1; i < b.size(); i += 2)
            b[i] = mark;  // the data channel starts as the second sample of each frame
        return b;
    };
    // The box's event loop delivers the next two buffers.
    platform::MessageBox::SetHandler([&](const std::string&, const std::string&, unsigned) {
        // Runs from inside the first ProcessSamples call, so both buffers arrive while buffer 1 is
        // still being decoded.
        wave->Deliver(buffer(2));
        wave->Deliver(buffer(3));
        // Answering IDOK closes the box as if OK were pressed, which lets the decode of buffer 1
        // go on.
        return platform::IDOK;
    });
    form->onFirst = [] { platform::MessageBox::Show("Cannot access the special database file!", "Fatal Error"); };
    ASSERT_TRUE(wave->Deliver(buffer(1)));
    // The handler is cleared so that no later box delivers more buffers.
    platform::MessageBox::SetHandler({});
    EXPECT_EQ(form->deepest, 1);
    EXPECT_EQ(form->firstSamples, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(form->State().BuffersSinceTune, 3);
    // A fourth buffer, delivered normally, is still accepted and decoded once the waiting ones
    // have drained.
    ASSERT_TRUE(wave->Deliver(buffer(4)));
    EXPECT_EQ(form->firstSamples.back(), 4);
}

// Twenty windows are opened and closed, and the processor must be identified only once across all
// of them. The time per window is printed and recorded but not checked.
TEST_F(MPT1327Buffers, TwentyWindowsOpenedAndClosedIdentifyTheProcessorOnce)
{
    constexpr int kWindows = 20;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kWindows; ++i) {
        TMPT1327Form* form = Start();
        ASSERT_NE(form, nullptr);
        // Close only posts a deferred deletion. Sending the posted events destroys the window
        // before the frame is reset, so each round starts from a reset frame.
        form->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OrvFrameResetForTest();
    }
    // Nanoseconds become milliseconds, then are divided by the count. For example, 400,000,000 ns
    // gives 400 ms, which is 20 ms per window.
    const double perWindowMs = double(clock.nsecsElapsed()) / 1e6 / kWindows;
    EXPECT_EQ(TQelCPUDetect::ProcessDetections(), 1);
    std::printf("start-up and close per window: %.2f ms\n", perWindowMs);
    // RecordProperty puts the value into gtest's XML result.
    RecordProperty("StartupMsPerWindow", std::to_string(perWindowMs));
}

}  // namespace

namespace {

using MPT1327BrowserWindows = MPT1327FakeWindow;

// Three systems stored by the window itself, the last one current: 0x0300 with a known base and two
// control channels, 0x0100 with base -1 and traffic channels 3 and 17.
TMPT1327Form* StoreSystems(MPT1327FakeWindow& fixture)
{
    TMPT1327Form* form = fixture.Start();
    form->SelectSystem(0x0300);
    // Edits go through a reference to the current system's record. The browser test expects them
    // to be stored once another system is selected.
    TMPT1327SystemRecord& r = form->Database().Record();
    r.BaseFrequency = 449512500;
    r.Description = "North";
    SetMapBit(r.ControlChannelMap, 20);
    SetMapBit(r.ControlChannelMap, 21);
    // 0x0100 gets no base frequency, so the browser can show neither a base nor control-channel
    // frequencies for it.
    form->SelectSystem(0x0100);
    SetMapBit(form->Database().Record().TrafficChannelMap, 3);
    SetMapBit(form->Database().Record().TrafficChannelMap, 17);
    SetMapBit(form->Database().Record().ControlChannelMap, 5);
    // 0x0200 stays current and holds the two heard radios that the editor's radio list shows.
    form->SelectSystem(0x0200);
    form->Decoder().AddHeardRadio(1, 0x64);
    form->Decoder().AddHeardRadio(1, 0xC8);
    return form;
}

TEST_F(MPT1327BrowserWindows, BrowserListsTheStoredSystemsAndTunesToKnownControlChannels)
{
    TMPT1327Form* form = StoreSystems(*this);
    form->DBBrowseClick();
    ASSERT_TRUE(form->BrowserWindow);
    TOrvDBBrowseForm* b = form->BrowserWindow;
    // The systems are listed in ascending identity order, not in the order they were stored (0300,
    // 0100, 0200). Index 0 is 0x0100, so its channels are shown first.
    ASSERT_EQ(b->SysIDs->count(), 3);
    EXPECT_EQ(b->SysIDs->itemText(0), "0100");
    EXPECT_EQ(b->SysIDs->itemText(2), "0300");
    EXPECT_EQ(b->TrafficChans->count(), 2);
    EXPECT_EQ(b->TrafficChans->item(0)->text(), "3");
    EXPECT_EQ(b->TrafficChans->item(1)->text(), "17");
    EXPECT_EQ(b->BaseFreq->text(), "");
    EXPECT_EQ(b->CtrlChanIdx->text(), "");

    // Base -1: a double click on a control channel tunes nowhere.
    host.calls.clear();
    // With an unknown base no frequency can be computed, so the double click must send nothing to
    // the host.
    b->CtrlChans->setCurrentRow(0);
    b->CtrlChansDblClick();
    EXPECT_TRUE(host.commands().empty());

    b->SysIDs->setCurrentIndex(2);
    EXPECT_EQ(b->Description->text(), "North");
    EXPECT_EQ(b->BaseFreq->text(), "449.5125 MHz");
    ASSERT_EQ(b->CtrlChans->count(), 2);
    // Channel 21 lies at 449512500 + 21 × 25000 = 450037500 Hz, shown as 450.0375. The double
    // click below sends that frequency followed by mode 2.
    EXPECT_EQ(b->CtrlChans->item(1)->text(), "21 - 450.0375");
    b->CtrlChans->setCurrentRow(1);
    b->CtrlChansDblClick();
    EXPECT_EQ(host.commands(), (std::vector<std::pair<int32_t, int32_t>>{{ORV_FREQUENCY, 450037500}, {ORV_MODE, 2}}));

    // "Tune to": the stored control-channel frequency.
    host.calls.clear();
    b->TuneToButtonClick();
    // 450012500 equals 449512500 + 20 × 25000, the frequency of control channel 20.
    EXPECT_EQ(host.commands(), (std::vector<std::pair<int32_t, int32_t>>{{ORV_FREQUENCY, 450012500}, {ORV_MODE, 2}}));

    // A second click shows the same window; closing it frees it.
    form->DBBrowseClick();
    // A second click reuses the open browser. After CloseBtnClick, the form's pointer reads false
    // only once the deferred deletion has been processed.
    EXPECT_EQ(form->BrowserWindow, b);
    b->CloseBtnClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form->BrowserWindow);
}

// With nothing stored and no system selected, every label and list is empty. Neither tune action
// reaches the host.
TEST_F(MPT1327BrowserWindows, EmptyDatabaseShowsNothingAndTunesNowhere)
{
    TMPT1327Form* form = Start();
    form->DBBrowseClick();
    ASSERT_TRUE(form->BrowserWindow);
    TOrvDBBrowseForm* b = form->BrowserWindow;
    EXPECT_EQ(b->SysIDs->count(), 0);
    for (QLabel* text : {b->Description, b->BaseFreq, b->ChanSize, b->CtrlChanIdx, b->CtrlChanFreq})
        EXPECT_EQ(text->text(), "");
    for (QListWidget* list : {b->HeardRadios, b->CtrlChans, b->TrafficChans, b->HeardGroups})
        EXPECT_EQ(list->count(), 0);
    host.calls.clear();
    b->TuneToButtonClick();
    b->CtrlChansDblClick();
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(MPT1327BrowserWindows, EditorStoresOnOKOnlyAndGoesWhenTheSystemChanges)
{
    TMPT1327Form* form = StoreSystems(*this);
    form->SysEditClick();
    ASSERT_TRUE(form->EditorWindow);
    TOrvEditorForm* e = form->EditorWindow;
    // The group list always has 128 rows. The radio list has one row for each heard radio of the
    // current system, 0x0200.
    ASSERT_EQ(e->GroupList->count(), 128);
    ASSERT_EQ(e->RadioList->count(), 2);
    e->RadioList->setCurrentRow(0);
    e->RadioEdit->setText("Car 1");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return in the radio field writes the alias into the selected row as "01:0064 - Car 1" and
    // moves the selection down one row.
    QCoreApplication::sendEvent(e->RadioEdit, &enter);
    EXPECT_EQ(e->RadioList->item(0)->text(), "01:0064 - Car 1");
    EXPECT_EQ(e->RadioList->currentRow(), 1);
    e->GroupList->setCurrentRow(127);
    e->GroupEdit->setText("Fleet");
    QCoreApplication::sendEvent(e->GroupEdit, &enter);
    // Return on the last group row, 127, wraps the selection to row 0.
    EXPECT_EQ(e->GroupList->currentRow(), 0);
    e->Description->setText("South");
    EXPECT_EQ(form->Database().Record().Description, "");  // nothing before OK
    // OK copies the description, group alias 127 and the first radio's alias into the record and
    // updates the caption. It then deletes the editor through a deferred deletion.
    e->OKButtonClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form->EditorWindow);
    EXPECT_EQ(form->Database().Record().Description, "South");
    EXPECT_EQ(form->SysDescr->Caption(), "South");
    EXPECT_EQ(form->Database().Record().GroupAliases[127], "Fleet");
    EXPECT_EQ(form->Database().Record().HeardRadios[0].Alias, "Car 1");

    // Open again and change the system: the editor goes without touching either system.
    form->SysEditClick();
    form->EditorWindow->Description->setText("Wrong");
    // Changing the system while the editor is open closes it and drops the unsaved "Wrong". 0x0300
    // still carries the description it was stored with.
    form->SelectSystem(0x0300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form->EditorWindow);
    EXPECT_EQ(form->Database().Record().Description, "North");
}

}  // namespace
