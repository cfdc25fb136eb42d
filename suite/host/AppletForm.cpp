/*
 * Applet main-window base. BuildWindow turns the traits into title, border flags and menus.
 * FormCreate fits and centres the window, runs SetupApplet, ReadSettings and OpenSoundInput in
 * that order, then may create the DDE client, connect to the host and start advise loops. Advise
 * loops start only once sound input is open. Captured buffers go to WaveInData, advised values to
 * AdviseValue. FormDestroy releases everything once, from close or, failing that, from the
 * destructor. Settings live under kSuiteKey plus the applet's KeyName and are read with defaults
 * through TAppletSettings.
 */
#include "suite/host/AppletForm.h"

#include "suite/host/AdviseData.h"

#include "suite/host/AboutUnit.h"
#include "suite/host/AppletList.h"
#include "suite/host/ProgramMain.h"
#include "suite/host/WaveInOpen.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenPlace.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <bit>

#include <map>

const char* const kSuiteKey = "\\Software\\Korvanta Communications\\Quenda\\";
// Service of the host conversation; a registration of a server by this name, with SameText, can
// trigger HostRegistered.
const char* const kHostService = "Korvanta";

int32_t TAppletSettings::Integer(const std::string& name, int32_t def) const
{
    // A missing or unreadable value gives def; Bool and String work the same way.
    return port_.ReadInteger(name).value_or(def);
}

bool TAppletSettings::Bool(const std::string& name, bool def) const { return port_.ReadBool(name).value_or(def); }

std::string TAppletSettings::String(const std::string& name, const std::string& def) const
{
    return port_.ReadString(name).value_or(def);
}

TMenuItem MenuItem(std::string caption, std::string name, std::string shortCut, TMenuCommand command)
{
    TMenuItem item;
    item.Caption = std::move(caption);
    item.Name = std::move(name);
    item.ShortCut = std::move(shortCut);
    item.Command = command;
    return item;
}

// A caption of "-" is what AddMenuItems turns into a separator.
TMenuItem MenuSeparator() { return MenuItem("-", {}); }

TMenuItem SubMenu(std::string caption, std::string name, std::vector<TMenuItem> items)
{
    TMenuItem menu = MenuItem(std::move(caption), std::move(name));
    menu.Items = std::move(items);
    return menu;
}

std::vector<TMenuItem> HelpMenuItems(const std::string& aboutCaption)
{
    // BuildWindow finds the help menu by the mcContents item here; F1 reaches Contents.
    return {MenuItem("&Contents", "Contents1Click", "F1", mcContents), MenuSeparator(),
            MenuItem(aboutCaption, "About1Click", {}, mcAbout)};
}

TMenuItem HelpMenuBarEntry(const std::string& aboutCaption)
{
    return SubMenu("&Help", "Help1", HelpMenuItems(aboutCaption));
}

double TAppletSettings::Double(const std::string& name, double def) const
{
    const auto bytes = port_.ReadBinary(name);
    // Any length but 8 bytes, including a missing value, gives def.
    if (!bytes || bytes->size() != 8)
        return def;
    uint64_t bits = 0;
    // Bytes are little-endian: byte 7 is shifted in first and ends highest. 1.0, bits
    // 0x3FF0000000000000, is stored as 00 00 00 00 00 00 F0 3F.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | (*bytes)[size_t(i)];
    return std::bit_cast<double>(bits);
}

void TAppletSettings::SetDouble(const std::string& name, double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    std::vector<uint8_t> bytes(8);
    // The mirror of Double: byte i holds bits 8i to 8i + 7, lowest first.
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = uint8_t(bits >> (8 * i));
    port_.WriteBinary(name, bytes);
}

TAppletForm::TAppletForm(int32_t receiver, TAppletTraits traits, QWidget* parent)
    : QMainWindow(parent), receiver_(receiver), traits_(std::move(traits))
{
    setAttribute(Qt::WA_DeleteOnClose);  // closing the main window frees it and ends the program
    BuildWindow();
}

void TAppletForm::BuildWindow()
{
    setWindowTitle(QString::fromStdString(traits_.Caption));
    // bsSizeable keeps Qt's default frame. bsSingle and bsDialog lose the resize border and get a
    // fixed-size hint. Only bsDialog becomes a Qt dialog.
    switch (traits_.Border) {
    case bsSizeable:
        break;
    case bsSingle:
    case bsDialog:
        setWindowFlags((traits_.Border == bsDialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
        break;
    }

    client_ = new QWidget(this);
    client_->setObjectName("Client");
    setCentralWidget(client_);

    // Only an applet whose form has a main menu gets a menu bar.
    for (const TMenuItem& top : traits_.MainMenu) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(top.Caption));
        menu->setObjectName(QString::fromStdString(top.Name));
        AddMenuItems(menu, top.Items);
        // The first top-level menu holding a Contents item becomes helpMenu_ for PopupHelpMenu; a
        // pop-up help menu in the traits replaces it below.
        for (const TMenuItem& item : top.Items)
            if (item.Command == mcContents && !helpMenu_)
                helpMenu_ = menu;
    }
    if (!traits_.PopupHelpMenu.empty()) {
        helpMenu_ = new QMenu(this);
        helpMenu_->setObjectName("HelpMenu");
        AddMenuItems(helpMenu_, traits_.PopupHelpMenu);
        // The pop-up's short cuts (F1) work in the window as a menu bar's would.
        addActions(helpMenu_->actions());
    }
}

void TAppletForm::AddMenuItems(QMenu* menu, const std::vector<TMenuItem>& items)
{
    // Radio groups are keyed by number within one call: the same number in a sub-menu makes a
    // separate, exclusive group.
    std::map<int, QActionGroup*> groups;
    for (const TMenuItem& item : items) {
        if (item.Caption == "-") {
            menu->addSeparator();
            continue;
        }
        if (!item.Items.empty()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.Caption));
            sub->setObjectName(QString::fromStdString(item.Name));
            sub->setEnabled(item.Enabled);
            AddMenuItems(sub, item.Items);
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.Caption));
        action->setObjectName(QString::fromStdString(item.Name));
        if (!item.ShortCut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.ShortCut)));
        // A checked item or a radio item is made checkable even if Checkable is false, so
        // setChecked takes effect.
        action->setCheckable(item.Checkable || item.Checked || item.RadioGroup != 0);
        action->setChecked(item.Checked);
        action->setEnabled(item.Enabled);
        action->setData(item.Tag);
        if (item.RadioGroup != 0) {
            QActionGroup*& group = groups[item.RadioGroup];
            if (!group) {
                // Parented to the menu, the group is freed with it.
                group = new QActionGroup(menu);
                group->setExclusive(true);
            }
            group->addAction(action);
        }
        const TMenuCommand command = item.Command;
        // Copied, since the connection outlives the loop's item reference.
        const std::string name = item.Name;
        connect(action, &QAction::triggered, this, [this, command, name, action] {
            switch (command) {
            case mcContents: ContentsClick(); break;
            case mcAbout: AboutClick(); break;
            // close runs closeEvent, and so FormDestroy.
            case mcExit: close(); break;
            case mcApplet: MenuClick(name, action); break;
            }
        });
    }
}

QAction* TAppletForm::MenuAction(const std::string& name) const
{
    // Searches every descendant by object name; null when no action has it.
    return findChild<QAction*>(QString::fromStdString(name));
}

void TAppletForm::PopupHelpMenu(QWidget* button)
{
    // Opens the menu below the button's bottom-left corner; does nothing without a help menu or a
    // button.
    if (helpMenu_ && button)
        helpMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TAppletForm::FitWindow()
{
    // A zero or negative client size leaves the window's size alone.
    if (traits_.ClientWidth <= 0 || traits_.ClientHeight <= 0)
        return;
    // The form's client height holds the status bar; the menu bar lies above it.
    const int menuHeight = traits_.MainMenu.empty() ? 0 : menuBar()->sizeHint().height();
    const int width = traits_.ClientWidth;
    const int height = traits_.ClientHeight + menuHeight;
    if (traits_.Border == bsSizeable)
        resize(width, height);
    else
        setFixedSize(width, height);
    // Applies the new geometry now, so a following CentreOnScreen measures the final frame.
    if (layout())
        layout()->activate();
}

void TAppletForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centred only on the first show; later shows keep the place the user left it.
    if (!shown_ && traits_.Position == poScreenCenter)
        CentreOnScreen(this);
    shown_ = true;
}

TAppletForm::~TAppletForm()
{
    // A window freed without closing still lets go of the device and the host.
    if (!destroyed_) {
        destroyed_ = true;
        DestroyDde();
        DestroySoundInput();
    }
}

void TAppletForm::FormCreate()
{
    // Reads as failed for the whole of creation; the real result is set at the end.
    failed_ = true;
    conv_ = 0;
    dde_.reset();
    // Centred at the size the window will have, not before.
    FitWindow();
    if (traits_.Centred)
        CentreOnScreen(this);

    // Cleared first, so only a RestorePosition made during these steps triggers KeepOnScreen.
    positionRestored_ = false;
    CreateSteps();
    if (positionRestored_)
        platform::KeepOnScreen(this);

    // OpenSoundInput has already run here, so with DdeOnlyWithSoundInput and no device there is no
    // DDE at all and conv_ stays 0.
    if (!traits_.DdeOnlyWithSoundInput || waveInOpen_) {
        // An unset factory, or one returning null, leaves dde_ empty; ConnectHost then does
        // nothing.
        dde_ = AppletServices().MakeDdeClient ? AppletServices().MakeDdeClient() : nullptr;
        if (dde_)
            dde_->Initialize([this](const TDdeTransaction& tx) { return DdeCallback(tx); }, traits_.DdeFlags);
        ConnectHost();
    }
    // Failed with no host conversation, or when the applet needs sound input and has none.
    failed_ = conv_ == 0 || (traits_.FailsWithoutSoundInput && !waveInOpen_);
}

void TAppletForm::CreateSteps()
{
    // Settings are read before sound input opens; sound input opens before FormCreate connects, so
    // StartAdviseLoops sees waveInOpen_.
    SetupApplet();
    ReadSettings();
    OpenSoundInput();
}

void TAppletForm::WithSettingsKey(bool create, const std::function<void(TAppletSettings&)>& use)
{
    if (traits_.KeyName.empty())
        return;
    // With no settings service, or a key that will not open, use is never called; only saving
    // passes create as true.
    std::unique_ptr<TSettingsPort> key = AppletServices().MakeSettings ? AppletServices().MakeSettings() : nullptr;
    if (!key || !key->OpenKey(kSuiteKey + traits_.KeyName, create))
        return;
    TAppletSettings settings(*key);
    use(settings);
    key->CloseKey();
}

void TAppletForm::ReadSettings()
{
    WithSettingsKey(false, [this](TAppletSettings& s) { LoadSettings(s); });
}

void TAppletForm::RestorePosition(int left, int top)
{
    move(left, top);
    positionRestored_ = true;
}

void TAppletForm::StorePosition(TAppletSettings& s, const std::string& leftName, const std::string& topName) const
{
    if (platform::runningHeadless())
        return;
    // Headless runs keep whatever position was stored before.
    s.SetInteger(leftName, x());
    s.SetInteger(topName, y());
}

bool TAppletForm::OpenSoundInput()
{
    waveIn_ = AppletServices().MakeWaveIn ? AppletServices().MakeWaveIn() : nullptr;
    // On failure the device is dropped and waveInOpen_ stays false.
    if (!waveIn_ || !OpenWaveIn(*waveIn_, CaptureFormat(), this)) {
        waveIn_.reset();
        return false;
    }
    waveIn_->OnData = [this](int buffer, const int16_t* samples, size_t count) {
        // closing_ is set by DestroySoundInput before Reset, so no buffer is requeued once
        // teardown starts.
        if (closing_)
            return;  // buffers coming back during the reset are dropped
        WaveInData(samples, count);
        // RequeueAfterData decides whether the buffer goes back to the device here or is left for
        // the applet to queue.
        if (RequeueAfterData())
            QueueCaptureBuffer(buffer);
    };
    waveIn_->OnBytes = [this](int buffer, const uint8_t* data, size_t bytes) {
        if (closing_)
            return;
        WaveInBytes(buffer, data, bytes);
        if (RequeueAfterData())
            QueueCaptureBuffer(buffer);
    };
    waveInOpen_ = true;
    // Both handlers are set before Start.
    waveIn_->Start(CaptureBufferCount(), CaptureBufferBytes(), CaptureBuffersQueuedAtStart());
    return true;
}

void TAppletForm::WaveInBytes(int /*buffer*/, const uint8_t* data, size_t bytes)
{
    // The capture buffers are 16-bit storage, so the bytes are aligned for samples.
    WaveInData(reinterpret_cast<const int16_t*>(data), bytes / sizeof(int16_t));
}

void TAppletForm::QueueCaptureBuffer(int buffer)
{
    if (!closing_ && waveIn_ && waveInOpen_)
        waveIn_->Requeue(buffer);
}

void TAppletForm::ConnectHost()
{
    if (!dde_ || conv_ != 0)
        return;
    // Connect's 0 means no conversation; every later use checks conv_ against 0.
    conv_ = dde_->Connect(kHostService, DdeTopic(receiver_));
    StartAdviseLoops();
}

void TAppletForm::StartAdviseLoops()
{
    if (conv_ == 0 || !waveInOpen_)
        return;
    for (const std::string& item : traits_.Items)
        dde_->AdviseStart(conv_, item, 5000);
}

uint32_t TAppletForm::DdeCallback(const TDdeTransaction& tx)
{
    switch (tx.Type) {
    case dde::XTYP_DISCONNECT:
        // Only the end of this form's own conversation closes the window; conv_ is cleared first
        // so DestroyDde does not disconnect it again.
        if (conv_ != 0 && tx.Conv == conv_) {
            conv_ = 0;
            // Closed from the event loop, not from inside the DDE library's call.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        return 0;
    case dde::XTYP_ADVDATA: {
        if (traits_.Items.empty())
            return 0;
        // An unknown item or non-integer data skips AdviseValue, but AfterAdviseData still runs
        // and the data is still acknowledged.
        const TAdviseData advised = ReadAdviseData(traits_.Items, traits_.AdviseBufferSize, tx.Item, tx.Data);
        if (advised.Item && advised.Value)
            AdviseValue(*advised.Item, *advised.Value);
        AfterAdviseData();
        return dde::DDE_FACK;
    }
    case dde::XTYP_REGISTER:
        // Reconnects only after a lost or failed connection, when the host service registers
        // again.
        if (traits_.ReconnectsOnRegister && conv_ == 0 && SameText(tx.Item, kHostService))
            HostRegistered();
        return 0;
    default:
        return 0;
    }
}

namespace {

std::vector<uint8_t> TextWithNul(const std::string& text)
{
    std::vector<uint8_t> data(text.begin(), text.end());
    // "ab" becomes 61 62 00: the host receives NUL-terminated text.
    data.push_back(0);
    return data;
}

}  // namespace

bool TAppletForm::SendPoke(const std::string& item, const std::vector<uint8_t>& data, int timeoutMs)
{
    if (!dde_ || conv_ == 0)
        return false;
    return dde_->Poke(conv_, item, data, timeoutMs);
}

void TAppletForm::HeadlessReport(const QString& shown, bool onlyChanges)
{
    if (!platform::runningHeadless())
        return;
    const std::string text = shown.trimmed().toStdString();
    // With onlyChanges, repeated text prints once; lastReport_ remembers the text last printed.
    if (onlyChanges && text == lastReport_)
        return;
    lastReport_ = text;
    platform::headlessPrint(windowTitle().toStdString() + ": " + text + "\n");
}

bool TAppletForm::PokeItem(const std::string& item, const std::string& text, int timeoutMs)
{
    return SendPoke(item, TextWithNul(text), timeoutMs);
}

int TAppletForm::CreateDataHandle(const std::string& text)
{
    if (!dde_)
        return 0;
    dataHandles_.push_back(TextWithNul(text));
    // Handles are 1-based positions in dataHandles_; 0 means no DDE client. DestroyDde clears
    // them, and an old handle then fails the range check.
    return static_cast<int>(dataHandles_.size());
}

bool TAppletForm::PokeDataHandle(const std::string& item, int handle, int timeoutMs)
{
    if (handle <= 0 || static_cast<size_t>(handle) > dataHandles_.size())
        return false;
    return SendPoke(item, dataHandles_[static_cast<size_t>(handle) - 1], timeoutMs);
}

void TAppletForm::FormDestroy()
{
    // destroyed_ makes this run once, whether from closeEvent or the destructor.
    if (destroyed_)
        return;
    destroyed_ = true;
    // An order may name a step twice or leave some out. DestroyDde and DestroySoundInput return at
    // once when already released, so the two calls after the loop only catch what the order
    // skipped.
    for (TDestroyStep step : traits_.DestroyOrder)
        RunDestroyStep(step);
    // Whatever an applet's order leaves out is still let go of.
    DestroyDde();
    DestroySoundInput();
}

void TAppletForm::RunDestroyStep(TDestroyStep step)
{
    switch (step) {
    case dsStop: StopApplet(); break;
    case dsDde: DestroyDde(); break;
    case dsSoundInput: DestroySoundInput(); break;
    case dsLog: CloseLog(); break;
    case dsRecordingFile: CloseRecordingFile(); break;
    case dsCaptureBuffers: FreeCaptureBuffers(); break;
    case dsSettings: DestroySettings(); break;
    }
}

void TAppletForm::DestroyDde()
{
    if (!dde_)
        return;
    if (conv_ != 0) {
        // AdviseStop goes out only if the traits ask for it; Disconnect follows either way.
        if (traits_.AdviseStopOnDestroy)
            for (const std::string& item : traits_.Items)
                dde_->AdviseStop(conv_, item, 1000);
        dde_->Disconnect(conv_);
        conv_ = 0;
    }
    dataHandles_.clear();
    dde_->Uninitialize();
    dde_.reset();
}

void TAppletForm::DestroySoundInput()
{
    if (!waveIn_)
        return;
    if (waveInOpen_) {
        // Set before Reset so the buffers the reset hands back are dropped. ProcessMessages lets
        // queued events run under that flag before the device is closed.
        closing_ = true;
        waveIn_->Reset();
        if (AppletServices().ProcessMessages)
            AppletServices().ProcessMessages();
        waveIn_->Close();
        waveInOpen_ = false;
    }
    waveIn_.reset();
}

bool TAppletForm::RestartSoundInput()
{
    DestroySoundInput();
    // DestroySoundInput leaves closing_ set; without clearing it the new device's data would be
    // dropped.
    closing_ = false;
    return OpenSoundInput();
}

void TAppletForm::DestroySettings()
{
    // On destroy the key is created if absent, so settings are saved even on the first run.
    WithSettingsKey(true, [this](TAppletSettings& s) { SaveSettings(s); });
}

void TAppletForm::closeEvent(QCloseEvent* event)
{
    FormDestroy();
    // The close is always accepted; with WA_DeleteOnClose the form is then freed.
    event->accept();
}

void TAppletForm::ContentsClick()
{
    if (AppletServices().ShowHelpContext)
        AppletServices().ShowHelpContext(traits_.HelpContext);
}

void TAppletForm::AboutClick()
{
    // Modal and on the stack: the dialog is freed when exec returns.
    TAboutForm about(this);
    about.SetModuleText(traits_.ModuleText);
    about.exec();
}
