/*
 * Stands in for a serial port in tests. Every call records into the shared TFakeSerialLog under
 * its mutex and then notifies Changed, so a test thread can block in WaitFor until the port has
 * done what it expects. Room controls how many bytes TransmitChar accepts. WaitEvent and WaitSent
 * block until there is room or Wake has been called, and AddRoom lets a test release bytes it held
 * back. The opener records each name it is asked for and gives a null port for names listed in
 * Refused.
 */
#include "platform/serial/FakeSerialPort.h"
#include <algorithm>

namespace platform {

namespace {

class FakeSerialPort : public TSerialPort {
public:
    FakeSerialPort(std::shared_ptr<TFakeSerialLog> log) : log_(std::move(log)), settings_(log_->Initial)
    {
        // The recorded lines start from the initial settings: DTR is raised for anything but
        // disable, but RTS only for enable, so an initial RTS handshake leaves RTS low.
        log_->Dtr = settings_.DtrControl != kLineDisable;
        log_->Rts = settings_.RtsControl == kLineEnable;
    }
    ~FakeSerialPort() override { record([&] { ++log_->Closed; }); }

    TSerialSettings GetSettings() override
    {
        std::lock_guard lk(log_->Mutex);
        return settings_;
    }
    void SetSettings(const TSerialSettings& s) override
    {
        record([&] {
            settings_ = s;
            log_->Written.push_back(s);
            log_->Dtr = s.DtrControl != kLineDisable;
            // Under RTS handshake the recorded RTS stays as it was, since the line then belongs to
            // the flow control.
            if (s.RtsControl != kLineHandshake)
                log_->Rts = s.RtsControl != kLineDisable;
        });
    }
    void Purge() override { record([&] { ++log_->Purges; }); }
    void SetRTS(bool on) override
    {
        record([&] {
            log_->RtsCalls.push_back(on);
            log_->Rts = on;
        });
    }
    bool GetRTS() override
    {
        std::lock_guard lk(log_->Mutex);
        return log_->Rts;
    }
    bool TransmitChar(uint8_t b) override
    {
        bool sent = false;
        record([&] {
            // Room 0 means full: the byte is refused and the caller is expected to wait. A
            // negative Room is never decremented, so it accepts without limit; with Room 2, two
            // bytes are taken and the third is refused.
            if (log_->Room == 0)
                return;
            if (log_->Room > 0)
                --log_->Room;
            log_->Sent.push_back(b);
            sent = true;
        });
        return sent;
    }
    void WaitEvent() override { wait(log_->Waits); }
    // The fake's line is empty as soon as it has room: the bytes it took are sent.
    void WaitSent() override { wait(log_->SentWaits); }
    void Wake() override { record([&] { woken_ = true; }); }

private:
    void wait(int& count)
    {
        std::unique_lock lk(log_->Mutex);
        // Returns once Wake was called or there is room. Clearing woken_ makes one Wake release
        // one wait, and the notify lets a test that is waiting on Waits or SentWaits see the new
        // count.
        log_->Changed.wait(lk, [&] { return woken_ || log_->Room != 0; });
        woken_ = false;
        ++count;
        log_->Changed.notify_all();
    }
    // Runs f under the log's mutex and notifies only after unlocking, so woken waiters do not
    // block straight away on the lock.
    template <typename F>
    void record(F f)
    {
        {
            std::lock_guard lk(log_->Mutex);
            f();
        }
        log_->Changed.notify_all();
    }

    std::shared_ptr<TFakeSerialLog> log_;
    TSerialSettings settings_;
    bool woken_ = false;  // guarded by the log's mutex
};

}  // namespace

void TFakeSerialLog::AddRoom(long n)
{
    {
        std::lock_guard lk(Mutex);
        // An unlimited Room (negative) is replaced rather than added to: Room -1 followed by
        // AddRoom(3) gives 3, and Room 0 followed by AddRoom(3) also gives 3.
        Room = Room < 0 ? n : Room + n;
    }
    Changed.notify_all();
}

TSerialOpener FakeSerialOpener(std::shared_ptr<TFakeSerialLog> log)
{
    return [log](const std::string& name) -> std::unique_ptr<TSerialPort> {
        std::unique_ptr<TSerialPort> port;
        {
            std::lock_guard lk(log->Mutex);
            log->Opened.push_back(name);
            // A refused name is still appended to Opened, but the opener returns a null port for
            // it.
            if (std::find(log->Refused.begin(), log->Refused.end(), name) == log->Refused.end())
                port = std::make_unique<FakeSerialPort>(log);
        }
        log->Changed.notify_all();
        return port;
    };
}

}  // namespace platform
