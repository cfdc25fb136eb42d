// The decoder window's life: construction, the start, the way of each sound buffer, the 50 ms
// clock and the close sequence. The rest of the window is in the OrvDecoder*.cpp files named in
// OrvDecoderForm.h.
#include "plugin/frame/OrvDecoderForm.h"

#include "plugin/frame/OrvPluginFrame.h"
#include "components/QelButton.h"
#include "components/QelStaticText.h"
#include "components/QelTrackBar.h"
#include "components/QelVUBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Codepage.h"
#include "platform/ui/Help.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::string OrvPluginDir()
{
    const char* env = std::getenv("ORV_PLUGIN_PATH");
    std::string dir;
    // An empty or overlong value would put the folder at "/": the library's own folder instead.
    if (env && *env && std::strlen(env) < 512) {
        dir = env;
    } else {
        Dl_info where{};
        if (dladdr(reinterpret_cast<void*>(&OrvPluginDir), &where) && where.dli_fname)
            dir = std::filesystem::absolute(where.dli_fname).parent_path().string();
    }
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

TOrvDecoderForm::TOrvDecoderForm(TOrvFormConfig config, OrvHostWindow hostWindow, const OrvReceiverInfo* info,
                                 OrvHostCallback callback, uint32_t* flags, OrvInstance instance)
    : config_(std::move(config)), link_(hostWindow, callback, instance, config_.Name), flags_(flags)
{
    if (info) {
        receiverNumber_ = info->receiverNumber;
        maxVolume_ = info->maxVolume;
    }
    InputTest.Threshold = config_.ValidThreshold;
    dropped_ = platform::DroppedSound(config_.Name, "it came while a box was open and 64 buffers were waiting already");
    buildControls();
}

TOrvDecoderForm::~TOrvDecoderForm()
{
    if (helpHooked_)
        qApp->removeEventFilter(this);
    // A protocol's destructor has run the close sequence already; this is the frame's own share
    // for a window whose protocol part never got that far.
    RunCloseSequence();
    delete AboutForm;
    // The level bar lets pending events run as it goes; it goes while the window is still whole.
    delete AudioLevel;
}

void TOrvDecoderForm::FormCreate()
{
    try {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move((s.width() - width()) / 2, (s.height() - height()) / 2);
        }
        link_.Attached = true;
        link_.Started = false;
        // Before anything goes through the callback.
        *flags_ = ORV_PLUGIN_FLAGS;
        setWindowTitle(platform::FromCp1252(config_.Name) + " #" + QString::number(receiverNumber_));
        state_.SecondaryReceiver = 0;
        SecondaryLabel->SetText("None");
        pluginDir_ = OrvPluginDir();
        // Help requests of this window and of the windows it owns come to FormHelp from here on.
        if (!helpHooked_) {
            qApp->installEventFilter(this);
            helpHooked_ = true;
        }
        for (auto* t : {AccFramesLabel, CtrlChanFreq, CtrlChanLabel, SysDescr, SysIDLabel})
            t->SetText("");
        state_.ChannelSize = 0;  // so the first step is taken as a change
        SetChannelSize(25000);
        state_.BuffersSinceTune = 0;
        state_.ValidCount = 0;
        InitDecoder();

        saveHost();

        LogFileDlg.InitialDir = pluginDir_;
        readSettings();
        OpenDatabase();
        if (state_.LogFile)
            LogFileClick();
        if (RecTraffic->Checked())
            RecTrafficClick();
        CreateDecoder();
        setupMixers();

        state_.RxVolumeMax = std::max(0, maxVolume_);
        RxVolume->setRange(0, state_.RxVolumeMax);  // a position out of the range moves: the handler keeps it
        setRxVolume(link_.Get(ORV_VOLUME));
        platform::help();  // the help file is ours: PluginDir + HelpFile

        AlarmFilters->hide();
        MonitorFilters->hide();
        RecTraffic->hide();
        MuteData->setGeometry(MuteData->x(), MuteData->y(), RecTraffic->geometry().right() - MuteData->x() + 1,
                              MuteData->height());
        const int half = (SysEdit->width() - 3) / 2;
        LogFile->setGeometry(LogFile->x(), LogFile->y(), half, LogFile->height());
        DBBrowse->setGeometry(LogFile->x() + half + 3, DBBrowse->y(), half, DBBrowse->height());
        SgnInLabel->move(SgnInLabel->x(), SgnInLabel->y() - 16);
        AudioOut->move(AudioOut->x(), AudioOut->y() - 10);
        DataOut->move(DataOut->x(), DataOut->y() - 4);

        AutoVolumeClick();

        if (WaveIn->Open() == 0) {
            soundTimed_ = WaveIn->IsRecording();
            SoundClock.Reset(WaveIn->SamplesPerSec);
            soundStart_ = Now();
            InputTest.DataChannel = 0;
            InputTest.State = 0;
            ResetReceiver();
            SetTunedFrequency(link_.Get(ORV_FREQUENCY));
            show();
            raise();
            activateWindow();
            StartupTimer->start();
            link_.Started = true;
        }
    } catch (...) {
        abandonCreate();
        throw;
    }
}

void TOrvDecoderForm::abandonCreate()
{
    closeDone_ = true;
    closing_ = true;
    StartupTimer->stop();
    WaveIn->Close();
    // Only what was read is given back; a host that told us nothing hears nothing more.
    if (savedHost_.Count > 0) {
        restoreHost();
        link_.Detach();
    }
    link_.Attached = false;
}

void TOrvDecoderForm::SetChannelSize(int32_t size)
{
    // Only the two steps the channel arithmetic knows; anything else (0 from a damaged setting) is 25 kHz.
    const uint16_t valid = ValidChannelSize(size);
    if (valid == state_.ChannelSize)
        return;
    state_.ChannelSize = valid;
    ShowChannelSize();
}

void TOrvDecoderForm::WaveInWaveInData(QObject*, const int16_t* data, uint32_t bytes)
{
    if (!StartupTimer->isActive() || closing_ || !data)
        return;
    // A message box raised while a buffer is decoded (a database or log failure) runs an event loop
    // that delivers further buffers. They wait, copied, until the buffer before them is done, so
    // nothing enters the decoder twice. Up to 64 wait (about 12 s of sound); a box left open
    // longer than that drops each further buffer, and the drops are told on standard error.
    if (inBuffer_) {
        if (held_.size() < kMaxHeldBuffers)
            held_.emplace_back(data, data + bytes / 2);
        else
            dropped_.add(bytes / 2 / std::max<uint16_t>(WaveIn->ChannelsNum, 1), WaveIn->SamplesPerSec);
        return;
    }
    inBuffer_ = true;
    handleBuffer(data, bytes);
    while (!held_.empty() && !closing_) {
        const std::vector<int16_t> next = std::move(held_.front());
        held_.pop_front();
        handleBuffer(next.data(), uint32_t(next.size() * 2));
    }
    held_.clear();
    inBuffer_ = false;
}

void TOrvDecoderForm::handleBuffer(const int16_t* data, uint32_t bytes)
{
    if (!StartupTimer->isActive() || closing_)
        return;
    // The buffer's sound has been heard, decoded or not. A recording has no other time: the
    // decoder's ticks of that sound come first, as the timer's would during a card's buffer.
    const int ticks = SoundClock.Advance(bytes / 2 / std::max<uint16_t>(WaveIn->ChannelsNum, 1));
    for (int i = 0; soundTimed_ && i < ticks && !closing_; ++i)
        TrafficScanTick();
    if (!closing_)
        decodeBuffer(data, bytes);
}

void TOrvDecoderForm::decodeBuffer(const int16_t* data, uint32_t bytes)
{
    ++state_.BuffersSinceTune;
    if (!InputTest.Step(state_.BuffersSinceTune, state_.ValidCount, link_))
        return;

    const TOrvOutputChoice out = ChooseOutput(state_.MixerLinked, state_.SecondaryReceiver != 0, RetToCtrlEnabled(),
                                              state_.MuteData, state_.DataOut, InputTest.DataChannel);
    switch (out.kind) {
    case TOrvOutputChoice::PerChannel:
        MixerOut->SetChannelVolume(out.channel, out.copyFrom < 0 ? 0 : MixerOut->ChannelVolume(out.copyFrom));
        MixerOut->SetMute(false);
        break;
    case TOrvOutputChoice::Unmuted:
        MixerOut->SetMute(false);
        break;
    case TOrvOutputChoice::Muted:
        MixerOut->SetMute(true);
        break;
    }
    CallHost(ORV_SET_DATA_OUTPUT, out.dataOutput);

    const uint32_t samples = bytes / 2;
    const uint32_t first = uint32_t(DataSampleIndex(InputTest.DataChannel));
    if (samples > first) {
        AudioLevel->ProcessBuffer(data + first, samples - first, 2);
        state_.LevelMax = AudioLevel->ValueMax();
        AutoAdjustVolume();
        ProcessSamples(data + first, samples - first, 2);
    }
}

void TOrvDecoderForm::StartupTimerTimer()
{
    const QDateTime now = Now();
    const QLocale locale = QLocale::system();
    StatusClock->setText(locale.toString(now, "dd MMM yyyy") + "   " + locale.toString(now, "HH':'mm':'ss"));
    StatusRecording->setText(RecTraffic->Checked() ? QString::fromStdString(RecFileDlg.FileName) : QString());
    // Our help window open: the sound card is left to it.
    if (platform::help().IsOpen(pluginDir_ + config_.HelpFile))
        WaveIn->Close();
    else
        ReopenWaveIn();
    if (!soundTimed_)
        TrafficScanTick();
}

void TOrvDecoderForm::RunCloseSequence()
{
    if (closeDone_)
        return;
    closeDone_ = true;
    closing_ = true;

    StartupTimer->stop();
    if (helpHooked_) {
        qApp->removeEventFilter(this);
        helpHooked_ = false;
    }
    StopSecondaryReceiver();
    restoreMixers();
    WaveIn->Close();
    platform::processMessages();
    dropped_.finish();
    FreeDecoder();

    const bool logging = state_.LogFile;
    const bool recording = RecTraffic->Checked();
    if (logging) {
        SetLogFileChecked(false);
        LogFileClick();
    }
    if (recording) {
        RecTraffic->SetCheck(false);
        RecTrafficClick();
    }
    ClearCallList();
    SaveCurrentSystem();
    restoreHost();
    link_.Detach();
    CloseBrowserEditor();
    writeSettings(logging, recording);
    OrvReleaseSingleInstance();
    OrvRemoveWindow(this);
    if (link_.Started)
        OrvHandles().Release(link_.Instance());
}

void TOrvDecoderForm::Close()
{
    if (deleting_)
        return;
    deleting_ = true;
    RunCloseSequence();
    hide();
    deleteLater();
}

void TOrvDecoderForm::DestroyNow()
{
    deleting_ = true;
    RunCloseSequence();
    delete this;
}

void TOrvDecoderForm::closeEvent(QCloseEvent* e)
{
    e->ignore();
    Close();
}
