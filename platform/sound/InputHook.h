#pragma once
// An input a program makes itself (orvhost's simulated band): the program exports the function
// korvantaInputHook, and every wave-input user of the process, a loaded plug-in's included, then
// lists that input as device 0.
#include <cstddef>
#include <cstdint>

extern "C" {

struct KorvantaInputHook {
    const char* name;  // the device's name
    // Fills frames frames of 16-bit samples at rate, with channels (1 or 2) interleaved; runs on the
    // device's own thread.
    void (*read)(void* context, uint32_t rate, uint16_t channels, int16_t* dst, size_t frames);
    // Non-zero once the input has come to its end (the device then makes its end-of-file mark).
    int (*ended)(void* context);
    void* context;
    // Optional (null: any number of listeners). open takes the input for one listener and returns
    // non-zero when it was free; close gives it back. Like a sound card's capture, an input whose
    // reading moves it on (the band's clocks) has one listener at a time.
    int (*open)(void* context);
    void (*close)(void* context);
};

// The hook, or null when the program has no input of its own at the moment.
typedef const KorvantaInputHook* (*KorvantaInputHookFn)(void);

// A recording keeps its time in its samples. A program that times something by the recording its
// process plays (orvhost's level reports) exports korvantaInputHeard: every input of the process that
// plays a recording (a file, the band, the program's own input; not a card) then calls it on the
// event-loop thread for each buffer it hands to its user, just before the user has it, with the
// buffer's frames and their rate.
typedef void (*KorvantaInputHeardFn)(uint64_t frames, uint32_t framesPerSecond);
}

#define KORVANTA_INPUT_HOOK_NAME "korvantaInputHook"
#define KORVANTA_INPUT_HEARD_NAME "korvantaInputHeard"

namespace platform::sound {
// The program's hook, looked up among the process's symbols; null when there is none.
const KorvantaInputHook* programInputHook();
// The program's korvantaInputHeard, or null.
KorvantaInputHeardFn programInputHeard();
}  // namespace platform::sound
