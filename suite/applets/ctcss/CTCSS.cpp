/*
 * Runs the CTCSS decoder window. The constructor and CreateSteps build the tone grid, restore
 * settings and open sound input; after that, each capture buffer arrives in MMWimData. There the
 * detector's verdict lights a tone label and may poke the host's ScanState with the handle made in
 * ConnectHost. While a file is open, MMWimData also appends the buffer when the target tone is
 * present. fd_, header_ and fileName_ hold the recording state, which CheckBox1Click opens and
 * CloseWaveFile and StopRecording end; AdviseValue keeps hostScanning_ current.
 */
#include "suite/applets/ctcss/CTCSS.h"

#include "suite/host/RegApplet.h"
#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char* const kCTCSSName = "CTCSS Decoder";

TAppletTraits CTCSSTraits()
{
    // The 491 x 143 client size is the one BuildLayout's hand-placed geometry assumes;
    // DestroyOrder takes the DDE link down first and the settings last.
    TAppletTraits t;
    t.Caption = kCTCSSName;
    t.ClientWidth = 491;
    t.ClientHeight = 143;
    t.Border = bsSingle;
    t.Centred = false;
    t.PopupHelpMenu = HelpMenuItems();
    t.KeyName = "CTCSS";
    t.Items = {"ScanState"};
    t.DestroyOrder = {dsDde, dsSoundInput, dsRecordingFile, dsSettings};
    t.HelpContext = 104;
    t.ModuleText = kCTCSSName;
    return t;
}

namespace {

bool CreateCTCSSApplet(int32_t receiver)
{
    return TAppletForm::CreateApplet<TCTCSSForm>(receiver);
}

// Registers the factory under kCTCSSName while the program's statics are initialised.
const TAppletRegistrar registrar(kCTCSSName, CreateCTCSSApplet);

const QColor kLime(0, 255, 0), kYellow(255, 255, 0), kBlack(0, 0, 0), kRed(255, 0, 0);

// The largest data size a recording may reach: its RIFF size (data + 36) must still fit 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

TCTCSSForm::TCTCSSForm(int32_t receiver) : TAppletForm(receiver, CTCSSTraits())
{
    // The default clock is the real local time; localtime_r fills a local copy rather than shared
    // static storage.
    LocalTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    };
}

TCTCSSForm::~TCTCSSForm()
{
    // A recording still open when the window goes is finished here, with its header brought up to
    // date.
    CloseWaveFile();
}

QColor TCTCSSForm::ShapeColor(const QWidget* w)
{
    // Reads back the Window colour role that SetColour paints.
    return w->palette().color(QPalette::Window);
}

void TCTCSSForm::SetColour(QWidget* w, const QColor& c)
{
    // Auto fill must be on, or a label or frame would not paint the Window colour it is given.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void TCTCSSForm::CreateSteps()
{
    // BuildLayout must run first: ReadSettings ticks boxes and moves the selection frame, which
    // must already exist. ToneLabelClick(0) places the frame in case no tone is stored. If sound
    // input cannot open, any recording the settings started is closed.
    BuildLayout();
    FitWindow();
    ToneLabelClick(0);
    ReadSettings();
    if (!OpenSoundInput())
        CloseWaveFile();
}

// The tone grid (five rows of 9, 9, 9, 9 and 5 labels), then the boxes, the recording light and the
// buttons, and the status bar with the detected tone and the recording file.
void TCTCSSForm::BuildLayout()
{
    QWidget* client = Client();
    Label1 = new QLabel(tr("Rec"), client);
    Label1->setObjectName("Label1");
    // Nine columns across the client width less a 12-pixel margin: (491 - 12) / 9 = 53 pixels per
    // cell.
    const int w = (491 - 12) / 9;
    // The row height follows the label's natural text height; the h - 3 in the tone geometry
    // leaves 3 pixels between rows.
    const int h = Label1->sizeHint().height() + 3;
    const int t0 = 10;
    SelectionShape = new QFrame(client);
    SelectionShape->setObjectName("SelectionShape");
    SelectionShape->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette pal = SelectionShape->palette();
    pal.setColor(QPalette::WindowText, kRed);
    SelectionShape->setPalette(pal);
    // The window's font, a little smaller where this platform's font would not fit a tone in a cell.
    // The font may be sized in pixels or in points; it shrinks a pixel at a time.
    QFont toneFont = font();
    int tonePixels = QFontInfo(toneFont).pixelSize();
    // The loop stops at 8 pixels even if the widest tone text still does not fit, so the font
    // never goes below that.
    while (QFontMetrics(toneFont).horizontalAdvance("250.3Hz") > w - 6 && tonePixels > 8)
        toneFont.setPixelSize(--tonePixels);
    for (int i = 0; i < kCTCSSToneCount; ++i) {
        auto* label = new QLabel(QString::fromLatin1(CTCSSTones[i].Text), client);
        label->setFont(toneFont);
        label->setObjectName(QString("Tone%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        // Tone i goes to column i % 9, row i / 9; tone 40 lands in column 4 of row 4, the short
        // last row.
        label->setGeometry((i % 9) * w + 10, (i / 9) * h + t0, w - 4, h - 3);
        // eventFilter reads this property to tell that a tone label was clicked, and which one.
        label->setProperty("tag", i);
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
        // Unlit tones take the button colour, and MMWimData returns a label to it when its
        // detection ends.
        SetColour(label, palette().color(QPalette::Button));
        ToneLabels.push_back(label);
    }
    // The controls sit below the five tone rows, with a 4-pixel gap.
    const int row = 5 * h + t0 + 4;
    CheckBox2 = new QCheckBox(tr("&Scan control"), client);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setGeometry(10, row, 110, 22);
    CheckBox1 = new QCheckBox(tr("&Record to wave file"), client);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(124, row, 150, 22);
    LED = new QFrame(client);
    LED->setObjectName("LED");
    LED->setGeometry(282, row + 6, 20, 9);
    SetColour(LED, kLime);
    Label1->setGeometry(306, row, 30, 22);
    HelpButton = new QPushButton(tr("&Help"), client);
    HelpButton->setObjectName("HelpButton");
    HelpButton->setGeometry(340, row - 1, 70, 24);
    Button2 = new QPushButton(tr("E&xit"), client);
    Button2->setObjectName("Button2");
    Button2->setGeometry(414, row - 1, 70, 24);
    StatusPanel0 = new QLabel(client);
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel1 = new QLabel(client);
    StatusPanel1->setObjectName("StatusPanel1");
    for (QLabel* p : {StatusPanel0, StatusPanel1})
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The two status panels share the bottom 20 pixels, splitting the width 100 + 391.
    StatusPanel0->setGeometry(0, 143 - 20, 100, 20);
    StatusPanel1->setGeometry(100, 143 - 20, 391, 20);

    // toggled fires for changes made in code as well as by the user, which is why CheckBox1Click
    // guards itself with toggling_. CheckBox2 needs no handler, because it is read where it is
    // used.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(HelpButton, &QPushButton::clicked, this, &TCTCSSForm::HelpButtonClick);
    connect(Button2, &QPushButton::clicked, this, &TCTCSSForm::Button2Click);
}

bool TCTCSSForm::eventFilter(QObject* watched, QEvent* event)
{
    // A release over any widget carrying a tag selects that tone. The event is still passed to the
    // base filter, so nothing is swallowed.
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant tag = watched->property("tag");
        if (tag.isValid())
            ToneLabelClick(tag.toInt());
    }
    return TAppletForm::eventFilter(watched, event);
}

void TCTCSSForm::ToneLabelClick(int tag)
{
    // Out-of-range tags are ignored, and target_ keeps its value.
    if (tag < 0 || tag >= int(ToneLabels.size()))
        return;
    target_ = tag;
    const QRect r = ToneLabels[size_t(tag)]->geometry();
    // The red frame is drawn 2 pixels outside the chosen label on every side.
    SelectionShape->setGeometry(r.adjusted(-2, -2, 2, 2));
}

void TCTCSSForm::LoadSettings(const TAppletSettings& s)
{
    // Each coordinate is restored on its own, and a missing one keeps its current value.
    if (s.Exists("LeftPosition"))
        RestorePosition(s.Integer("LeftPosition", x()), y());
    if (s.Exists("TopPosition"))
        RestorePosition(x(), s.Integer("TopPosition", y()));
    // The stored tone is clamped before ToneLabelClick indexes the grid, so a stored 99 becomes
    // tone 40.
    ToneLabelClick(ClampTargetTone(s.Integer("TargetTone", 0)));
    // A stored true ticks the box, and its toggled signal runs CheckBox1Click, which offers the
    // save dialog.
    CheckBox1->setChecked(s.Bool("Log", false));
    CheckBox2->setChecked(s.Bool("Scan", false));
}

void TCTCSSForm::SaveSettings(TAppletSettings& s)
{
    StorePosition(s, "LeftPosition", "TopPosition");
    s.SetInteger("TargetTone", target_);
    s.SetBool("Log", CheckBox1->isChecked());
    s.SetBool("Scan", CheckBox2->isChecked());
}

void TCTCSSForm::ConnectHost()
{
    TAppletForm::ConnectHost();
    // One data handle holding "1" is made after the base connection and reused for every poke.
    scanOnHandle_ = CreateDataHandle("1");
}

void TCTCSSForm::AdviseValue(const std::string& item, int32_t value)
{
    // Any nonzero ScanState counts as scanning; other items are ignored.
    if (item == "ScanState")
        hostScanning_ = value != 0;
}

void TCTCSSForm::MMWimData(const int16_t* samples, size_t count)
{
    last_ = detector_.Analyse(samples, count);
    // The label lit by the previous buffer is cleared before a new one is lit, so at most one tone
    // label shows a detection.
    SetColour(ToneLabels[size_t(lit_)], palette().color(QPalette::Button));
    const int k = last_.Strongest;
    if (last_.Present) {
        StatusPanel0->setText(QString::fromLatin1(CTCSSTones[k].Text));
        lit_ = k;
        // The target shows yellow and any other detected tone lime.
        SetColour(ToneLabels[size_t(k)], k == target_ ? kYellow : kLime);
    } else {
        StatusPanel0->setText(tr("No tone"));
    }
    HeadlessReport(StatusPanel0->text());
    // The poke repeats on every buffer while the conditions hold, because hostScanning_ changes
    // only when the host advises a new ScanState.
    if (CTCSSPokes(last_, target_, CheckBox2->isChecked(), hostScanning_))
        PokeDataHandle("ScanState", scanOnHandle_, dde::TIMEOUT_ASYNC);
    // A buffer is kept only while a file is open and the target is the detected tone; the LED is
    // lime while sound is kept and black otherwise.
    if (fd_ >= 0 && CTCSSRecords(last_, target_)) {
        SetColour(LED, kLime);
        // Two bytes per 16-bit sample, so a full 8192-sample buffer is 16384 bytes.
        const uint64_t bytes = uint64_t(count) * 2;
        // The size is checked before writing, so the data never outgrows what the 32-bit header
        // can count.
        if (uint64_t(header_.DataSize) + bytes > kMaxDataBytes) {
            StopRecording("The recording has reached the largest size a wave file holds and has been closed.");
            return;
        }
        raw_.resize(static_cast<size_t>(bytes));
        for (size_t i = 0; i < count; ++i) {
            // The bytes are written little-endian by hand, as wave data is stored, whatever the
            // machine's byte order.
            raw_[2 * i] = uint8_t(uint16_t(samples[i]));
            raw_[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        // The offset comes from the header's count, so each buffer starts exactly where the
        // counted sound ends.
        if (!platform::WriteAllAt(fd_, raw_.data(), raw_.size(), TWaveFileHeader::Size + header_.DataSize)) {
            StopRecording("The recording file could not be written and has been closed.", errno);
            return;
        }
        // The count grows only after the whole buffer was written.
        header_.SetDataSize(header_.DataSize + uint32_t(bytes));
        // The header follows the data as it grows, so a recording cut short is still a whole file.
        if (!WriteHeader()) {
            StopRecording("The recording file could not be written and has been closed.", errno);
            return;
        }
    } else {
        SetColour(LED, kBlack);
    }
}

bool TCTCSSForm::WriteHeader()
{
    const auto bytes = header_.Bytes();
    // The header is rewritten in place at offset 0, leaving the data after it untouched.
    return platform::WriteAllAt(fd_, bytes.data(), bytes.size(), 0);
}

void TCTCSSForm::StopRecording(const std::string& why, int error)
{
    const std::string path = fileName_;
    CheckBox1->setChecked(false);  // closes the file: cut back to the data its header counts
    // A recording stopped by the disk: said in a line of its own, and the run fails, whatever the box.
    if (error)
        platform::ReportWriteFailure(path, error,
                                     "the recording keeps the " + std::to_string(header_.DataSize) +
                                         " bytes of sound before it, as its header says");
    // The message comes after the file is closed, so the recording is already finished while the
    // box is on screen.
    platform::MessageBox::Show(why, kCTCSSName, platform::MB_OK | platform::MB_ICONWARNING, this);
}

void TCTCSSForm::CheckBox1Click()
{
    // This flag is set while the handler unticks the box itself after a failed open, so that
    // untick is not treated as the user turning recording off.
    if (toggling_)
        return;
    if (!CheckBox1->isChecked()) {
        CloseWaveFile();
        StatusPanel1->clear();
        return;
    }
    platform::TSaveDialog d;
    d.Filter = "Windows wave file (*.wav)|*.wav";
    d.DefaultExt = "wav";
    d.Options = platform::ofOverwritePrompt | platform::ofHideReadOnly | platform::ofPathMustExist;
    // The proposed name is the target tone's text followed by a date and time stamp from
    // LocalTime.
    d.FileName = CTCSSProposedName(target_, LocalTime());
    // A cancelled dialog leaves the box unticked and the status panel empty.
    if (!d.Execute(this)) {
        StatusPanel1->clear();
        CheckBox1->setChecked(false);
        return;
    }
    // Any earlier recording is finished before the new file takes over fd_.
    CloseWaveFile();
    // Opened without waiting: a FIFO, a device or a folder is no recording and is refused at once.
    const platform::TOpenedFile f = platform::OpenFile(d.FileName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // A fresh header with a zero data count, ready for the new file.
    header_ = TWaveFileHeader::Pcm(1, kCTCSSRate, 16);
    fd_ = f.Fd;
    std::string why = f ? std::string() : platform::CreateFailureReason(f);
    // A file that opened but could not take its header is closed and removed, and the write's
    // error text becomes the reason.
    if (f && !WriteHeader()) {
        why = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        ::unlink(d.FileName.c_str());  // not even a header: no recording
    }
    // This covers both a failed open and a failed header write.
    if (fd_ < 0) {
        // Nothing would be recorded: the box says so by being cleared.
        StatusPanel1->clear();
        toggling_ = true;
        CheckBox1->setChecked(false);
        toggling_ = false;
        platform::ReportCreateFailure(d.FileName, why);
        platform::MessageBox::Show("Cannot create file \"" + d.FileName + "\"", kCTCSSName,
                                   platform::MB_OK | platform::MB_ICONERROR, this);
        return;
    }
    // fileName_ is set only once a recording has started; later failure reports name this file.
    fileName_ = d.FileName;
    StatusPanel1->setText(QString::fromStdString(d.FileName));
}

void TCTCSSForm::CloseWaveFile()
{
    if (fd_ < 0)
        return;
    // The file ends with the data its header counts (a buffer the disk took only part of is cut
    // off), and the header is written once more.
    bool whole = ::ftruncate(fd_, off_t(TWaveFileHeader::Size + header_.DataSize)) == 0;
    // The header is written even if truncation failed, and whole remembers both outcomes; errno is
    // saved before close can change it.
    whole = WriteHeader() && whole;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    // The descriptor is closed whatever happened; a failure is only reported.
    if (!whole)
        platform::ReportWriteFailure(fileName_, error, "its header may not count its sound");
}

void TCTCSSForm::HelpButtonClick()
{
    PopupHelpMenu(HelpButton);
}

void TCTCSSForm::Button2Click()
{
    close();
}
