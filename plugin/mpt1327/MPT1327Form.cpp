/*
 * The MPT1327 decoder window, built on TOrvDecoderForm and acting as TMPT1327DecoderClient for its
 * own decoder_. Audio goes from ProcessSamples into receiver_, which feeds decoder_; decoder_
 * calls back here to print lines, log calls, update labels, tune the receivers and select systems.
 * The system record lives in database_. record_ is built from that record and is what decoder_
 * reads and marks. A system change goes through SelectSystem, which saves the old system and loads
 * the new one via database_, then passes the loaded channel state back to decoder_. The browser
 * reads stored systems from the same storage, and the editor applies its changes to the current
 * record.
 */
#include "plugin/mpt1327/MPT1327Form.h"

#include "plugin/mpt1327/MPT1327AboutForm.h"
#include "plugin/frame/OrvFrameLogic.h"
#include "components/QelButton.h"
#include "components/QelRichEdit.h"
#include "components/QelStaticText.h"
#include "plugin/frame/SystemBrowse.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Codepage.h"
#include "platform/ui/Locale.h"

#include <QLabel>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

TMPT1327OnAirGrid::TMPT1327OnAirGrid(TMPT1327Decoder& decoder, QWidget* parent)
    : TOrvOnAirGrid({{kColumnWidth, kColumnWidth, kColumnWidth, kColumnWidth}, false, true}, parent)
{
    // Each grid callback reads decoder_'s live call list and channel state.
    CellText = [&decoder](int column, int row) { return decoder.CellText(column, row); };
    CellColour = [&decoder](int row, bool selected) { return decoder.CellColour(row, selected); };
    // The same kColumnWidth and kRowHeight the grid is laid out with, so the hint's cell
    // arithmetic matches the drawing.
    Hint = [&decoder](int x, int y, int topRow) { return decoder.HintAt(x, y, kColumnWidth, kRowHeight, topRow); };
    OnDoubleClick = [&decoder](int row) { decoder.DoubleClick(row); };
    OnClear = [&decoder] { decoder.ClearCalls(); };
}

TOrvFormConfig TMPT1327Form::MakeConfig()
{
    TOrvFormConfig c;
    c.Name = "MPT1327";
    c.RegistryKey = "\\Software\\Korvanta Communications\\Tollan\\MPT1327\\Receiver ";
    c.HelpFile = "Marlet.hlp";
    c.HelpTopic = "mpt1327_system_monitor";
    c.LogFileName = "MPT1327_Log";
    c.RecFileName = "MPT1327.wav";
    c.AboutLine = "Trunking Decoder - MPT1327";
    // ResetReceiver works the bit timing out from WaveIn's rate rather than from this setting.
    c.SamplesPerSec = 11025;
    c.InBufferSize = 8192;
    c.ValidThreshold = 5;
    return c;
}

TMPT1327Form::TMPT1327Form(OrvHostWindow hostWindow, const OrvReceiverInfo* info, OrvHostCallback callback,
                           uint32_t* flags, OrvInstance instance, TReceiverLibrary& receivers)
    : TOrvDecoderForm(MakeConfig(), hostWindow, info, callback, flags, instance),
      database_(OrvPluginDir() + kDatabaseName),
      record_(database_.Record()),
      decoder_(*this, record_, State()),
      receiver_(decoder_),
      log_(platform::Locale().ListSeparator),
      secondary_(receivers, *this)
{
    // Database notices for the user are shown as message boxes.
    database_.SetReport(&databaseBoxes_);
    MPT1327DemodSetting(afsk1_);
    MPT1327DemodSetting(afsk2_);

    auto* messages = new QLabel("Messages:", this);
    messages->setGeometry(10, 2, 200, 16);
    messages->setStyleSheet("color: white");
    RE1 = new TQelRichEdit(this);
    RE1->setObjectName("RE1");
    RE1->setGeometry(10, 20, 390, 150);
    RE1->setReadOnly(true);
    // Black pane, lime bold text by default.
    QPalette pane = RE1->palette();
    pane.setColor(QPalette::Base, Qt::black);
    pane.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
    RE1->setPalette(pane);
    QFont bold = RE1->font();
    bold.setBold(true);
    RE1->setFont(bold);
    auto* onAir = new QLabel("On air:", this);
    onAir->setGeometry(10, 176, 200, 16);
    onAir->setStyleSheet("color: white");
    Disp = new TMPT1327OnAirGrid(decoder_, this);
    Disp->setObjectName("Disp");
    // Seven row pitches of kRowHeight + 1, the caption row plus six calls, the same pitch HintAt
    // divides by.
    Disp->setGeometry(10, 194, Disp->GridWidth(), 7 * (TMPT1327OnAirGrid::kRowHeight + 1));

    UseSecondaryMenu(secondary_);
    RetToCtrl->OnClick = [this](QObject*) { RetToCtrlClick(); };
    DBBrowse->OnClick = [this](QObject*) { DBBrowseClick(); };
    SysEdit->OnClick = [this](QObject*) { SysEditClick(); };
}

TMPT1327Form::~TMPT1327Form() { RunCloseSequence(); }

TMPT1327Channels TMPT1327Form::channels() const
{
    // A snapshot of decoder_'s channel state for the database; the tuned frequency is converted to
    // unsigned.
    return {uint32_t(decoder_.TunedFrequency()), decoder_.ChannelSize(), decoder_.CurrentChannel(),
            decoder_.ControlChannel()};
}

void TMPT1327Form::SetChannelSize(int32_t size)
{
    // The decoder keeps the step in the window's state, works the base frequency out again and
    // has the radios show it.
    decoder_.SetChannelSize(ValidChannelSize(size));
}

// The flag is not used: the buttons are redrawn by ShowChannelSize.
void TMPT1327Form::ChannelSizeShown(bool) { ShowChannelSize(); }

void TMPT1327Form::InitDecoder() { decoder_.ClearCalls(); }

void TMPT1327Form::OpenDatabase() { database_.OpenDatabase(); }

void TMPT1327Form::LogFileClick() { SwitchLogFile(log_); }

void TMPT1327Form::ResetReceiver()
{
    const int32_t rate = int32_t(WaveIn->SamplesPerSec);
    // Samples per bit rounded to the nearest whole number at 1200 bits per second. Example: 11025
    // gives 11625 / 1200 = 9 and a HalfBit of 4.
    SamplesPerBit = (rate + 600) / 1200;
    HalfBit = SamplesPerBit / 2;
    receiver_.SetSamplingRate(WaveIn->SamplesPerSec);
    MPT1327DemodSetting(afsk1_, WaveIn->SamplesPerSec);
    MPT1327DemodSetting(afsk2_, WaveIn->SamplesPerSec);
}

void TMPT1327Form::SetTunedFrequency(int32_t frequency)
{
    decoder_.SetTunedFrequency(frequency);
}

void TMPT1327Form::ProcessSamples(const int16_t* first, uint32_t count, uint32_t)
{
    // The frame hands over the data channel; the receiver takes the whole stereo buffer and a channel.
    const int control = DataSampleIndex(InputTest.DataChannel);
    // first points at the data channel's sample; moving back by its index gives the buffer start
    // the receiver expects.
    const int16_t* buffer = first - control;
    // Two bytes per 16-bit sample. Example: control 1 and count 8191 give 16384.
    const uint32_t bytes = (count + uint32_t(control)) * 2;

    // The buffer and valid-codeword counts are the window's decoding state, shared with the decoder.
    receiver_.ProcessBuffer(TMPT1327Receiver::kControl, afsk1_, buffer, bytes, control);
    // The traffic input, on the other channel, is decoded only while a secondary receiver is
    // following a call.
    if (secondary_.InUse() && decoder_.RetToCtrl())
        receiver_.ProcessBuffer(TMPT1327Receiver::kTraffic, afsk2_, buffer, bytes, 1 - control);
}

void TMPT1327Form::TuneHost(int32_t frequency, int32_t mode)
{
    // Frequency first, then mode, as TMPT1327DecoderClient requires.
    CallHost(ORV_FREQUENCY, frequency);
    CallHost(ORV_MODE, mode);
}

bool TMPT1327Form::AutoTuneChecked() { return State().AutoTune; }

namespace {
// The fields of a time down to its millisecond, by which a repeated call is timed.
TMPT1327LocalTime CallTime(const QDateTime& time)
{
    // Adds the milliseconds, so AddCall's 3 s repeat window is not rounded to whole seconds.
    TMPT1327LocalTime t = TOrvDecoderForm::TimeFields<TMPT1327LocalTime>(time);
    t.Millisecond = uint16_t(time.time().msec());
    return t;
}
}  // namespace

TMPT1327LocalTime TMPT1327Form::LocalTime() { return CallTime(Now()); }

TMPT1327LocalTime TMPT1327Form::HeardTime(const TMPT1327LocalTime& now)
{
    // A recording is timed by its own clock; live sound by the time just read.
    return SoundTimed() ? CallTime(HeardNow()) : now;
}

void TMPT1327Form::SelectSystem(uint16_t identity)
{
    // Reselecting the current system does nothing, so the call list and the pane survive.
    if (identity == database_.Record().SystemIdentity)
        return;
    // The editor edits the current system: it goes, unapplied, before another system comes.
    if (EditorWindow)
        EditorWindow->close();
    // Calls and printed lines belong to the old system and are dropped before the database
    // switches.
    decoder_.ClearCalls();
    RE1->clear();
    TMPT1327Channels ch = channels();
    const TMPT1327Selection s = database_.SelectSystem(identity, ch);
    // Taken as they stand: the stored base frequency belongs to the stored channel size.
    decoder_.AssignChannels(ch.ChannelSize, ch.CurrentChannel, ch.ControlChannel);
    SysIDLabel->SetText(QString::fromStdString(s.SysIDText));
    // The description is stored in code page 1252.
    SysDescr->SetText(platform::FromCp1252(s.Description));
    CtrlChanFreq->SetText(QString::fromStdString(s.CtrlChanFreqText));
    CtrlChanLabel->SetText(QString::fromStdString(s.CtrlChanText));
}

void TMPT1327Form::WriteLogEntry(const TMPT1327LocalTime& time, const TMPT1327Call& call)
{
    // Headless runs print every call as a comma-separated line, whether or not the log file is
    // checked.
    if (platform::runningHeadless())
        PrintCallHeadless(MPT1327LogLine(lfText, LogTime(time), database_.Record().SystemIdentity, call, ','));
    if (!LogFileChecked() || !log_.IsOpen())
        return;
    // A failed write unchecks the log file, so later calls are not written.
    if (!log_.WriteLogEntry(LogTime(time), database_.Record().SystemIdentity, call))
        SetLogFileChecked(false);
}

void TMPT1327Form::PrintLine(const TMPT1327TextLine& line)
{
    for (const TMPT1327TextRun& run : line)
        RE1->AppendStr(QString::fromStdString(run.Text), run.Colour, 0);
}

void TMPT1327Form::SetAccFramesText(const std::string& text) { AccFramesLabel->SetText(QString::fromStdString(text)); }

void TMPT1327Form::SetCtrlChanText(const std::string& text) { CtrlChanLabel->SetText(QString::fromStdString(text)); }

void TMPT1327Form::EnableSystemControls()
{
    MonitorFilters->setEnabled(true);
    AlarmFilters->setEnabled(true);
    SysEdit->setEnabled(true);
}

void TMPT1327Form::RetToCtrlChanged(bool enabled) { RetToCtrl->setEnabled(enabled); }

void TMPT1327Form::SaveCurrentSystem() { database_.SaveSystem(channels()); }

void TMPT1327Form::StartSecondaryReceiver() { secondary_.StartSecondaryReceiver(); }

void TMPT1327Form::RetToCtrlClick() { secondary_.RetToCtrlClick(); }

void TMPT1327Form::TuneHostToControlChannel()
{
    decoder_.TuneHost(decoder_.FrequencyOfChannel(decoder_.ControlChannel()));
}

bool TMPT1327Form::TScanContext::IsTrafficChannel(int32_t channel)
{
    // Channels outside 0 to kMPT1327Channels - 1 are never traffic channels.
    return channel >= 0 && channel < kMPT1327Channels && MapBit(form_.database_.Record().TrafficChannelMap, unsigned(channel));
}

void TMPT1327Form::TScanContext::CountOccupancy(int32_t channel)
{
    // Out-of-range channels are not counted.
    if (channel >= 0 && channel < kMPT1327Channels)
        ++form_.database_.Record().Occupancy[size_t(channel)];
}

QWidget* TMPT1327Form::CreateAboutForm() { return new TMPT1327AboutForm(this); }

void TMPT1327Form::DBBrowseClick()
{
    // Saved first so the browser reads the current system's latest state from the file. Pending
    // events then run before the browser opens.
    SaveCurrentSystem();
    platform::processMessages();
    // Created once and reused by later clicks.
    if (!BrowserWindow)
        BrowserWindow = new TOrvDBBrowseForm(this, "MPT1327 Database Browser", browseSource_);
    BrowserWindow->show();
    BrowserWindow->raise();
}

void TMPT1327Form::SysEditClick()
{
    if (!EditorWindow) {
        // The model is built from the current record; applying writes it back and refreshes the
        // shown description.
        editorModel_ = std::make_unique<TMPT1327Editor>(database_.Record());
        EditorWindow = new TOrvEditorForm(this, "MPT1327 System Information Editor", *editorModel_, [this] {
            editorModel_->Apply(database_.Record());
            SysDescr->SetText(platform::FromCp1252(database_.Record().Description));
        });
    }
    EditorWindow->show();
    EditorWindow->raise();
}

void TMPT1327Form::CloseBrowserEditor()
{
    if (BrowserWindow)
        BrowserWindow->close();
    if (EditorWindow)
        EditorWindow->close();
}

std::vector<std::string> TMPT1327Form::TBrowseSource::SystemIDs()
{
    return BrowseSystemIDs(form_.database_.Storage());
}

bool TMPT1327Form::TBrowseSource::ShowSystem(const std::string& id, TOrvBrowseView& view)
{
    TStoredEntry entry;
    // An unreadable id returns false and leaves the view unchanged.
    if (!BrowseReadEntry(form_.database_.Storage(), id, entry))
        return false;
    // The decoded system is kept in shown_ until the next ShowSystem.
    shown_ = DecodeMPT1327System(entry);
    view = MPT1327BrowseView(shown_);
    return true;
}

void TMPT1327Form::TBrowseSource::Tune(int32_t hz)
{
    // Following a call ends through the same handler as the button before the host is tuned.
    if (form_.decoder_.RetToCtrl())
        form_.RetToCtrlClick();
    form_.decoder_.TuneHost(hz);
}
