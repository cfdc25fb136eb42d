#include "host/InputEnd.h"

#include "host/Band.h"
#include "platform/sound/PlayedMark.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Within this of the recording's length the played mark stands at its end (the mark is written with
// three decimals, and a converted recording may come out a sample longer or shorter).
constexpr double kEndSlack = 0.05;

// Why no file can be made beside the mark (a full disk, no inodes left, no folder); empty when one can.
std::string MarkProblem(const QString& mark)
{
    std::string probe = QFileInfo(mark).absolutePath().toStdString() + "/.probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

InputEnd::InputEnd(double seconds, double pace) : seconds_(seconds), pace_(pace > 0 ? pace : 1) {}

void InputEnd::begin(double now)
{
    if (begun_ < 0)
        begun_ = now;
}

InputEnd::Verdict InputEnd::step(double now, bool marked, double played)
{
    if (marked)
        return Verdict::Ended;
    if (played != played_) {
        played_ = played;
        movedAt_ = now;
    }
    if (played >= 0)  // an input plays: the applet is there
        begin(now);
    if (now >= kStartSeconds)
        begin(now);
    if (seconds_ <= 0)
        return Verdict::Playing;
    // An input played the recording to its end: its mark should be there by now.
    if (played >= seconds_ - kEndSlack) {
        if (endAt_ < 0)
            endAt_ = now;
        if (now - endAt_ >= kMarkSeconds)
            return Verdict::MarkMissing;
    } else {
        endAt_ = -1;
    }
    if (begun_ < 0 || now - begun_ < seconds_ / pace_)
        return Verdict::Playing;
    return now - movedAt_ >= kIdleSeconds ? Verdict::Ended : Verdict::Playing;
}

InputEndWatcher::InputEndWatcher(const InputEndWatch& watch, std::function<void(const std::string&)> done,
                                 QObject* parent)
    : QObject(parent), watch_(watch), done_(std::move(done)), end_(watch.seconds, watch.pace)
{
    since_.start();
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(100);
}

void InputEndWatcher::begin() { end_.begin(since_.elapsed() / 1000.0); }

void InputEndWatcher::poll()
{
    const bool marked = QFile::exists(watch_.endMark) || (watch_.band && watch_.band->ended());
    const double played =
        watch_.playedMark.isEmpty() ? -1 : platform::sound::readPlayedMark(watch_.playedMark.toStdString());
    const InputEnd::Verdict verdict = end_.step(since_.elapsed() / 1000.0, marked, played);
    if (verdict == InputEnd::Verdict::Playing)
        return;
    timer_.stop();
    std::string failure;
    if (verdict == InputEnd::Verdict::MarkMissing) {
        const std::string why = MarkProblem(watch_.endMark);
        failure = "the sound input could not mark the end of the recording in \"" + watch_.endMark.toStdString() +
                  "\"" + (why.empty() ? "" : ": " + why);
    }
    done_(failure);
}
