// The decoder window's side of the host link: the host's notifications, and the host's values
// read at the start and given back at the close.
#include "plugin/frame/OrvDecoderForm.h"

#include <utility>

bool TOrvDecoderForm::HostNotify(OrvHostWindow hostWindow, int32_t code, int32_t value)
{
    if (hostWindow != link_.HostWindow)
        return false;
    if (!closing_)
        NotifyAction(code, value);
    return true;
}

void TOrvDecoderForm::NotifyAction(int32_t code, int32_t value)
{
    switch (code) {
    case ORV_POWER:
        if (value != 0)
            StartSecondaryReceiver();
        else
            StopSecondaryReceiver();
        break;
    case ORV_FREQUENCY:
        SetTunedFrequency(value);
        break;
    case ORV_SIGNAL_LEVEL:
        state_.HostSignalLevel = value;
        break;
    case ORV_ATTENUATOR:
        if (state_.SecondaryReceiver != 0)
            SecondarySetAttenuator(value != 0);
        break;
    case ORV_VOLUME:
        if (state_.SecondaryReceiver != 0)
            SecondarySetVolume(value);
        setRxVolume(value);
        break;
    case ORV_DETACH:
        // Not closed from inside the host's call: the close runs from the event loop, and until
        // then the window ignores the host.
        closing_ = true;
        QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void TOrvDecoderForm::saveHost()
{
    TSavedHost& h = savedHost_;
    int32_t* saved[] = {&h.Attenuator, &h.Frequency, &h.Mode, &h.DataOutput, &h.SignalLevel, &h.Volume};
    const int32_t items[] = {ORV_ATTENUATOR, ORV_FREQUENCY, ORV_MODE, ORV_DATA_OUTPUT, ORV_GET_SIGNAL_LEVEL, ORV_VOLUME};
    for (int i = 0; i < 6; ++i) {
        *saved[i] = link_.Get(items[i]);
        h.Count = i + 1;
    }
}

void TOrvDecoderForm::restoreHost()
{
    const TSavedHost& h = savedHost_;
    const std::pair<int32_t, int32_t> restores[] = {
        {ORV_SET_ATTENUATOR, h.Attenuator}, {ORV_FREQUENCY, h.Frequency},
        {ORV_MODE, h.Mode},                 {ORV_SET_DATA_OUTPUT, h.DataOutput},
        {ORV_SIGNAL_LEVEL, h.SignalLevel},  {ORV_SET_VOLUME, h.Volume}};
    for (int i = 0; i < h.Count && i < 6; ++i)
        CallHost(restores[i].first, restores[i].second);
}
