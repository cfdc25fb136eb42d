/*
 * Holds one receiver from the receiver-control library and passes each state change to the
 * matching setter while it is open. open pushes the current power, mode, frequency, volume,
 * attenuator and mute, so the device starts in step with the state.
 */
#include "host/PrimaryReceiver.h"

#include "platform/kvapi32/Kvapi32.h"

PrimaryReceiver::PrimaryReceiver(ReceiverState& state, QObject* parent) : QObject(parent), state_(state)
{
    connect(&state_, &ReceiverState::changed, this, &PrimaryReceiver::apply);
}

PrimaryReceiver::~PrimaryReceiver() { close(); }

bool PrimaryReceiver::open()
{
    // Opening again while a receiver is open keeps that receiver and does not apply the settings
    // again.
    if (number_ != 0)
        return true;
    number_ = OpenRadioDevice(0);
    // A zero or negative number means no receiver was opened; number_ goes back to 0, which every
    // other method takes to mean closed.
    if (number_ <= 0) {
        number_ = 0;
        return false;
    }
    for (const char* name : {"Power", "Mode", "Frequency", "Volume", "Attenuator", "Mute"})
        apply(name, state_.get(name));
    return true;
}

void PrimaryReceiver::close()
{
    if (number_ == 0)
        return;
    CloseRadioDevice(number_);
    number_ = 0;
}

void PrimaryReceiver::apply(const QString& name, int value)
{
    if (number_ == 0)
        return;
    if (name == QLatin1String("Frequency"))
        SetFrequency(number_, uint32_t(value));
    else if (name == QLatin1String("Mode"))
        SetMode(number_, value);
    else if (name == QLatin1String("Volume"))
        SetVolume(number_, value);
    else if (name == QLatin1String("Attenuator"))
        SetAtten(number_, value);
    else if (name == QLatin1String("Power"))
        SetPower(number_, value);
    else if (name == QLatin1String("Mute"))
        SetMute(number_, value);
}
