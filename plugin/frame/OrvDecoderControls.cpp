// The decoder window's controls: their making and placing, the switches that set the decoding
// state, the log file's switch and dialog, and the secondary receiver's label and pop-up.
#include "plugin/frame/OrvDecoderForm.h"

#include "components/QelButton.h"
#include "components/QelStaticText.h"
#include "components/QelTrackBar.h"
#include "components/QelVUBar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// The button is parented to `parent`, so it is deleted with the window; the text is read as UTF-8.
TQelButton* MakeButton(QWidget* parent, const char* name, const char* text, TQelButtonStyle style, QRect where)
{
    auto* b = new TQelButton(parent);
    b->setObjectName(name);
    b->SetText(QString::fromUtf8(text));
    b->SetButtonStyle(style);
    b->setGeometry(where);
    return b;
}

QLabel* MakeCaption(QWidget* parent, const char* text, QRect where, Qt::Alignment align = Qt::AlignLeft)
{
    // Vertical centring is always added to the alignment the caller passes, and the text is always
    // white so it shows on the dark grey background.
    auto* caption = new QLabel(QString::fromUtf8(text), parent);
    caption->setGeometry(where);
    caption->setAlignment(align | Qt::AlignVCenter);
    caption->setStyleSheet("color: white");
    return caption;
}

// A text field with its caption on the line above, as wide as `captionWidth` (the field's width
// when 0), so that a long caption may run over a neighbouring field.
TQelStaticText* MakeText(QWidget* parent, const char* name, const char* label, QRect where, int captionWidth = 0)
{
    // An empty label makes no caption, and the field's "orvCaption" property then holds null.
    QLabel* caption = nullptr;
    if (*label)
        caption = MakeCaption(parent, label, {where.x(), where.y() - 17, captionWidth ? captionWidth : where.width(), 16});
    auto* t = new TQelStaticText(parent);
    t->setObjectName(name);
    t->setGeometry(where);
    // The caption is kept on the field as a QObject pointer so that PlaceText can move it along
    // with the field later.
    t->setProperty("orvCaption", QVariant::fromValue(static_cast<QObject*>(caption)));
    return t;
}

}  // namespace

void TOrvDecoderForm::buildControls()
{
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    setPalette(pal);
    // Must come before the status bar below, whose place is worked out from height() and width().
    setFixedSize(config_.ClientWidth, config_.ClientHeight);

    WaveIn = MakeOrvSoundInput();
    WaveIn->DeviceId = 0;
    WaveIn->BitsPerSample = 16;
    WaveIn->ChannelsNum = 2;
    WaveIn->SamplesPerSec = config_.SamplesPerSec;
    WaveIn->InBuffersNum = 8;
    // With the default 8192-byte buffer at 11025 Hz, 16-bit stereo, one buffer is 2048 sample
    // pairs, about 186 ms of sound.
    WaveIn->InBufferSize = config_.InBufferSize;
    // Every buffer goes through WaveInWaveInData, which holds buffers that arrive while one is
    // still being handled.
    WaveIn->OnWaveInData = [this](QObject* s, const int16_t* d, uint32_t n) { WaveInWaveInData(s, d, n); };
    MixerIn = MakeOrvMixer(mlDestWaveIn);
    // Only the recording mixer reports volume changes; the speaker mixer has no handler.
    MixerIn->OnVolumeChange = [this](QObject*) { MixerInVolumeChange(); };
    MixerOut = MakeOrvMixer(mlDestSpeakers);

    // Three columns: the protocol's panes on the left (x < 400, down to y 436), the level and the
    // two volumes in the middle, the frame's buttons on the right.
    AudioLevel = new TQelVUBar(this);
    AudioLevel->setObjectName("AudioLevel");
    AudioLevel->SetBarType(vubVert);
    AudioLevel->SetMin(-32768);
    AudioLevel->SetMax(32767);
    AudioLevel->SetValueMin(-5);
    AudioLevel->SetPeakMin(-5);
    AudioLevel->SetValueMax(79);
    AudioLevel->SetPeakMax(79);
    AudioLevel->SetValueDecay(30000);
    AudioLevel->SetPeakDecay(1000000);
    AudioLevel->SetPeakAttack(10);
    AudioLevel->SetShowPeak(false);
    AudioLevel->SetColorCenter(0x00FF00);
    AudioLevel->SetColorMiddle(0x00FF00);
    AudioLevel->SetColorExtreme(0x00FF00);
    MakeCaption(this, "Level", {410, 2, 44, 16}, Qt::AlignHCenter);
    AudioLevel->setGeometry(422, 20, 20, 356);

    // What each slider sets is written above it.
    MakeCaption(this, "Receiver", {460, 2, 60, 16}, Qt::AlignHCenter);
    // The range is left at the slider's default here; FormCreate sets it from the host's maximum
    // volume.
    RxVolume = new TQelTrackBar(this);
    RxVolume->setObjectName("RxVolume");
    RxVolume->setOrientation(Qt::Vertical);
    RxVolume->setGeometry(475, 20, 30, 356);
    RxVolume->setToolTip("Receiver volume");
    MakeCaption(this, "Sound card", {524, 2, 76, 16}, Qt::AlignHCenter);
    SoundVolume = new TQelTrackBar(this);
    SoundVolume->setObjectName("SoundVolume");
    SoundVolume->setOrientation(Qt::Vertical);
    SoundVolume->setRange(0, 65535);
    SoundVolume->setGeometry(547, 20, 30, 356);
    SoundVolume->setToolTip("Sound card input volume");
    // The state is seeded from the controls before the change handlers are connected, so it starts
    // out matching what is shown.
    state_.LevelMax = AudioLevel->ValueMax();
    state_.LevelScale = AudioLevel->Max();
    state_.RxVolume = RxVolume->value();
    state_.RxVolumeMax = RxVolume->maximum();
    state_.SoundVolume = SoundVolume->value();
    state_.SoundVolumeMax = SoundVolume->maximum();
    // Because the handler is connected now, FormCreate's later setRange also runs RxVolumeChange
    // when it moves the position.
    connect(RxVolume, &QSlider::valueChanged, this, [this] { RxVolumeChange(); });
    connect(SoundVolume, &QSlider::valueChanged, this, [this] { SoundVolumeChange(); });
    AutoVolume = MakeButton(this, "AutoVolume", "Automatic volume setting", bsCheckButton, {410, 386, 190, 24});
    AutoVolume->OnClick = [this](QObject*) { AutoVolumeClick(); };
    // HelpContextOf reads this property first and falls back to the window's context for controls
    // without it.
    for (QWidget* w : std::initializer_list<QWidget*>{AudioLevel, RxVolume, SoundVolume, AutoVolume})
        w->setProperty(kHelpContextProperty, config_.VolumeHelpContext);

    // The 390-pixel caption runs over SysDescr, whose own caption is empty: 10 + 390 = 400, which
    // is SysDescr's right edge (76 + 324).
    SysIDLabel = MakeText(this, "SysIDLabel", "System ID and description:", {10, 338, 60, 22}, 390);
    SysDescr = MakeText(this, "SysDescr", "", {76, 338, 324, 22});
    CtrlChanLabel = MakeText(this, "CtrlChanLabel", "Control channel index:", {10, 378, 192, 22});
    CtrlChanFreq = MakeText(this, "CtrlChanFreq", "Control channel frequency:", {208, 378, 192, 22});
    AccFramesLabel = MakeText(this, "AccFramesLabel", "Accepted frames:", {10, 418, 192, 22});
    SecondaryLabel = MakeText(this, "SecondaryLabel", "Secondary receiver:", {208, 418, 192, 22});
    // FormCreate sets the same text again when the window starts.
    SecondaryLabel->SetText("None");

    // Two half-width buttons leave a 4-pixel gap: the left one ends at 612 + 107 = 719 and the
    // right one starts at 612 + 218 − 107 = 723. The column ends at 830, 10 pixels inside the
    // default 840 width.
    constexpr int col = 612, wide = 218, half = 107;
    MakeCaption(this, "Channel step:", {col, 2, wide, 16});
    ChanSize12k5 = MakeButton(this, "ChanSize12k5", "12.5 kHz", bsRadioButton, {col, 20, half, 24});
    ChanSize25k = MakeButton(this, "ChanSize25k", "25 kHz", bsRadioButton, {col + wide - half, 20, half, 24});
    // Both radios go through the virtual SetChannelSize, which shows the result with
    // ShowChannelSize only when the step really changes.
    ChanSize12k5->OnClick = [this](QObject*) { SetChannelSize(12500); };
    ChanSize25k->OnClick = [this](QObject*) { SetChannelSize(25000); };

    AutoTune = MakeButton(this, "AutoTune", "Automatically tune to traffic channel", bsCheckButton, {col, 62, wide, 24});
    AutoTune->OnClick = [this](QObject*) { AutoTuneClick(); };
    RetToCtrl = MakeButton(this, "RetToCtrl", "Return to control channel", bsPushButton, {col, 90, wide, 24});
    RetToCtrl->setEnabled(false);
    // Mute data is widened over the hidden record button at construction.
    MuteData = MakeButton(this, "MuteData", "Mute data", bsCheckButton, {col, 118, half, 24});
    // Each switch handler copies its button's check into the state, which decoding reads.
    MuteData->OnClick = [this](QObject*) { MuteDataClick(); };
    RecTraffic = MakeButton(this, "RecTraffic", "Record traffic", bsCheckButton, {col + wide - half, 118, half, 24});
    RecTraffic->OnClick = [this](QObject*) { RecTrafficClick(); };

    LogFile = MakeButton(this, "LogFile", "Log file", bsCheckButton, {col, 166, half, 24});
    LogFile->OnClick = [this](QObject*) {
        // The state is set before the hook runs because LogFileClick reads LogFileChecked(), not
        // the button; SwitchLogFile then sets it to whether the log actually opened.
        state_.LogFile = LogFile->Checked();
        LogFileClick();
    };
    DBBrowse = MakeButton(this, "DBBrowse", "Database", bsPushButton, {col + wide - half, 166, half, 24});
    // FormCreate splits this button's width between LogFile and DBBrowse: (218 − 3) / 2 = 107
    // each, with DBBrowse at 612 + 107 + 3 = 722.
    SysEdit = MakeButton(this, "SysEdit", "System information edit", bsPushButton, {col, 194, wide, 24});
    SysEdit->setEnabled(false);

    // Moved up by 16, 10 and 4 pixels at construction.
    SgnInLabel = MakeCaption(this, "Signal input", {col, 262, wide, 16});
    SgnInLabel->setObjectName("SgnInLabel");
    AudioOut = new QRadioButton("Audio", this);
    AudioOut->setObjectName("AudioOut");
    AudioOut->setGeometry(col + 4, 272, 100, 20);
    // This is checked before any connection exists, so no handler runs for it.
    AudioOut->setChecked(true);
    DataOut = new QRadioButton("Discrim", this);
    DataOut->setObjectName("DataOut");
    DataOut->setGeometry(col + 4, 288, 100, 20);
    for (QRadioButton* r : {AudioOut, DataOut})
        r->setStyleSheet("color: white");
    // Either radio's change, by the user or from the settings, moves the other with it.
    connect(DataOut, &QRadioButton::toggled, this, [this] { DataOutClick(); });
    // Hidden at construction, never shown.
    AlarmFilters = MakeButton(this, "AlarmFilters", "Alarm filters", bsPushButton, {col, 356, half, 24});
    // Both filter handlers are empty in the frame.
    AlarmFilters->OnClick = [this](QObject*) { AlarmFiltersClick(); };
    MonitorFilters = MakeButton(this, "MonitorFilters", "Monitor filters", bsPushButton, {col + wide - half, 356, half, 24});
    MonitorFilters->OnClick = [this](QObject*) { MonitorFiltersClick(); };

    AboutButton = MakeButton(this, "AboutButton", "About", bsPushButton, {col, 386, half, 24});
    AboutButton->OnClick = [this](QObject*) { AboutButtonClick(); };
    HelpButton = MakeButton(this, "HelpButton", "Help", bsPushButton, {col + wide - half, 386, half, 24});
    HelpButton->OnClick = [this](QObject*) { HelpButtonClick(); };
    CloseButton = MakeButton(this, "CloseButton", "Close", bsPushButton, {col, 416, wide, 24});
    CloseButton->OnClick = [this](QObject*) { CloseButtonClick(); };

    StatusBar = new QStatusBar(this);
    // The bar is 22 pixels tall and laid along the bottom of the fixed-size window.
    StatusBar->setGeometry(0, height() - 22, width(), 22);
    StatusBar->setSizeGripEnabled(false);
    StatusClock = new QLabel(StatusBar);
    StatusRecording = new QLabel(StatusBar);
    StatusBar->addWidget(StatusClock);
    // The clock takes its natural width, and the recording label stretches over the rest;
    // StartupTimerTimer fills in both.
    StatusBar->addWidget(StatusRecording, 1);

    // The timer is started only in FormCreate, after the sound input opened; until then
    // WaveInWaveInData drops every buffer.
    StartupTimer = new QTimer(this);
    StartupTimer->setInterval(TSoundClock::kTickMs);  // the decoders' ticks of a card's sound
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });

    for (auto* dlg : {&LogFileDlg, &RecFileDlg})
        dlg->Options = platform::ofNoChangeDir | platform::ofShowHelp | platform::ofPathMustExist |
                       platform::ofNoReadOnlyReturn;
    LogFileDlg.DefaultExt = "txt";
    // FormCreate later sets the log dialog's folder to the plug-in folder.
    LogFileDlg.FileName = config_.LogFileName;
    LogFileDlg.Title = "Select the Log File Name";
    LogFileDlg.Filter = "Simple text (*.txt)|*.txt|Comma Separated (*.csv)|*.csv";
    LogFileDlg.FilterIndex = 1;
    RecFileDlg.DefaultExt = "wav";
    RecFileDlg.FileName = config_.RecFileName;
    RecFileDlg.Title = "Select WAV File";
    RecFileDlg.Filter = "Wave Audio (*.wav)|*.wav";

    // The shared instance starts listening to the system's power events on its first use here.
    connect(&TOrvPowerEvents::Instance(), &TOrvPowerEvents::PowerBroadcast, this,
            [this](int event) { OnPowerBroadcast(event); });
}

TQelStaticText* TOrvDecoderForm::AddText(const char* name, const char* caption, QRect box)
{
    // Builds a field and its caption for a protocol's own panes, with the caption as wide as the
    // field.
    return MakeText(this, name, caption, box);
}

void TOrvDecoderForm::PlaceText(TQelStaticText* text, QRect box, int captionWidth)
{
    text->setGeometry(box);
    // With no caption stored, the cast yields null and only the field moves.
    if (auto* caption = qobject_cast<QLabel*>(text->property("orvCaption").value<QObject*>())) {
        caption->setGeometry(box.x(), box.y() - 17, captionWidth > 0 ? captionWidth : box.width(), 16);
        // A caption with no text is hidden rather than left as an empty strip.
        caption->setVisible(!caption->text().isEmpty());
    }
}

void TOrvDecoderForm::ShowChannelSize()
{
    // The second radio's check is derived from the first, so exactly one is checked; any step
    // other than 12500 shows as 25 kHz.
    ChanSize12k5->SetCheck(state_.ChannelSize == 12500);
    ChanSize25k->SetCheck(!ChanSize12k5->Checked());
}

void TOrvDecoderForm::AutoTuneClick() { state_.AutoTune = AutoTune->Checked(); }

void TOrvDecoderForm::MuteDataClick() { state_.MuteData = MuteData->Checked(); }

void TOrvDecoderForm::DataOutClick() { state_.DataOut = DataOut->isChecked(); }

void TOrvDecoderForm::SetLogFileChecked(bool checked)
{
    // The state and the button are kept together; SwitchLogFile and the close sequence both use
    // this.
    state_.LogFile = checked;
    LogFile->SetCheck(checked);
}

bool TOrvDecoderForm::ChooseLogFile(std::filesystem::path& fileName, int& filterIndex)
{
    // On cancel, both outputs are left as they were.
    if (!LogFileDlg.Execute(this))
        return false;
    fileName = LogFileDlg.FileName;
    filterIndex = LogFileDlg.FilterIndex;
    return true;
}

void TOrvDecoderForm::makeSecondaryPopup()
{
    // Until a protocol calls UseSecondaryMenu, SecondaryPopup stays null and a click on the label
    // does nothing.
    SecondaryPopup = new QMenu(this);
    SecondaryLabel->OnClick = [this](QObject*) { SecondaryLabelClick(); };
}

void TOrvDecoderForm::SetSecondaryLabel(const std::string& caption)
{
    // The override TSecondaryWindow calls to show the chosen receiver's name.
    SecondaryLabel->SetText(QString::fromStdString(caption));
}

void TOrvDecoderForm::SecondaryLabelClick()
{
    if (!SecondaryPopup)
        return;
    // The list is rebuilt at every click so it reflects the receivers as they are now; clear()
    // deletes the menu's old actions and their connections with them.
    SecondaryPopup->clear();
    // listSecondary_ is set by UseSecondaryMenu just before the pop-up is made, so it is set
    // whenever the pop-up exists.
    for (const TSecondaryMenuItem& item : listSecondary_()) {
        QAction* action = SecondaryPopup->addAction(QString::fromStdString(item.Caption));
        // The receiver number rides on the action, and None1Click passes it back together with the
        // caption.
        action->setData(item.Receiver);
        action->setObjectName(QString::number(item.Receiver));  // "0" for "None": a click script's name
        connect(action, &QAction::triggered, this, [this, action] { None1Click(action); });
    }
    // At the label's top-left corner on the screen.
    SecondaryPopup->popup(SecondaryLabel->mapToGlobal(QPoint(0, 0)));
}

void TOrvDecoderForm::None1Click(QAction* item)
{
    SecondaryPopup->hide();  // also when the item was triggered without the mouse
    // The chosen receiver goes into the state; a nonzero value changes decodeBuffer's output
    // choice.
    if (chooseSecondary_)
        state_.SecondaryReceiver = chooseSecondary_({item->text().toStdString(), item->data().toInt()});
}
