/*
 * Implements a recorder window that writes sound input to a wave file, gates capture with squelch
 * values advised by a host program, and plays files back with seek controls. All controls are
 * created in BuildLayout, and every state change goes through SetState, which sets what is enabled
 * and the status text from state_ and whether the player holds a file. RecordButtonClick creates
 * the file and starts the input. WaveInBytes appends each buffer and, on a size limit, a refused
 * write or a nearly full drive, holds capture and queues StopButtonClick. StopButtonClick drains
 * the buffers, finishes the file and opens it for playback; seek positions are counted in tenths
 * of a second.
 */
#include "suite/applets/recorder/Recorder2.h"

#include "suite/host/AppletList.h"
#include "suite/host/MulDiv.h"
#include "suite/host/NewTrackBar.h"
#include "suite/host/PaintPanel.h"
#include "suite/host/ProgramMain.h"
#include "suite/host/RegApplet.h"
#include "suite/host/SuiteBox.h"
#include "suite/applets/recorder/WavePropsUnit.h"
#include "platform/files/WriteFailure.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/statvfs.h>

const char* const kRecorderName = "Squelch Controlled Sound Recorder";
const char* const kRecorderCaption = "Squelch Controlled Recorder";

namespace {

// The first two items are requested and advised from the host; Mute is poked to 1 while playing
// and to 0 when playback stops.
const char* const kSignalStrengthItem = "SignalStrength";
const char* const kSquelchItem = "Squelch";
const char* const kMuteItem = "Mute";

// The tag carries the value of the choice: bits, hertz or megabytes.
TMenuItem Radio(const std::string& caption, const std::string& name, int group, int tag)
{
    TMenuItem item = MenuItem(caption, name);
    item.RadioGroup = group;
    item.Tag = tag;
    return item;
}

std::vector<TMenuItem> RecorderMenus()
{
    // Properties starts disabled and is enabled only while the player holds a file.
    TMenuItem properties = MenuItem("&Properties...", "Properties1Click");
    properties.Enabled = false;
    TMenuItem squelch = MenuItem("&Squelch controlled", "Squelchcontrolled1Click");
    squelch.Checkable = true;
    squelch.Checked = true;
    std::vector<TMenuItem> sizes;
    // The largest size uses 2047 rather than 2048 because MenuClick multiplies the tag by 1048576
    // as an int, and 2048 would reach 2^31.
    for (const auto& [caption, tag] : std::vector<std::pair<const char*, int>>{
             {"1 MB", 1}, {"5 MB", 5}, {"10 MB", 10}, {"50 MB", 50}, {"100 MB", 100}, {"500 MB", 500},
             {"1 GB", 1024}, {"2 GB", 2047}})
        sizes.push_back(Radio(caption, "MaxFileSizeClick", 3, tag));
    return {
        SubMenu("&File", "File1",
                {MenuItem("&New", "New1Click", "Ctrl+N"), MenuItem("&Open...", "Open1Click", "Ctrl+O"), properties,
                 MenuSeparator(), MenuItem("E&xit", "Exit1Click", "Alt+X", mcExit)}),
        SubMenu("&Options", "Options1",
                {SubMenu("&Audio format", "Audioformat1",
                         {Radio("8 bit", "BitsClick", 1, 8), Radio("16 bit", "BitsClick", 1, 16), MenuSeparator(),
                          Radio("11,025 Hz", "SamplingRateClick", 2, 11025),
                          Radio("22,050 Hz", "SamplingRateClick", 2, 22050),
                          Radio("44,100 Hz", "SamplingRateClick", 2, 44100)}),
                 SubMenu("&Maximum file size", "Maximumfilesize1", sizes), squelch}),
        HelpMenuBarEntry(),
    };
}

}  // namespace

TAppletTraits RecorderTraits()
{
    TAppletTraits t;
    t.Caption = kRecorderCaption;
    t.ClientWidth = 257;
    t.ClientHeight = 147;
    t.Border = bsSingle;
    t.MainMenu = RecorderMenus();
    t.KeyName = "Squelch Controlled Recorder";
    t.DdeFlags = dde::APPCLIENT_WATCHER;
    t.FailsWithoutSoundInput = false;  // the input opens only while recording
    t.Items = {kSignalStrengthItem, kSquelchItem};
    t.AdviseStopOnDestroy = false;
    t.AdviseBufferSize = 64;
    t.ReconnectsOnRegister = true;
    t.DestroyOrder = {dsStop, dsDde, dsRecordingFile, dsCaptureBuffers, dsSettings};
    t.HelpContext = 109;
    t.ModuleText = kRecorderCaption;
    return t;
}

namespace {

// Queries the directory that holds the file, or the current directory for a bare name, and
// multiplies the blocks available to unprivileged users by the fragment size.
uint64_t DriveFreeBytes(const std::string& file)
{
    struct statvfs fs {};
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0)
        return UINT64_MAX;  // unknown: no reason to stop
    return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
}

// Auto-fill is needed for the black Window colour to be painted behind the green text; the panel
// sits 18 px down, below its title label.
QLabel* BlackPanel(QWidget* parent, const char* name, int x)
{
    auto* panel = new QLabel("", parent);
    panel->setObjectName(name);
    panel->setGeometry(x, 18, 77, 20);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(0, 255, 0));
    panel->setPalette(p);
    panel->setMargin(1);
    return panel;
}

// The record button's glyph: a red dot.
QIcon RecordGlyph()
{
    // The transparent fill leaves only the dot visible on the button.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(220, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(3, 3, 10, 10);
    return QIcon(pm);
}

std::string FileNameOnly(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

TRecorder2Form::TRecorder2Form(int32_t receiver) : TAppletForm(receiver, RecorderTraits())
{
    // WaveInBytes asks for free space through FreeSpace, so this is the function that answers it.
    FreeSpace = DriveFreeBytes;
    BuildLayout();
    SaveDialog.Filter = "*.wav|*.wav";
    SaveDialog.DefaultExt = "wav";
    SaveDialog.Options = platform::ofOverwritePrompt | platform::ofHideReadOnly | platform::ofPathMustExist;
    OpenDialog.Title = "Open Wave File for Playback";
    OpenDialog.Filter = "Wave files (*.wav)|*.wav";
    OpenDialog.DefaultExt = "wav";
    OpenDialog.Options = platform::ofFileMustExist;
    // When playback reaches the end, it goes through StopButtonClick, which returns to stopped and
    // releases the mute.
    player_.onComplete = [this] { StopButtonClick(); };
}

TRecorder2Form::~TRecorder2Form() = default;

void TRecorder2Form::BuildLayout()
{
    QWidget* client = Client();
    const char* titles[3] = {"Length", "Position", "File size"};
    QLabel** panels[3] = {&LengthPanel, &PositionPanel, &FileSizePanel};
    const char* names[3] = {"LengthPanel", "PositionPanel", "FileSizePanel"};
    for (int i = 0; i < 3; ++i) {
        // The three title-and-panel pairs are 84 px apart, at x = 6, 90 and 174.
        const int x = 6 + 84 * i;
        auto* label = new QLabel(titles[i], client);
        label->setObjectName(QString("Label") + names[i]);
        label->move(x, 2);
        label->adjustSize();
        *panels[i] = BlackPanel(client, names[i], x);
    }
    LengthPanel->setText("0:00:00.0");
    PositionPanel->setText("0:00:00.0");
    FileSizePanel->setText("0.0 MB");

    TrackBar = new TNewTrackBar(client);
    TrackBar->setObjectName("TrackBar");
    TrackBar->setGeometry(2, 42, 253, 24);
    TrackBar->SetThumbSize(16);
    // A maximum of 0 with the bar disabled means there is nothing to seek until OpenPlayback sets
    // a length.
    TrackBar->setMaximum(0);
    TrackBar->setEnabled(false);
    TrackBar->OnChange = [this] { TrackBarChange(); };
    PaintBox1 = new TPaintPanel(client);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setFrameStyle(QFrame::NoFrame);
    PaintBox1->setGeometry(2, 66, 253, 14);
    // The panel under the track bar draws the time labels of the scale.
    PaintBox1->OnPaint = [this](TPaintPanel* box) { PaintScale(box); };

    // SP_CustomBase marks the entry that gets the red dot from RecordGlyph instead of a style
    // icon.
    struct Button {
        QToolButton** button;
        const char* name;
        const char* hint;
        QStyle::StandardPixmap glyph;
        void (TRecorder2Form::*click)();
    };
    const Button buttons[] = {
        {&PlayButton, "PlayButton", "Play", QStyle::SP_MediaPlay, &TRecorder2Form::PlayButtonClick},
        {&RecordButton, "RecordButton", "Record", QStyle::SP_CustomBase, &TRecorder2Form::RecordButtonClick},
        {&StopButton, "StopButton", "Stop", QStyle::SP_MediaStop, &TRecorder2Form::StopButtonClick},
        {&PauseButton, "PauseButton", "Pause", QStyle::SP_MediaPause, &TRecorder2Form::PauseButtonClick},
        {&StartFileButton, "StartFileButton", "Rewind to start", QStyle::SP_MediaSkipBackward,
         &TRecorder2Form::StartFileButtonClick},
        {&RewindButton, "RewindButton", "Rewind one second", QStyle::SP_MediaSeekBackward,
         &TRecorder2Form::RewindButtonClick},
        {&FFwdButton, "FFwdButton", "Fast forward one second", QStyle::SP_MediaSeekForward,
         &TRecorder2Form::FFwdButtonClick},
    };
    int x = 6;
    for (const Button& b : buttons) {
        auto* button = new QToolButton(client);
        button->setObjectName(b.name);
        button->setToolTip(b.hint);
        button->setIcon(b.glyph == QStyle::SP_CustomBase ? RecordGlyph() : style()->standardIcon(b.glyph));
        button->setGeometry(x, 84, 31, 25);
        connect(button, &QToolButton::clicked, this, b.click);
        *b.button = button;
        // Buttons are 31 px wide and placed 35 px apart.
        x += 35;
    }
    // Held down, the one-second steps repeat every 50 ms while the pointer stays on the button.
    for (QToolButton* b : {RewindButton, FFwdButton}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(50);
        b->setAutoRepeatInterval(50);
    }

    statusBar_ = statusBar();
    statusBar_->setSizeGripEnabled(false);
    // Panel 0 shows the state text and panel 1 the file name.
    for (int i = 0; i < 2; ++i) {
        statusPanels_[i] = new QLabel(statusBar_);
        statusPanels_[i]->setObjectName(i == 0 ? "StatusPanel0" : "StatusPanel1");
        statusBar_->addWidget(statusPanels_[i], i);
    }
    statusPanels_[0]->setMinimumWidth(80);

    UpdateTimer = new QTimer(this);
    // Every 100 ms while playing, UpdateTimerTimer moves the position display; the timer is
    // started in PlayButtonClick and stopped in StopButtonClick.
    UpdateTimer->setInterval(100);
    connect(UpdateTimer, &QTimer::timeout, this, &TRecorder2Form::UpdateTimerTimer);
}

QString TRecorder2Form::StatusText(int panel) const
{
    // A panel index outside 0 and 1 gives an empty string.
    return panel >= 0 && panel < 2 ? statusPanels_[panel]->text() : QString();
}

void TRecorder2Form::CreateSteps()
{
    // The settings, then the header follows them; the input opens only when a recording starts.
    ReadSettings();
    ShowSettingsInMenus();
    // Starting stopped makes SetState disable the seek controls and show the first state text.
    SetState(rsStopped);
}

void TRecorder2Form::LoadSettings(const TAppletSettings& s)
{
    // Each setting falls back to its current value when it is absent; bits and rate pass through
    // CheckedBits and CheckedRate, while size and squelch are stored as read.
    RestorePosition(s.Integer("Left", x()), s.Integer("Top", y()));
    settings_.BitsPerSample = CheckedBits(s.Integer("Bits Per Sample", settings_.BitsPerSample));
    settings_.SamplingRate = CheckedRate(s.Integer("Sampling Rate", settings_.SamplingRate));
    settings_.MaximumFileSize = s.Integer("Maximum File Size", settings_.MaximumFileSize);
    settings_.SquelchControlled = s.Bool("Squelch Controlled", settings_.SquelchControlled);
}

void TRecorder2Form::SaveSettings(TAppletSettings& s)
{
    StorePosition(s, "Left", "Top");
    s.SetInteger("Bits Per Sample", settings_.BitsPerSample);
    s.SetInteger("Sampling Rate", settings_.SamplingRate);
    s.SetInteger("Maximum File Size", settings_.MaximumFileSize);
    s.SetBool("Squelch Controlled", settings_.SquelchControlled);
}

// The menus show the nearest choice; the stored values are used as they are.
void TRecorder2Form::ShowSettingsInMenus()
{
    // Finds a submenu by object name and checks the checkable action whose data equals the tag.
    auto check = [this](const char* menu, int tag) {
        if (auto* m = findChild<QMenu*>(menu))
            for (QAction* a : m->actions())
                if (a->isCheckable() && a->data().toInt() == tag)
                    a->setChecked(true);
    };
    auto* audio = findChild<QMenu*>("Audioformat1");
    if (audio) {
        // The audio format menu holds two radio groups, so each action is matched by its object
        // name before its value is compared.
        for (QAction* a : audio->actions())
            if (a->objectName() == "BitsClick" && a->data().toInt() == BitsChoice(settings_.BitsPerSample))
                a->setChecked(true);
            else if (a->objectName() == "SamplingRateClick" && a->data().toInt() == RateChoice(settings_.SamplingRate))
                a->setChecked(true);
    }
    check("Maximumfilesize1", SizeChoiceMB(settings_.MaximumFileSize));
    MenuAction("Squelchcontrolled1Click")->setChecked(settings_.SquelchControlled);
}

TPcmFormat TRecorder2Form::CaptureFormat() const
{
    // Capture is always one channel, at the stored rate and bit depth.
    return TPcmFormat{1, uint32_t(settings_.SamplingRate), uint16_t(settings_.BitsPerSample)};
}

void TRecorder2Form::SetState(uint8_t state)
{
    // Every control's enabled state is recomputed from the normalised state and whether a file is
    // open, so calling SetState(state_) only refreshes the controls.
    state_ = NormalState(state);
    const TRecorderControls c = EnabledControls(state_, player_.isOpen());
    PlayButton->setEnabled(c.Play);
    RecordButton->setEnabled(c.Record);
    MenuAction("New1Click")->setEnabled(c.New);
    MenuAction("Open1Click")->setEnabled(c.Open);
    StopButton->setEnabled(c.Stop);
    PauseButton->setEnabled(c.Pause);
    if (auto* audio = findChild<QMenu*>("Audioformat1"))
        audio->setEnabled(c.AudioFormat);
    for (QWidget* w : {static_cast<QWidget*>(StartFileButton), static_cast<QWidget*>(RewindButton),
                       static_cast<QWidget*>(FFwdButton), static_cast<QWidget*>(TrackBar)})
        w->setEnabled(c.Seek);
    MenuAction("Properties1Click")->setEnabled(c.Seek);
    // Without a file the scale is emptied: a maximum of 0 makes PaintScale draw nothing on the
    // repaint.
    if (!c.Seek) {
        TrackBar->setMaximum(0);
        PaintBox1->update();
    }
    statusPanels_[0]->setText(QString::fromStdString(StateText(state_)));
    HeadlessReport(statusPanels_[0]->text());
}

void TRecorder2Form::ConnectHost()
{
    // Runs only when there is a DDE link and no conversation yet, so repeated calls keep the
    // existing one.
    if (!Dde() || Conversation() != 0)
        return;
    SetConversation(Dde()->Connect(kHostService, DdeTopic(Receiver())));
    if (Conversation() == 0) {
        // The window is closed through the event loop rather than from inside this call.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    for (const char* item : {kSignalStrengthItem, kSquelchItem}) {
        if (auto data = Dde()->Request(Conversation(), item, 1000)) {
            // At most 32 bytes are taken and cut at the first zero byte before being parsed as an
            // integer.
            std::string text(data->begin(), data->begin() + std::ptrdiff_t(std::min<size_t>(data->size(), 32)));
            text = text.substr(0, text.find('\0'));
            try {
                AdviseValue(item, StrToInt(text));
            } catch (const EConvertError&) {
                // a value that is not a decimal integer is ignored
            }
        }
        // Advising starts even when the request returned nothing or could not be parsed.
        Dde()->AdviseStart(Conversation(), item, 1000);
    }
}

void TRecorder2Form::AdviseValue(const std::string& item, int32_t value)
{
    // Items other than these two are ignored.
    if (SameText(item, kSignalStrengthItem))
        signalStrength_ = value;
    else if (SameText(item, kSquelchItem))
        squelchLevel_ = value;
}

void TRecorder2Form::HostRegistered()
{
    ConnectHost();
    // A new registration may bring different values, so a running recording is gated again.
    if (state_ & rsRecording)
        SquelchGate();
}

void TRecorder2Form::SquelchGate()
{
    // Outside recording the squelch flag is left as it is.
    if (!(state_ & rsRecording))
        return;
    // The menu check, the last advised signal strength and the squelch level decide whether
    // capture is held.
    const bool held = Squelched(MenuAction("Squelchcontrolled1Click")->isChecked(), signalStrength_, squelchLevel_);
    SetState(held ? (state_ | rsSquelched) : (state_ & ~rsSquelched));
    ApplyCapture();
}

void TRecorder2Form::ApplyCapture()
{
    // Nothing happens until the input exists and is open.
    if (!WaveIn() || !WaveInOpen())
        return;
    if (CaptureRuns(state_))
        WaveIn()->Restart();
    else
        WaveIn()->Stop();  // the partly filled buffer comes back and is written
}

void TRecorder2Form::RecordButtonClick()
{
    // Any open playback file is closed before a recording starts.
    ClosePlayer();
    if (!SaveDialog.Execute(this))
        return;
    const TWaveFileHeader header =
        TWaveFileHeader::Pcm(1, uint32_t(settings_.SamplingRate), uint16_t(settings_.BitsPerSample));
    std::string error, reason;
    // A failure is reported twice: once as a line with its reason, and once in a box.
    if (!file_.Create(SaveDialog.FileName, header, &error, &reason)) {
        platform::ReportCreateFailure(SaveDialog.FileName, reason);
        suitebox::Show(this, error, kApplicationTitle, suitebox::Ok | suitebox::IconStop);
        return;
    }
    statusPanels_[1]->setText(QString::fromStdString(FileNameOnly(SaveDialog.FileName)));
    // The recording state is set before the input restarts, because WaveInBytes drops buffers
    // unless rsRecording is set.
    SetState(rsRecording);
    if (RestartSoundInput())
        SquelchGate();
    else
        StopButtonClick();  // a header-only file, offered for playback
}

void TRecorder2Form::WaveInBytes(int buffer, const uint8_t* data, size_t bytes)
{
    // After the limit or a full drive nothing more goes into the file.
    if (!file_.IsOpen() || !(state_ & rsRecording) || stopPending_)
        return;
    // Each buffer is appended first; it is handed back for capture only when no stop is draining
    // the input.
    std::string writeError;
    const bool written = file_.Append(data, bytes, &writeError);
    if (!stopping_)
        QueueCaptureBuffer(buffer);
    const uint32_t position = WaveIn() ? WaveIn()->Position() : file_.DataSize();
    const TWaveFileHeader& h = file_.Header();
    FileSizePanel->setText(QString::fromStdString(SizeText(position)));
    // Time is kept in tenths of a second; for example, 441000 bytes at 88200 bytes per second
    // gives 50, that is 5.0 s.
    const QString time = QString::fromStdString(TimeText(MulDiv(int32_t(std::min<uint32_t>(position, INT32_MAX)), 10,
                                                                int32_t(h.AvgBytesPerSec))));
    LengthPanel->setText(time);
    PositionPanel->setText(time);
    // While StopButtonClick is draining, the buffers are written but no limit is checked and no
    // second stop is queued.
    if (stopping_)
        return;
    // The file is full when a write was refused or the position reached the maximum size in bytes.
    const bool full = !written || int64_t(position) >= int64_t(settings_.MaximumFileSize);
    const uint64_t freeBytes = FreeSpace(file_.Path());
    const bool driveFull = DriveAlmostFull(freeBytes);
    if (!full && !driveFull)
        return;
    // The input is not taken down inside its own buffer event: the capture is held now and the
    // Stop runs from the event loop.
    stopPending_ = true;
    // Capture is held at once so that no further buffer arrives before the queued stop runs.
    if (WaveIn())
        WaveIn()->Stop();
    QMetaObject::invokeMethod(
        this,
        [this, driveFull, writeError, freeBytes] {
            stopPending_ = false;
            const std::string path = file_.Path();
            StopButtonClick();
            // A recording the drive stopped short of what the user asked: said in a line of its own,
            // and the run fails, although the box is only a warning.
            if (writeError.empty() && driveFull)
                platform::ReportWriteFailure(path,
                                             std::string(std::strerror(ENOSPC)) + " (" + std::to_string(freeBytes) +
                                                 " bytes free, below the " + std::to_string(kDriveKeepFreeBytes) +
                                                 " a recording keeps free)",
                                             "the recording was stopped and keeps the " +
                                                 std::to_string(file_.DataSize()) +
                                                 " bytes of sound before it, as its header says");
            // A refused write ends the recording with its reason; what was written stays playable.
            if (!writeError.empty())
                suitebox::Show(this, writeError, kApplicationTitle, suitebox::Ok | suitebox::IconStop);
            else if (driveFull)
                suitebox::Show(this, "The destination drive is almost out of space, recording has been stopped",
                               kApplicationTitle, suitebox::Ok | suitebox::IconExclamation);
        },
        Qt::QueuedConnection);
}

void TRecorder2Form::StopButtonClick()
{
    // stopping_ brackets Stop, Reset and the message pump, so that buffers returned then are
    // written but not queued again.
    if (state_ & rsRecording) {
        // Every buffer that holds recorded sound is written before the file is finished.
        if (WaveIn() && WaveInOpen()) {
            stopping_ = true;
            WaveIn()->Stop();
            WaveIn()->Reset();
            if (AppletServices().ProcessMessages)
                AppletServices().ProcessMessages();
            stopping_ = false;
        }
        // The state goes to stopped before the input is destroyed; after that the file is finished
        // and reopened for playback.
        SetState(rsStopped);
        DestroySoundInput();
        // The path is kept before Finish so that the finished file can be reopened for playback.
        const std::string saved = file_.Path();
        file_.Finish();
        OpenPlayback(saved);
    }
    // After a recording the state is already stopped, so this branch runs only for playback and
    // releases the host's mute.
    if (state_ & rsPlaying) {
        player_.stop();
        UpdateTimer->stop();
        SetState(rsStopped);
        PokeItem(kMuteItem, "0", 10000);
    }
}

void TRecorder2Form::PauseButtonClick()
{
    // Pause is ignored while stopped; otherwise it toggles the paused bit.
    if (state_ == rsStopped)
        return;
    SetState(state_ ^ rsPaused);
    // A paused recording holds capture through ApplyCapture; a paused playback pauses the player.
    if (state_ & rsRecording)
        ApplyCapture();
    else if (state_ & rsPlaying) {
        if (state_ & rsPaused)
            player_.pause();
        else
            player_.resume();
    }
}

void TRecorder2Form::PlayButtonClick()
{
    // Without an open file the open dialog is shown first; if it is cancelled, nothing plays.
    if (!player_.isOpen())
        Open1Click();
    if (!player_.isOpen())
        return;
    SetState(rsPlaying);
    std::string error;
    // A failed start returns to stopped and shows the player's error.
    if (!player_.play(&error)) {
        SetState(rsStopped);
        suitebox::Show(this, error, kApplicationTitle, suitebox::Ok | suitebox::IconStop);
        return;
    }
    UpdateTimer->start();
    PokeItem(kMuteItem, "1", 10000);
}

void TRecorder2Form::ClosePlayer()
{
    player_.close();
    // A rate of 0 makes UpdateTimerTimer and TrackBarChange do nothing until another file opens.
    playRate_ = 0;
    MenuAction("Properties1Click")->setEnabled(false);
    SetState(state_);  // nothing to seek in until another file is open
}

void TRecorder2Form::Open1Click()
{
    // Cancelling the dialog keeps the current file open.
    if (!OpenDialog.Execute(this))
        return;
    ClosePlayer();
    OpenPlayback(OpenDialog.FileName);
}

bool TRecorder2Form::OpenPlayback(const std::string& file)
{
    std::string error;
    // A file that cannot be opened leaves no player file and shows a box.
    if (!player_.open(file, &error)) {
        ClosePlayer();
        suitebox::Show(this, "Could not open the file for playback", kApplicationTitle,
                       suitebox::Ok | suitebox::IconStop);
        return false;
    }
    statusPanels_[1]->setText(QString::fromStdString(FileNameOnly(file)));
    FileSizePanel->setText(QString::fromStdString(SizeText(player_.lengthBytes())));
    playRate_ = player_.format().samplesPerSec;
    SetState(state_);  // the seeking controls follow the player's file
    // The length in tenths of a second is samples × 10 / rate; for example, 220500 samples at
    // 22050 Hz give 100, with a page step of 5.
    const int maximum = MulDiv(int32_t(std::min<uint32_t>(player_.lengthSamples(), INT32_MAX)), 10, int32_t(playRate_));
    TrackBar->setMaximum(maximum);
    TrackBar->setPageStep(maximum / 20);
    // A negative row keeps the previous scale row and tick frequency.
    if (const int row = ScaleRowFor(maximum); row >= 0) {
        scaleRow_ = row;
        TrackBar->SetFrequency(ScaleFrequency(row));
    }
    PaintBox1->update();
    LengthPanel->setText(QString::fromStdString(TimeText(maximum)));
    // The position panel is updated at once instead of waiting for the timer.
    UpdateTimerTimer();
    return true;
}

void TRecorder2Form::UpdateTimerTimer()
{
    if (playRate_ == 0)
        return;
    // The player position in samples is converted to tenths of a second, as for the track bar
    // maximum.
    const int p = MulDiv(int32_t(std::min<uint32_t>(player_.position(), INT32_MAX)), 10, int32_t(playRate_));
    PositionPanel->setText(QString::fromStdString(TimeText(p)));
    PositionPanel->repaint();
    // While recording, the length follows the position; otherwise the track bar is moved.
    if (state_ & rsRecording)
        LengthPanel->setText(PositionPanel->text());
    else
        TrackBar->SetPosition(p);
}

void TRecorder2Form::AfterSeek()
{
    UpdateTimerTimer();
    // Only plain playing resumes after a seek; paused playback stays paused.
    if (state_ == rsPlaying)
        player_.resume();
}

void TRecorder2Form::StartFileButtonClick()
{
    player_.seek(0);
    AfterSeek();
}

void TRecorder2Form::RewindButtonClick()
{
    const uint32_t at = player_.position();
    // Within the first second there is no seek at all; for example, position 10000 at 22050 Hz
    // stays where it is.
    if (at >= playRate_)
        player_.seek(at - playRate_);
    AfterSeek();
}

void TRecorder2Form::FFwdButtonClick()
{
    // One second forward is playRate_ samples.
    player_.seek(player_.position() + playRate_);
    AfterSeek();
}

void TRecorder2Form::TrackBarChange()
{
    if (playRate_ == 0)
        return;
    // Tenths are converted back to samples; for example, 100 at 22050 Hz gives sample 220500.
    player_.seek(uint32_t(MulDiv(TrackBar->Position(), int32_t(playRate_), 10)));
    AfterSeek();
}

void TRecorder2Form::New1Click()
{
    // Closes the player and resets every display to zero and the file name to blank.
    ClosePlayer();
    TrackBar->SetPosition(0);
    SetState(rsStopped);
    LengthPanel->setText("0:00:00.0");
    PositionPanel->setText("0:00:00.0");
    FileSizePanel->setText("0.0 MB");
    statusPanels_[1]->clear();
}

void TRecorder2Form::Properties1Click()
{
    if (!player_.isOpen())
        return;
    // Shows size, rate, bits and channels of the open file in a modal dialog.
    TWavePropsForm props(this);
    props.SetFileName(player_.file().string());
    props.FileSizeLabel->setText(QString::fromStdString(WithThousands(player_.lengthBytes()) + " bytes"));
    props.SamplePerSecLabel->setText(QString::fromStdString(WithThousands(player_.format().samplesPerSec) + " Hz"));
    props.BitsPerSampleLabel->setText(QString::number(player_.format().bitsPerSample));
    props.NumChannelsLabel->setText(QString::number(player_.format().channels));
    props.exec();
}

void TRecorder2Form::MenuClick(const std::string& name, QAction* action)
{
    if (name == "New1Click")
        New1Click();
    else if (name == "Open1Click")
        Open1Click();
    else if (name == "Properties1Click")
        Properties1Click();
    else if (name == "BitsClick")
        settings_.BitsPerSample = action->data().toInt();
    else if (name == "SamplingRateClick")
        settings_.SamplingRate = action->data().toInt();
    else if (name == "MaxFileSizeClick")
        settings_.MaximumFileSize = action->data().toInt() * 1048576;
    else if (name == "Squelchcontrolled1Click") {
        settings_.SquelchControlled = action->isChecked();
        // The squelch toggle is applied to a running recording at once.
        SquelchGate();
    }
}

void TRecorder2Form::CloseRecordingFile()
{
    // Finishes the file only when one is open.
    if (file_.IsOpen())
        file_.Finish();
}

void TRecorder2Form::PaintScale(TPaintPanel* box)
{
    const int maximum = TrackBar->maximum();
    // With no file the maximum is 0 and no labels are drawn.
    if (maximum <= 0)
        return;
    QPainter p(box);
    p.setPen(box->palette().color(QPalette::WindowText));
    const QFontMetrics fm = box->fontMetrics();
    for (const TScaleLabel& label : ScaleLabels(scaleRow_, maximum)) {
        const int tick = TrackBar->GetTicPos(label.TickIndex);
        if (tick <= 0)
            continue;
        // Tick positions are in track bar coordinates, so they are shifted into the paint panel's
        // coordinates, and each label is centred on its tick.
        const int x = tick + TrackBar->x() - box->x();
        const QString text = QString::fromStdString(label.Text);
        // The baseline at the font ascent puts the top of the text at the top of the panel.
        p.drawText(x - fm.horizontalAdvance(text) / 2, fm.ascent(), text);
    }
}

bool CreateRecorderApplet(int32_t receiver) { return TAppletForm::CreateApplet<TRecorder2Form>(receiver); }

namespace {
// Construction at static initialisation registers the creator under the recorder's name.
TAppletRegistrar registrar(kRecorderName, CreateRecorderApplet);
}
