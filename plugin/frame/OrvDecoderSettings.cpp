// The decoder window's registry settings: read at the start, written at the close.
#include "plugin/frame/OrvDecoderForm.h"

#include "components/QelButton.h"
#include "platform/settings/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenPlace.h"

#include <QRadioButton>

std::string TOrvDecoderForm::registryKey() const { return config_.RegistryKey + std::to_string(receiverNumber_); }

void TOrvDecoderForm::readSettings()
{
    platform::Registry reg;
    if (!reg.OpenKey(registryKey(), false))
        return;
    auto integer = [&](const char* name, auto apply) {
        if (reg.ValueExists(name))
            apply(reg.ReadInteger(name));
    };
    auto boolean = [&](const char* name, TQelButton* button) {
        if (reg.ValueExists(name))
            button->SetCheck(reg.ReadBool(name));
    };
    // A switch decoding reads: the state, and the button that shows it.
    auto option = [&](const char* name, TQelButton* button, bool& value) {
        if (reg.ValueExists(name)) {
            value = reg.ReadBool(name);
            button->SetCheck(value);
        }
    };
    integer("Left", [&](int32_t v) { move(v, y()); });
    integer("Top", [&](int32_t v) { move(x(), v); });
    // A position stored on another desktop, or by a run without a display, is brought onto the screens.
    if (reg.ValueExists("Left") || reg.ValueExists("Top"))
        platform::KeepOnScreen(this);
    integer("Channel Size", [&](int32_t v) { SetChannelSize(v); });
    option("Auto Tune To", AutoTune, state_.AutoTune);
    ReadExtraSettings(reg);
    option("Log File", LogFile, state_.LogFile);
    if (reg.ValueExists("Log File Name"))
        LogFileDlg.FileName = reg.ReadString("Log File Name");
    integer("Log File Type", [&](int32_t v) { LogFileDlg.FilterIndex = v == 2 ? 2 : 1; });
    option("Mute Data", MuteData, state_.MuteData);
    if (reg.ValueExists("Data Output")) {
        const bool discrim = reg.ReadBool("Data Output");
        DataOut->setChecked(discrim);
        AudioOut->setChecked(!discrim);
        state_.DataOut = discrim;
    }
    option("Automatic Volume Setting", AutoVolume, state_.AutoVolume);
    boolean("Record Traffic", RecTraffic);
    if (reg.ValueExists("Record Traffic File"))
        RecFileDlg.FileName = reg.ReadString("Record Traffic File");
}

void TOrvDecoderForm::writeSettings(bool logging, bool recording)
{
    try {
        platform::Registry reg;
        if (reg.OpenKey(registryKey(), true)) {
            // A run without a display has no screen of the user's: it keeps the position stored.
            if (!platform::runningHeadless()) {
                reg.WriteInteger("Left", x());
                reg.WriteInteger("Top", y());
            }
            reg.WriteInteger("Channel Size", state_.ChannelSize);
            reg.WriteBool("Auto Tune To", state_.AutoTune);
            WriteExtraSettings(reg);
            reg.WriteBool("Log File", logging);
            reg.WriteString("Log File Name", LogFileDlg.FileName);
            reg.WriteInteger("Log File Type", LogFileDlg.FilterIndex);
            reg.WriteBool("Mute Data", state_.MuteData);
            reg.WriteBool("Data Output", state_.DataOut);
            reg.WriteBool("Automatic Volume Setting", state_.AutoVolume);
            reg.WriteBool("Record Traffic", recording);
            reg.WriteString("Record Traffic File", RecFileDlg.FileName);
            reg.CloseKey();
        }
    } catch (const platform::RegistryError&) {
        // Settings that cannot be written are lost; the window still closes.
    }
}
