#pragma once
// Headless, the window system's own notes (the offscreen platform saying what it cannot do with a
// window: "This plugin does not support raise()") are not the run's business: standard error keeps
// one line a failure. Every other message goes where it went.
#include <QString>
#include <QtGlobal>

// Whether a message is such a note of the window system.
bool IsPlatformChatter(QtMsgType type, const char* category, const QString& text);

// From now on the process's messages pass through a handler that drops those notes.
void DropPlatformChatter();
