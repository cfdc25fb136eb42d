/*
 * Fakes the receiver calls in memory. Every call except OpenRadioDevice goes through Record, which
 * logs it and refuses it when its receiver is not in open_. Only accepted calls change state_.
 * Closing a receiver drops its state. Signal strengths come from per-receiver, per-frequency
 * scripts that advance on each read.
 */
#include "plugin/frame/FakeReceiverLibrary.h"

void TFakeReceiverLibrary::SetStrength(int32_t receiver, uint32_t hz, std::vector<int32_t> values)
{
    // Setting a script again restarts it at its first value.
    strengths_[{receiver, hz}] = TStrengthScript{std::move(values), 0};
}

bool TFakeReceiverLibrary::Record(const std::string& name, int32_t receiver, std::initializer_list<int64_t> args)
{
    std::string line = name + " " + std::to_string(receiver);
    for (int64_t a : args)
        line += " " + std::to_string(a);
    Calls.push_back(line);
    // A refused call stays in Calls, so a test sees both the attempt and the count.
    if (IsOpen(receiver))
        return true;
    ++CallsOnClosed;
    return false;
}

int32_t TFakeReceiverLibrary::OpenRadioDevice(int32_t receiver)
{
    int32_t got = 0;
    // Receiver 0 asks for the lowest free one. With two receivers and 1 taken by the host, it gets
    // 2; with both taken, it gets 0.
    if (receiver == 0) {
        for (int32_t n = 1; n <= receivers_ && got == 0; ++n)
            if (!IsOpen(n))
                got = n;
    } else if (receiver > 0 && receiver <= receivers_ && !IsOpen(receiver)) {
        got = receiver;
    }
    // Open calls skip Record, so opening an already open receiver is logged with "=0" but not
    // counted in CallsOnClosed.
    if (got != 0)
        open_.insert(got);
    Calls.push_back("OpenRadioDevice " + std::to_string(receiver) + "=" + std::to_string(got));
    return got;
}

int32_t TFakeReceiverLibrary::CloseRadioDevice(int32_t receiver)
{
    if (!Record("CloseRadioDevice", receiver, {}))
        return 0;
    open_.erase(receiver);
    // With the state dropped, a reopened receiver starts again at frequency 0 with every setting
    // at zero.
    state_.erase(receiver);
    return 1;
}

// Each setter logs its one value and, when accepted, stores it in the state field named by the
// macro's second argument.
#define KV_FAKE_SETTER(Name, Field)                                      \
    int32_t TFakeReceiverLibrary::Name(int32_t receiver, int32_t value)  \
    {                                                                    \
        if (!Record(#Name, receiver, {value}))                           \
            return 0;                                                    \
        state_[receiver].Field = value;                                  \
        return 1;                                                        \
    }
KV_FAKE_SETTER(SetPower, Power)
KV_FAKE_SETTER(SetMute, Mute)
KV_FAKE_SETTER(SetMode, Mode)
KV_FAKE_SETTER(SetScanMode, ScanMode)
KV_FAKE_SETTER(SetVolume, Volume)
KV_FAKE_SETTER(SetAtten, Atten)
#undef KV_FAKE_SETTER

int32_t TFakeReceiverLibrary::SetFrequency(int32_t receiver, uint32_t hz)
{
    if (!Record("SetFrequency", receiver, {hz}))
        return 0;
    state_[receiver].Frequency = hz;
    return 1;
}

uint32_t TFakeReceiverLibrary::GetFrequency(int32_t receiver)
{
    if (!Record("GetFrequency", receiver, {}))
        return 0;
    return state_[receiver].Frequency;
}

int32_t TFakeReceiverLibrary::GetSignalStrength(int32_t receiver)
{
    if (!Record("GetSignalStrength", receiver, {}))
        return 0;
    // The script set for the tuned frequency wins; otherwise the one set for hz 0 applies.
    auto it = strengths_.find({receiver, state_[receiver].Frequency});
    if (it == strengths_.end())
        it = strengths_.find({receiver, 0});
    if (it == strengths_.end() || it->second.Values.empty())
        return 0;
    TStrengthScript& s = it->second;
    const int32_t v = s.Values[s.Next];
    // With values {5, 7}, reads give 5, then 7, then 7 again, because the index stops at the last
    // value.
    if (s.Next + 1 < s.Values.size())
        ++s.Next;
    return v;
}
