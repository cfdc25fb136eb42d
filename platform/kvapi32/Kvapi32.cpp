// The library's entry points: each finds its receiver in the pool, acts, and records the call.
#include "platform/kvapi32/Kvapi32.h"

#include "platform/kvapi32/CallTrace.h"
#include "platform/kvapi32/RigPool.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using platform::kvapi::Radio;
using platform::kvapi::RigPool;

// What a receiver was last given, for the getters; reset when it is opened.
struct Settings {
    // Every field starts at zero except mode. A getter on a freshly opened receiver therefore
    // reports NFM and everything else off or zero until a setter succeeds.
    int32_t power = 0, mute = 0, mode = KVAPI32_MODE_NFM, scan = 0, volume = 0, atten = 0;
    int32_t bfo = 0, ifShift = 0, audioSource = 0, dspSource = 0, agc = 0, ifGain = 0, preamp = 0, mono = 0;
};

// Every entry point holds this lock for its whole call, including the trace write. The pool, the
// settings table and the once-only sets in Failed are therefore never touched by two calls at
// once, and one process appends its trace lines in call order.
std::mutex g_lock;
RigPool g_pool;
// This table is keyed by the number OpenRadioDevice returns. Closing a receiver leaves its entry
// in place, and the next open that returns the same number resets it to defaults.
std::map<int, Settings> g_settings;
// This is set when the library's statics are initialised. Trace times count seconds from here
// unless the host supplies its own start.
const auto g_loaded = std::chrono::steady_clock::now();

// The configuration is taken up again whenever no receiver is open.
void RefreshIfIdle()
{
    // The configuration is only rebuilt while nothing is open, so no caller's open Radio is
    // replaced under it. Comparing keys leaves an unchanged pool alone.
    if (g_pool.openCount() != 0)
        return;
    const std::string key = RigPool::ConfigKey();
    if (key != g_pool.key())
        g_pool.build(key);
}

// Calls from the main program are the host's; everything else came through a loaded library.
const char* Direction(void* caller)
{
    Dl_info info;
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP yields the link map entry of the object holding the caller's address. The
    // main program's entry is the first in the list, so it has no predecessor. A null caller or a
    // failed lookup counts as a plug-in.
    if (caller && ::dladdr1(caller, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map && !map->l_prev)
        return "host->kvapi32";
    return "plugin->kvapi32";
}

void Trace(void* caller, const char* call, std::optional<int32_t> receiver, std::initializer_list<int64_t> args,
           int64_t result, const std::string& error = {})
{
    // The variable is read on every call, and an unset or empty value skips all trace work.
    const char* path = std::getenv("KVAPI32_TRACE");
    if (!path || !*path)
        return;
    // This is the default time, in seconds since load, with sub-millisecond precision.
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_loaded).count();
    // A host that merges these lines into its own trace gives its start on the same clock.
    if (const char* epoch = std::getenv("KVAPI32_TRACE_EPOCH_MS"); epoch && *epoch) {
        if (const std::optional<int64_t> ms = platform::kvapi::ParseEpochMs(epoch)) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            // Both values are whole milliseconds on the steady clock. With now at 125000 and the
            // host's start at 120500, t is 4.5 seconds.
            t = double(int64_t(now.count()) - *ms) / 1000.0;  // whole milliseconds, as the host counts
        } else {
            static std::atomic<bool> said{false};
            // A malformed epoch is reported once per process, while every trace line still falls
            // back to the load-relative time.
            if (!said.exchange(true))
                std::fprintf(stderr,
                             "kvapi32: KVAPI32_TRACE_EPOCH_MS \"%s\" is not a whole number of milliseconds "
                             "from 0 to %lld; the trace counts from the library's start.\n",
                             epoch, static_cast<long long>(platform::kvapi::kMaxEpochMs));
        }
    }
    platform::kvapi::AppendTraceLine(path, platform::kvapi::CallTraceLine(t, Direction(caller), call, receiver,
                                                                          std::vector<int64_t>(args), result, error));
}

// Nothing may escape into a C caller: a call that throws gives the result of a call the receiver did
// not take, its reason goes to the trace, and each kind of failure is said once on standard error.
std::string Failed(const char* call, std::exception_ptr thrown)
{
    // These values stand when the thrown object is not a std::exception.
    std::string kind = "unknown", why = "an unknown exception";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        // The dynamic type name and the message together form the once-only key. The same type
        // with a different message is therefore reported again.
        kind = typeid(e).name();
        why = e.what();
    } catch (...) {
    }
    static std::set<std::string> told;
    if (told.insert(kind + '\n' + why).second) {
        std::fprintf(stderr, "kvapi32: %s failed: %s (each later failure of this kind only in the trace)\n", call,
                     why.c_str());
        std::fflush(stderr);
    }
    // The message becomes the trace line's error field.
    return why;
}

// A call on an open receiver: f(radio, settings) gives the result; 0 when the receiver is not open.
template <class R, class F>
R OnReceiver(void* caller, const char* call, int32_t receiver, std::initializer_list<int64_t> args, F&& f)
{
    std::lock_guard<std::mutex> hold(g_lock);
    R result = 0;
    std::string error;
    try {
        // A receiver that is not open gives a null radio. The result stays 0 with no error, and
        // the call is still traced.
        if (Radio* radio = g_pool.radio(receiver)) {
            // The first take discards whatever an earlier call left behind, so the second take
            // reports only a failure caused by f.
            radio->takeFailure();
            result = f(*radio, g_settings[receiver]);
            error = radio->takeFailure();
        }
    } catch (...) {
        // A throwing call reports 0, the same as a receiver that did not take the request.
        result = 0;
        error = Failed(call, std::current_exception());
    }
    // The trace records the requested receiver and arguments whatever happened, including when
    // nothing was open.
    Trace(caller, call, receiver, args, int64_t(result), error);
    return result;
}

// A setter that stores the value when the receiver took it (take returns whether it did).
template <class F>
int32_t Set(void* caller, const char* call, int32_t receiver, int32_t value, int32_t Settings::*field, F&& take)
{
    // The value is stored and 1 returned only when take accepts it. Getters then report the value
    // the caller asked for, not one read back from the radio.
    return OnReceiver<int32_t>(caller, call, receiver, {value}, [&](Radio& radio, Settings& s) {
        if (!take(radio))
            return 0;
        s.*field = value;
        return 1;
    });
}

// Store is for settings that have no radio counterpart. It stores the value and returns 1 whenever
// the receiver is open.
int32_t Store(void* caller, const char* call, int32_t receiver, int32_t value, int32_t Settings::*field)
{
    return Set(caller, call, receiver, value, field, [](Radio&) { return true; });
}

int32_t Get(void* caller, const char* call, int32_t receiver, int32_t Settings::*field)
{
    // Getters never ask the radio; they return the stored value. A receiver that is not open also
    // gives 0, the same as a stored zero.
    return OnReceiver<int32_t>(caller, call, receiver, {}, [&](Radio&, Settings& s) { return s.*field; });
}

// Entry points that do nothing here, recorded all the same.
int32_t Nothing(void* caller, const char* call, std::optional<int32_t> receiver, std::initializer_list<int64_t> args)
{
    // Nothing takes the lock only so that its trace line keeps its place in call order. It always
    // returns 0.
    std::lock_guard<std::mutex> hold(g_lock);
    Trace(caller, call, receiver, args, 0);
    return 0;
}

}  // namespace

// Each entry point must expand this macro itself. Inside a helper it would yield an address within
// this library, and Direction would always say plug-in.
#define KV_CALLER __builtin_return_address(0)
// C linkage keeps the names unmangled, and default visibility exports them even when the build
// hides symbols by default.
#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT int32_t OpenRadioDevice(int32_t receiver)
{
    std::lock_guard<std::mutex> hold(g_lock);
    int32_t result = 0;
    std::string error;
    try {
        // Refreshing first lets a configuration change take effect on the first open after
        // everything was closed.
        RefreshIfIdle();
        // A negative receiver fails with 0 without consulting the pool. On success the result is
        // the number later calls pass as receiver.
        result = receiver >= 0 ? g_pool.open(receiver, &error) : 0;
        // A fresh open forgets what an earlier holder of that number set.
        if (result)
            g_settings[result] = Settings();
    } catch (...) {
        result = 0;
        error = Failed("OpenRadioDevice", std::current_exception());
    }
    // The trace shows the requested receiver, with the number the pool handed out as the result.
    Trace(KV_CALLER, "OpenRadioDevice", receiver, {}, result, error);
    return result;
}

KV_EXPORT int32_t CloseRadioDevice(int32_t receiver)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // No refresh happens here, and any nonzero answer from close is reported as 1.
    const int32_t result = g_pool.close(receiver) ? 1 : 0;
    Trace(KV_CALLER, "CloseRadioDevice", receiver, {}, result);
    return result;
}

KV_EXPORT int32_t GetRadioDeviceInfo(int32_t receiver, int32_t item)
{
    std::lock_guard<std::mutex> hold(g_lock);
    int32_t result = 0;
    std::string error;
    try {
        RefreshIfIdle();
        // The item argument only appears in the trace. The answer is 1 when the pool calls the
        // receiver usable, whatever was asked.
        result = g_pool.usable(receiver) ? 1 : 0;
    } catch (...) {
        result = 0;
        error = Failed("GetRadioDeviceInfo", std::current_exception());
    }
    Trace(KV_CALLER, "GetRadioDeviceInfo", receiver, {item}, result, error);
    return result;
}

KV_EXPORT int32_t GetSignalStrength(int32_t receiver)
{
    // A radio with no reading reports 0.
    return OnReceiver<int32_t>(KV_CALLER, "GetSignalStrength", receiver, {},
                               [](Radio& r, Settings&) { return r.strength().value_or(0); });
}

KV_EXPORT int32_t SetFrequency(int32_t receiver, uint32_t hz)
{
    // The unsigned frequency widens to int64 in the trace arguments without loss.
    return OnReceiver<int32_t>(KV_CALLER, "SetFrequency", receiver, {hz},
                               [&](Radio& r, Settings&) { return r.setFrequency(hz) ? 1 : 0; });
}

KV_EXPORT uint32_t GetFrequency(int32_t receiver)
{
    // The result is traced as int64, so frequencies above INT32_MAX appear unchanged.
    return OnReceiver<uint32_t>(KV_CALLER, "GetFrequency", receiver, {},
                                [](Radio& r, Settings&) { return r.frequency().value_or(0); });
}

KV_EXPORT int32_t SetMode(int32_t receiver, int32_t mode)
{
    return Set(KV_CALLER, "SetMode", receiver, mode, &Settings::mode, [&](Radio& r) { return r.setMode(mode); });
}

KV_EXPORT int32_t SetVolume(int32_t receiver, int32_t volume)
{
    return Set(KV_CALLER, "SetVolume", receiver, volume, &Settings::volume, [&](Radio& r) {
        // The range check runs first. A volume of -1 or above KVAPI32_MAX_VOLUME never reaches the
        // radio, is not stored, and gives 0.
        return volume >= 0 && volume <= KVAPI32_MAX_VOLUME && r.setVolume(volume);
    });
}

KV_EXPORT int32_t SetAtten(int32_t receiver, int32_t on)
{
    return Set(KV_CALLER, "SetAtten", receiver, on, &Settings::atten, [&](Radio& r) { return r.setAtten(on != 0); });
}

KV_EXPORT int32_t SetMute(int32_t receiver, int32_t on)
{
    return Set(KV_CALLER, "SetMute", receiver, on, &Settings::mute, [&](Radio& r) { return r.setMute(on != 0); });
}

KV_EXPORT int32_t SetPower(int32_t receiver, int32_t on)
{
    return Set(KV_CALLER, "SetPower", receiver, on, &Settings::power, [&](Radio& r) { return r.setPower(on != 0); });
}

KV_EXPORT int32_t SetScanMode(int32_t receiver, int32_t mode)
{
    return Store(KV_CALLER, "SetScanMode", receiver, mode, &Settings::scan);
}
KV_EXPORT int32_t SetBFOOffset(int32_t receiver, int32_t hz)
{
    return Store(KV_CALLER, "SetBFOOffset", receiver, hz, &Settings::bfo);
}
KV_EXPORT int32_t SetIFShift(int32_t receiver, int32_t hz)
{
    return Store(KV_CALLER, "SetIFShift", receiver, hz, &Settings::ifShift);
}
KV_EXPORT int32_t SetAudioSource(int32_t receiver, int32_t source)
{
    return Store(KV_CALLER, "SetAudioSource", receiver, source, &Settings::audioSource);
}
KV_EXPORT int32_t SetDSPSource(int32_t receiver, int32_t source)
{
    return Store(KV_CALLER, "SetDSPSource", receiver, source, &Settings::dspSource);
}
KV_EXPORT int32_t SetAGC(int32_t receiver, int32_t agc) { return Store(KV_CALLER, "SetAGC", receiver, agc, &Settings::agc); }
KV_EXPORT int32_t SetIFGain(int32_t receiver, int32_t gain)
{
    return Store(KV_CALLER, "SetIFGain", receiver, gain, &Settings::ifGain);
}
KV_EXPORT int32_t EnableRFPreamp(int32_t receiver, int32_t on)
{
    // The flag is normalised before it is stored and traced. EnableRFPreamp(r, 5) records 1, and
    // IsRFPreampEnabled then returns 1.
    return Store(KV_CALLER, "EnableRFPreamp", receiver, on != 0, &Settings::preamp);
}
KV_EXPORT int32_t ForceMono(int32_t receiver, int32_t on)
{
    return Store(KV_CALLER, "ForceMono", receiver, on != 0, &Settings::mono);
}

KV_EXPORT int32_t GetMode(int32_t receiver) { return Get(KV_CALLER, "GetMode", receiver, &Settings::mode); }
KV_EXPORT int32_t GetVolume(int32_t receiver) { return Get(KV_CALLER, "GetVolume", receiver, &Settings::volume); }
KV_EXPORT int32_t GetAtten(int32_t receiver) { return Get(KV_CALLER, "GetAtten", receiver, &Settings::atten); }
KV_EXPORT int32_t GetMute(int32_t receiver) { return Get(KV_CALLER, "GetMute", receiver, &Settings::mute); }
KV_EXPORT int32_t GetPower(int32_t receiver) { return Get(KV_CALLER, "GetPower", receiver, &Settings::power); }
KV_EXPORT int32_t GetScanMode(int32_t receiver) { return Get(KV_CALLER, "GetScanMode", receiver, &Settings::scan); }
KV_EXPORT int32_t GetBFOOffset(int32_t receiver) { return Get(KV_CALLER, "GetBFOOffset", receiver, &Settings::bfo); }
KV_EXPORT int32_t GetIFShift(int32_t receiver) { return Get(KV_CALLER, "GetIFShift", receiver, &Settings::ifShift); }
KV_EXPORT int32_t GetAudioSource(int32_t receiver)
{
    return Get(KV_CALLER, "GetAudioSource", receiver, &Settings::audioSource);
}
KV_EXPORT int32_t GetDSPSource(int32_t receiver)
{
    return Get(KV_CALLER, "GetDSPSource", receiver, &Settings::dspSource);
}
KV_EXPORT int32_t GetAGC(int32_t receiver) { return Get(KV_CALLER, "GetAGC", receiver, &Settings::agc); }
KV_EXPORT int32_t GetIFGain(int32_t receiver) { return Get(KV_CALLER, "GetIFGain", receiver, &Settings::ifGain); }
KV_EXPORT int32_t IsRFPreampEnabled(int32_t receiver)
{
    return Get(KV_CALLER, "IsRFPreampEnabled", receiver, &Settings::preamp);
}
// This always returns 0, whatever the receiver.
KV_EXPORT int32_t IsStereo(int32_t receiver) { return Nothing(KV_CALLER, "IsStereo", receiver, {}); }

// The dsp calls name no receiver, so their trace lines omit the receiver field.
KV_EXPORT int32_t dspOpen(int32_t device) { return Nothing(KV_CALLER, "dspOpen", std::nullopt, {device}); }
KV_EXPORT int32_t dspClose(int32_t device) { return Nothing(KV_CALLER, "dspClose", std::nullopt, {device}); }
KV_EXPORT int32_t dspSendByte(int32_t device, int32_t value)
{
    return Nothing(KV_CALLER, "dspSendByte", std::nullopt, {device, value});
}
KV_EXPORT int32_t dspReadByte(int32_t device, int32_t port)
{
    return Nothing(KV_CALLER, "dspReadByte", std::nullopt, {device, port});
}
KV_EXPORT int32_t dspOutWrite(int32_t device, int32_t buffer, int32_t length)
{
    return Nothing(KV_CALLER, "dspOutWrite", std::nullopt, {device, buffer, length});
}
KV_EXPORT int32_t dspInAddBuffer(int32_t device, int32_t buffer, int32_t length)
{
    return Nothing(KV_CALLER, "dspInAddBuffer", std::nullopt, {device, buffer, length});
}
KV_EXPORT int32_t dspPause(int32_t device) { return Nothing(KV_CALLER, "dspPause", std::nullopt, {device}); }
KV_EXPORT int32_t dspResume(int32_t device) { return Nothing(KV_CALLER, "dspResume", std::nullopt, {device}); }
KV_EXPORT int32_t dspOutReset(int32_t device) { return Nothing(KV_CALLER, "dspOutReset", std::nullopt, {device}); }
KV_EXPORT int32_t dspInReset(int32_t device) { return Nothing(KV_CALLER, "dspInReset", std::nullopt, {device}); }
KV_EXPORT int32_t dspInOpen(int32_t device, int32_t format, int32_t window, int32_t flags)
{
    return Nothing(KV_CALLER, "dspInOpen", std::nullopt, {device, format, window, flags});
}
KV_EXPORT int32_t dspOutOpen(int32_t device, int32_t format, int32_t window, int32_t flags)
{
    return Nothing(KV_CALLER, "dspOutOpen", std::nullopt, {device, format, window, flags});
}
// Window handles, messages and buffer arguments are recorded only as numbers, and nothing is
// written to the buffers.
KV_EXPORT int32_t EnableRadioNotification(int32_t receiver, int32_t window, int32_t message)
{
    return Nothing(KV_CALLER, "EnableRadioNotification", receiver, {window, message});
}
KV_EXPORT int32_t GetModeStringA(int32_t receiver, int32_t buffer, int32_t length)
{
    return Nothing(KV_CALLER, "GetModeStringA", receiver, {buffer, length});
}
KV_EXPORT int32_t GetModeStringW(int32_t receiver, int32_t buffer, int32_t length)
{
    return Nothing(KV_CALLER, "GetModeStringW", receiver, {buffer, length});
}
KV_EXPORT int32_t GetInterruptCount(int32_t receiver) { return Nothing(KV_CALLER, "GetInterruptCount", receiver, {}); }

KV_EXPORT int32_t OpenRadioCount(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The count comes straight from the pool. It is the same figure RefreshIfIdle tests before
    // rebuilding the configuration.
    const int32_t result = g_pool.openCount();
    Trace(KV_CALLER, "OpenRadioCount", std::nullopt, {}, result);
    return result;
}
