#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP as events of the program's event loop, so that a program stopped
// the usual way closes as it does when its window is closed: what it holds is written out, its
// settings saved, its own files taken away. The handler only notes the signal and writes a byte to a
// pipe; a socket notifier on the pipe's other end runs the program's close from the event loop. A
// second signal while that close is under way ends the program at once.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class CloseSignals : public QObject {
public:
    // Catches the three signals from now on; needs the application object. A signal that was ignored
    // when the program started (run under nohup, or in the background of a shell) stays ignored.
    // `close` runs on the event loop at the first signal; `now` at any signal after it, and when not
    // given the program ends there and then with the status of that signal.
    explicit CloseSignals(std::function<void(int signal)> close, std::function<void(int signal)> now = {},
                          QObject* parent = nullptr);
    // Gives the signals back the handling they had before.
    ~CloseSignals() override;
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool installed() const { return installed_; }
    // The first of the signals that came, 0 while none has; true from the moment the signal arrives,
    // before the event loop has run the close.
    static int Received();

    // The status of a program that closed on that signal, as a shell gives one ended by it:
    // 128 + its number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
    static int ExitStatus(int signal) { return 128 + signal; }
    // Whether an exit status is one of those, or a process was ended by one of the signals (crashed).
    static bool ClosedBySignal(int code, bool crashed);

private:
    void take();

    std::function<void(int)> close_;
    std::function<void(int)> now_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
    bool closing_ = false;
};

}  // namespace platform
