/*
 * Installs a Qt message handler that drops the window system's debug, info and warning notes, and
 * hands every other message to the handler that was in place before.
 */
#include "host/PlatformChatter.h"

#include <QMessageLogContext>

#include <cstring>

namespace {

QtMessageHandler gPrevious = nullptr;

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (IsPlatformChatter(type, context.category, text))
        return;
    if (gPrevious)
        gPrevious(type, context, text);
}

}  // namespace

bool IsPlatformChatter(QtMsgType type, const char* category, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
        return false;  // a critical or fatal message is never only a note
    // Comparing only the first six characters matches the category qt.qpa and every category under
    // it, such as qt.qpa.xcb.
    if (category && std::strncmp(category, "qt.qpa", 6) == 0)
        return true;
    return text.startsWith(QLatin1String("This plugin does not support "));
}

void DropPlatformChatter() { gPrevious = qInstallMessageHandler(Handle); }
