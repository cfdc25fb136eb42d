/*
 * The packet-radio window. It builds its traits and its text-window configuration, and it creates
 * the decoding thread suspended, starting it when the window is first shown. Each captured buffer
 * is handed to that thread; buffers the thread does not accept are counted as dropped. The window
 * drains the thread's events into the pane, the log and the status panels through a queued call.
 * The tuning panel's paint events pass through eventFilter, which draws the indicator only in 300
 * bps mode, and the settings store just the data rate.
 */
#include "suite/applets/packet/Packet.h"

#include "suite/applets/packet/PacketDecoder.h"
#include "suite/applets/packet/PacketTuning.h"
#include "suite/host/RegApplet.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>

using namespace platform;

const char* const kPacketName = "Packet Radio Decoder";

namespace {

// Indices into Panels below: 0 "Active", 1 the rate text, 2 the receiver state, 3 the 200-wide
// tuning indicator (4 is the log panel).
constexpr int kRatePanel = 1, kStatePanel = 2, kTuningPanel = 3;

}  // namespace

TAppletTraits PacketTraits()
{
    TAppletTraits t;
    t.KeyName = "Packet";
    t.DdeOnlyWithSoundInput = true;
    t.DestroyOrder = {dsDde, dsLog, dsSettings, dsSoundInput};
    t.HelpContext = 105;
    t.ModuleText = kPacketName;
    return t;
}

TTextWindowConfig PacketConfig()
{
    TTextWindowConfig c;
    c.Caption = QStringLiteral("Packet Radio (AX.25)");
    c.PaneFont.Name = "Terminal";
    c.PaneFont.Height = -13;
    c.Panels = {{"Active", 80}, {"1200 bps", 80}, {"Receiving", 80}, {"", 200}, {"", 500}};
    c.LogPanel = 4;
    // The state panel is empty while paused and reads "Stand by" when active until the thread
    // reports otherwise.
    c.SecondPausePanel = kStatePanel;
    c.SecondPausedText = QString();
    c.SecondActiveText = QStringLiteral("Stand by");
    c.OptionsLayout = {osToolbar, osSeparator, osOwn};
    TMenuItem hf = MenuItem("300 bps (HF)", "N300bpsHF1Click");
    TMenuItem vhf = MenuItem("1200 bps (VHF)", "N1200bpsVHF1Click");
    hf.RadioGroup = vhf.RadioGroup = 1;
    vhf.Checked = true;  // the stored form
    c.OwnOptions = {hf, vhf};
    c.ToolbarPopup = false;
    c.SkipEmptyLineBreaks = true;
    c.DefaultLogFile = "PACKET.LOG";
    c.PrintTitle = QStringLiteral("Korvanta Quenda - Packet Decoder");
    return c;
}

TPacketForm::TPacketForm(int32_t receiver, const TPacketDecodeThread::TMakeDecoder& makeDecoder)
    : TTextDecoderForm(receiver, PacketTraits(), PacketConfig())
{
    N300bpsHF1 = findChild<QAction*>(QStringLiteral("N300bpsHF1Click"));
    N1200bpsVHF1 = findChild<QAction*>(QStringLiteral("N1200bpsVHF1Click"));
    // Routes the tuning label's paint events through eventFilter so the indicator can be drawn
    // over it.
    if (QLabel* tuning = StatusPanel(kTuningPanel))
        tuning->installEventFilter(this);

    // Created suspended; the thread tells the window through a queued call, never waiting for it.
    thread_ = std::make_unique<TPacketDecodeThread>(
        [this] { QMetaObject::invokeMethod(this, &TPacketForm::CollectOutput, Qt::QueuedConnection); },
        makeDecoder ? makeDecoder : TPacketDecodeThread::TMakeDecoder(MakePacketDecoder));
}

TPacketForm::~TPacketForm()
{
    // The thread is joined before the members it calls back into (via CollectOutput) go away.
    StopThread();
    dropped_.finish();  // a window taken down without a close says its total too
}

void TPacketForm::StopThread()
{
    if (thread_)
        thread_->Terminate();
}

void TPacketForm::showEvent(QShowEvent* event)
{
    TTextDecoderForm::showEvent(event);
    // Called on every show, but Resume starts the thread only the first time.
    thread_->Resume();
}

void TPacketForm::closeEvent(QCloseEvent* event)
{
    // The thread ends first; what it printed before reaches the pane and the log.
    StopThread();
    // Drains events the thread emitted before stopping, since a pending queued CollectOutput may
    // not come in time.
    CollectOutput();
    dropped_.finish();
    TTextDecoderForm::closeEvent(event);
}

void TPacketForm::DecodeBuffer(const int16_t* samples, size_t count)
{
    // AddAudio fails after waiting 500 ms for the queue; the drop is counted in frames (samples /
    // channels, the max guarding zero channels), e.g. 4096 mono samples at 44100 Hz.
    if (!thread_->AddAudio(samples, count))
        dropped_.add(count / std::max<uint16_t>(CaptureFormat().Channels, 1), CaptureFormat().SamplesPerSec);
}

void TPacketForm::CollectOutput()
{
    for (TPacketEvent& e : thread_->TakeOutput()) {
        // A frame writes the date-time line to the log even when it has no printable items.
        if (e.Kind == TPacketEvent::Frame) {
            if (Logging())
                LogWrite(Log().DateTimeText() + "\r\n");
            for (const TPacketTextItem& item : e.Items)
                AddText(item.Text, item.Color, item.Style);
            continue;
        }
        // Status text is not shown while paused, but tones and repaints still apply.
        if (e.HasText && !Paused())
            SetStatusText(kStatePanel, QString::fromLatin1(e.Text.c_str()));
        if (e.HasTones) {
            lowerTone_ = e.Lower;
            upperTone_ = e.Upper;
        }
        if (e.Repaint)
            statusBar()->update();
        if (e.Repaint || e.HasTones)
            if (QLabel* tuning = StatusPanel(kTuningPanel))
                tuning->update();
    }
}

void TPacketForm::OwnMenuClick(const std::string& name, QAction* /*action*/)
{
    if (name == "N300bpsHF1Click")
        N300bpsHF1Click();
    else if (name == "N1200bpsVHF1Click")
        N1200bpsVHF1Click();
}

void TPacketForm::N300bpsHF1Click()
{
    N300bpsHF1->setChecked(true);
    thread_->SetMode300(true);
    // Zero lower tone means "no tones", so the indicator shows nothing until the thread reports
    // new ones.
    lowerTone_ = 0;
    if (QLabel* tuning = StatusPanel(kTuningPanel))
        tuning->update();
    SetStatusText(kRatePanel, QStringLiteral("300 bps"));
}

void TPacketForm::N1200bpsVHF1Click()
{
    N1200bpsVHF1->setChecked(true);
    thread_->SetMode300(false);
    if (QLabel* tuning = StatusPanel(kTuningPanel))
        tuning->update();
    SetStatusText(kRatePanel, QStringLiteral("1200 bps"));
}

bool TPacketForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == StatusPanel(kTuningPanel)) {
        // In 1200 bps mode the label paints itself normally.
        if (!N300bpsHF1->isChecked())
            return false;
        StatusBar1DrawPanel();
        // Returning true keeps the label from painting over the indicator.
        return true;
    }
    return TTextDecoderForm::eventFilter(watched, event);
}

void TPacketForm::StatusBar1DrawPanel()
{
    QLabel* panel = StatusPanel(kTuningPanel);
    if (!panel)
        return;
    TCanvas canvas(static_cast<QPaintDevice*>(panel));
    DrawTuningIndicator(canvas, Rect(0, 0, panel->width(), panel->height()), lowerTone_, upperTone_);
}

void TPacketForm::LoadOwnSettings(const TAppletSettings& s)
{
    // Any stored rate other than 300 selects 1200; the click handlers also switch the thread's
    // mode and the rate panel text.
    if (s.Integer("DataRate", 1200) == 300)
        N300bpsHF1Click();
    else
        N1200bpsVHF1Click();
}

void TPacketForm::SaveOwnSettings(TAppletSettings& s)
{
    s.SetInteger("DataRate", N300bpsHF1->isChecked() ? 300 : 1200);
}

bool CreatePacketApplet(int32_t receiver)
{
    return TAppletForm::CreateApplet<TPacketForm>(receiver);
}

namespace {
// Registers the applet by name during static initialisation.
TAppletRegistrar registrar(kPacketName, CreatePacketApplet);
}
