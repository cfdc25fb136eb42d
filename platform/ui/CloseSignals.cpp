#include "platform/ui/CloseSignals.h"

#include <QSocketNotifier>

#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends (the handler writes, the event loop reads) and the first signal that came.
int gWriteEnd = -1;
int gReadEnd = -1;
// Set in the handler, on whichever thread took the signal, and read on the program's.
std::atomic<int> gFirst{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");
struct sigaction gBefore[std::size(kSignals)];
bool gCaught[std::size(kSignals)] = {};

// Nothing but a note and a write: anything more is not safe inside a signal handler.
extern "C" void OnCloseSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    gFirst.compare_exchange_strong(none, signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gWriteEnd, &byte, 1);  // a full pipe has signals enough
    errno = saved;
}

}  // namespace

CloseSignals::CloseSignals(std::function<void(int)> close, std::function<void(int)> now, QObject* parent)
    : QObject(parent), close_(std::move(close)), now_(std::move(now))
{
    int fds[2];
    if (gWriteEnd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // one set of handlers a process; without a pipe the signals keep their handling
    gReadEnd = fds[0];
    gWriteEnd = fds[1];
    gFirst = 0;
    notifier_ = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { take(); });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction before = {};
        ::sigaction(kSignals[i], nullptr, &before);
        gBefore[i] = before;
        if (before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        gCaught[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
    installed_ = true;
}

CloseSignals::~CloseSignals()
{
    if (!installed_)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (gCaught[i]) {
            ::sigaction(kSignals[i], &gBefore[i], nullptr);
            gCaught[i] = false;
        }
    notifier_.reset();
    ::close(gWriteEnd);
    ::close(gReadEnd);
    gWriteEnd = gReadEnd = -1;
}

int CloseSignals::Received() { return gFirst.load(); }

bool CloseSignals::ClosedBySignal(int code, bool crashed)
{
    for (int signal : kSignals)
        if (crashed ? code == signal : code == ExitStatus(signal))
            return true;
    return false;
}

void CloseSignals::take()
{
    unsigned char bytes[16];
    const ssize_t n = ::read(gReadEnd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        const int signal = bytes[i];
        if (!closing_) {
            closing_ = true;
            // From the loop, not from here: the close may run events, and a second signal must be
            // taken while it does.
            if (close_)
                QMetaObject::invokeMethod(this, [this, signal] { close_(signal); }, Qt::QueuedConnection);
            continue;
        }
        if (now_)
            now_(signal);
        else
            std::_Exit(ExitStatus(signal));
    }
}

}  // namespace platform
