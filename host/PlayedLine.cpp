/*
 * Every quarter second, reads the played mark and rewrites one line of standard error with the
 * time played, capped at the recording's length. finish shows the last count, ends the line and
 * deletes the mark file.
 */
#include "host/PlayedLine.h"

#include "platform/sound/PlayedMark.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

std::string ClockText(double seconds)
{
    const long s = long(seconds);
    char text[32];
    // Hours show from 3600 seconds on: 3725 seconds gives 1:02:05, while 65 seconds gives 1:05.
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

PlayedLine::PlayedLine(const QString& file, double length) : length_(length)
{
    if (file.isEmpty() || !::isatty(STDERR_FILENO))
        return;
    file_ = file.toStdString();
    QObject::connect(&timer_, &QTimer::timeout, [this] { show(); });
    timer_.start(250);
}

void PlayedLine::finish()
{
    if (file_.empty())
        return;
    timer_.stop();
    show();
    if (shown_)
        std::fputs("\n", stderr);
    std::remove(file_.c_str());
    // With file_ empty, a later finish, such as the destructor's after an explicit call, does
    // nothing.
    file_.clear();
}

void PlayedLine::show()
{
    double seconds = platform::sound::readPlayedMark(file_);
    if (seconds < 0)
        return;
    if (length_ > 0)
        seconds = std::min(seconds, length_);
    const std::string of = length_ > 0 ? " of " + ClockText(length_) : "";
    // Back at the line's start afterwards, so what a decoder prints meanwhile writes over it.
    std::fprintf(stderr, "orvhost: played %s%s\x1b[K\r", ClockText(seconds).c_str(), of.c_str());
    std::fflush(stderr);
    shown_ = true;
}
