/*
 * Binds the receiver interface to the shared library. An adapter forwards each call to the global
 * function of the same name, with arguments and results passed through unchanged. Kvapi32Library
 * hands every caller the same single instance.
 */
#include "plugin/frame/ReceiverLibrary.h"

#include "platform/kvapi32/Kvapi32.h"

namespace {

// Each operation goes straight to the library's function of that name.
class TKvapi32Library : public TReceiverLibrary {
public:
    int32_t OpenRadioDevice(int32_t receiver) override { return ::OpenRadioDevice(receiver); }
    int32_t CloseRadioDevice(int32_t receiver) override { return ::CloseRadioDevice(receiver); }
    int32_t SetPower(int32_t receiver, int32_t on) override { return ::SetPower(receiver, on); }
    int32_t SetMute(int32_t receiver, int32_t on) override { return ::SetMute(receiver, on); }
    int32_t SetMode(int32_t receiver, int32_t mode) override { return ::SetMode(receiver, mode); }
    int32_t SetScanMode(int32_t receiver, int32_t mode) override { return ::SetScanMode(receiver, mode); }
    int32_t SetFrequency(int32_t receiver, uint32_t hz) override { return ::SetFrequency(receiver, hz); }
    uint32_t GetFrequency(int32_t receiver) override { return ::GetFrequency(receiver); }
    int32_t SetVolume(int32_t receiver, int32_t volume) override { return ::SetVolume(receiver, volume); }
    int32_t SetAtten(int32_t receiver, int32_t on) override { return ::SetAtten(receiver, on); }
    int32_t GetSignalStrength(int32_t receiver) override { return ::GetSignalStrength(receiver); }
};

}  // namespace

TReceiverLibrary& Kvapi32Library()
{
    // A function-local static is built once, on the first call, and thread-safely since C++11; the
    // reference stays valid until the process ends.
    static TKvapi32Library library;
    return library;
}
