/*
 * Defines, through one macro, a plug-in library's exported C entry points and the window factory
 * they use. The macro puts a function-local static TOrvPluginInfo, built on first use from the
 * form class, display name and database, in an unnamed namespace. It also defines four
 * default-visibility extern "C" functions that forward to OrvFrameInit, OrvFrameStart,
 * OrvFrameNotify and OrvFrameDone. Each call runs inside platform::GuardEntry, whose first
 * argument is the result that stands for failure: 0 for init and notify, ORV_START_FAILED for
 * start. The host token and notify's two extra values are accepted and ignored, and the macro can
 * be used only once per library because it defines the exported names.
 */
#pragma once
// The four functions the host looks up in a decoder plug-in's library. A plug-in's exports source
// names its window class, display name and database file once:
// ORV_PLUGIN_EXPORTS(TheForm, "Name", TheForm::kDatabaseName).
#include "plugin/frame/OrvPluginFrame.h"
#include "platform/ui/Application.h"

#include <memory>

// The plug-in's window, built and through its construction; throws when something failed badly.
template <class Form>
TOrvDecoderForm* OrvCreatePluginWindow(OrvHostWindow hostWindow, const OrvReceiverInfo* receiver,
                                       OrvHostCallback callback, uint32_t* flags, OrvInstance instance)
{
    // The unique_ptr owns the form from here, so a throw from FormCreate destroys it before the
    // exception leaves; OrvFrameStart's catch then only gives back the single-instance flag and
    // the handle.
    auto form = std::make_unique<Form>(hostWindow, receiver, callback, flags, instance);
    // Set-up runs in two steps: the form already has its host window, callback, flags and instance
    // when FormCreate runs the rest of its construction.
    form->FormCreate();
    // Ownership passes to OrvFrameStart, which keeps a started form in the window list and
    // otherwise calls DestroyNow on it.
    return form.release();
}

// The plug-in's entry points with exceptions stopped at the boundary, for the window class FORM
// shown under the display name NAME (ANSI bytes), keeping its systems in DATABASE.
#define ORV_PLUGIN_EXPORTS(FORM, NAME, DATABASE)                                                                          \
    namespace {                                                                                                    \
    const TOrvPluginInfo& OrvThisPlugin()                                                                          \
    {                                                                                                              \
        static const TOrvPluginInfo info{NAME, OrvCreatePluginWindow<FORM>, DATABASE};                             \
        return info;                                                                                               \
    }                                                                                                              \
    }                                                                                                              \
    extern "C" {                                                                                                   \
    __attribute__((visibility("default"))) int32_t orvPluginInit(int32_t hostVersion, uint32_t, char* name,       \
                                                                 uint32_t nameLength)                              \
    {                                                                                                              \
        return platform::GuardEntry(0,                                                                             \
                                    [&] { return OrvFrameInit(OrvThisPlugin(), hostVersion, name, nameLength); }); \
    }                                                                                                              \
    __attribute__((visibility("default"))) int32_t orvPluginStart(OrvHostWindow hostWindow,                        \
                                                                  const OrvReceiverInfo* info,                     \
                                                                  OrvHostCallback callback, uint32_t* flags)       \
    {                                                                                                              \
        return platform::GuardEntry(                                                                               \
            ORV_START_FAILED, [&] { return OrvFrameStart(OrvThisPlugin(), hostWindow, info, callback, flags); }); \
    }                                                                                                              \
    __attribute__((visibility("default"))) int32_t orvPluginNotify(OrvHostWindow hostWindow, int32_t code,         \
                                                                   int32_t value, int32_t, int32_t)                \
    {                                                                                                              \
        return platform::GuardEntry(0, [&] { return OrvFrameNotify(hostWindow, code, value); });                   \
    }                                                                                                              \
    __attribute__((visibility("default"))) void orvPluginDone(void)                                                \
    {                                                                                                              \
        platform::GuardEntry([] { OrvFrameDone(); });                                                              \
    }                                                                                                              \
    }
