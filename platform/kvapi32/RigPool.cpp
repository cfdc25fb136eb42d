#include "platform/kvapi32/RigPool.h"

#include "platform/kvapi32/Kvapi32.h"

#include "platform/files/FileOpen.h"

#include <hamlib/rig.h>

#include "platform/text/NumberText.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <sys/stat.h>

namespace platform::kvapi {

namespace {

// How long one call may keep its caller waiting: the rig library's own wait for each answer is set
// well under it, and a call still going when it runs out (a daemon that drips a byte at a time
// restarts that wait with every byte) is given up.
constexpr int kAnswerTimeoutMs = 300;
constexpr int kRetries = 0;
constexpr auto kCallBudget = std::chrono::milliseconds(750);
// A receiver whose calls time out this many times running is taken as lost.
constexpr int kTimeoutsUntilLost = 2;

// The rig library sets the numeric locale to "C" around some of its work and then back to the name it
// read before, a name that setting the locale has freed: it reads freed memory unless that name is
// "C" itself. So while any rig call runs the numeric locale is "C", and the program's own comes back
// when the last one ends.
class NumericLocaleC {
public:
    NumericLocaleC()
    {
        std::lock_guard<std::mutex> hold(lock());
        if (active()++ == 0) {
            const char* now = std::setlocale(LC_NUMERIC, nullptr);
            saved() = now ? now : "C";
            if (saved() != "C")
                std::setlocale(LC_NUMERIC, "C");
        }
    }
    ~NumericLocaleC()
    {
        std::lock_guard<std::mutex> hold(lock());
        if (--active() == 0 && saved() != "C")
            std::setlocale(LC_NUMERIC, saved().c_str());
    }
    NumericLocaleC(const NumericLocaleC&) = delete;
    NumericLocaleC& operator=(const NumericLocaleC&) = delete;

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static int& active()
    {
        static int n = 0;
        return n;
    }
    static std::string& saved()
    {
        static std::string name;
        return name;
    }
};

// What a call on the rig leaves for its caller besides its status.
struct Answer {
    freq_t hz = 0;
    int db = 0;
    bool opened = false;
};
using Job = std::function<int(RIG*, Answer&)>;

// One rig and the thread that makes its calls. The thread owns the rig once started: it makes each
// call it is handed, and when told to stop it closes and frees the rig, however late its last call
// ends; a caller waits for a call no longer than the budget. A rig with no port (the simulated one)
// answers at once and is called on the caller's thread, and so is every rig when no thread can be
// made.
struct RigLine {
    RIG* rig = nullptr;
    bool threaded = false;
    std::mutex m;
    std::condition_variable cv;
    Job job;
    bool pending = false;
    bool busy = false;      // a call was handed over and has not ended
    uint64_t handed = 0, ended = 0;
    int rc = RIG_OK;
    Answer answer;
    bool opened = false;
    bool stop = false, freed = false;
};

void FreeRig(RIG* rig, bool opened)
{
    NumericLocaleC c;
    if (opened)
        rig_close(rig);
    rig_cleanup(rig);
}

void Serve(std::shared_ptr<RigLine> line)
{
    std::unique_lock<std::mutex> lock(line->m);
    for (;;) {
        line->cv.wait(lock, [&] { return line->pending || line->stop; });
        if (!line->pending)
            break;
        Job job = std::move(line->job);
        line->pending = false;
        lock.unlock();
        Answer answer;
        int rc;
        {
            NumericLocaleC c;
            rc = job(line->rig, answer);
        }
        lock.lock();
        line->rc = rc;
        line->answer = answer;
        line->opened = line->opened || answer.opened;
        line->busy = false;
        ++line->ended;
        line->cv.notify_all();
    }
    const bool opened = line->opened;
    lock.unlock();
    FreeRig(line->rig, opened);
    lock.lock();
    line->freed = true;
    line->cv.notify_all();
}

// Makes a call on the rig: its status, or -RIG_ETIMEOUT when it did not end within the budget or the
// call before it has still not ended.
int Call(RigLine& line, Job job, Answer& answer)
{
    if (!line.threaded) {
        NumericLocaleC c;
        const int rc = job(line.rig, answer);
        line.opened = line.opened || answer.opened;
        return rc;
    }
    std::unique_lock<std::mutex> lock(line.m);
    if (line.busy)
        return -RIG_ETIMEOUT;
    line.job = std::move(job);
    line.pending = line.busy = true;
    const uint64_t ticket = ++line.handed;
    line.cv.notify_all();
    if (!line.cv.wait_for(lock, kCallBudget, [&] { return line.ended >= ticket; }))
        return -RIG_ETIMEOUT;
    answer = line.answer;
    return line.rc;
}

// Closes and frees the rig; a thread still in a call does so when the call ends.
void Release(const std::shared_ptr<RigLine>& line)
{
    if (!line->threaded) {
        FreeRig(line->rig, line->opened);
        return;
    }
    std::unique_lock<std::mutex> lock(line->m);
    line->stop = true;
    line->cv.notify_all();
    if (!line->busy)  // a rig that answers is closed before the receiver is taken as closed
        line->cv.wait_for(lock, kCallBudget, [&] { return line->freed; });
}

// The first line of the rig library's text for a status.
std::string Reason(int rc)
{
    if (rc == -RIG_ETIMEOUT)
        return "no answer in time";
    std::string text = rigerror(rc);
    text = text.substr(0, text.find('\n'));
    return text.empty() ? "error " + std::to_string(rc) : text;
}

std::string Seconds(std::chrono::milliseconds ms) { return platform::FixedText(double(ms.count()) / 1000.0, 2); }

class HamlibRadio final : public Radio {
public:
    HamlibRadio(RigSpec spec, int number) : spec_(std::move(spec)), number_(number) {}
    ~HamlibRadio() override { close(); }

    bool open() override
    {
        close();
        lost_ = false;
        timeouts_ = 0;
        RIG* rig = nullptr;
        {
            NumericLocaleC c;
            rig = rig_init(rig_model_t(spec_.model));
        }
        if (!rig)
            return fail("the rig cannot be set up");
        const bool port = rig->caps->port_type != RIG_PORT_NONE;
        if ((!spec_.port.empty() && !SetConf(rig, "rig_pathname", spec_.port)) ||
            (port && (!SetConf(rig, "timeout", std::to_string(kAnswerTimeoutMs)) ||
                      !SetConf(rig, "retry", std::to_string(kRetries))))) {
            FreeRig(rig, false);
            return fail("the rig does not take its port");
        }
        line_ = std::make_shared<RigLine>();
        line_->rig = rig;
        if (port) {
            try {
                std::thread(Serve, line_).detach();
                line_->threaded = true;
            } catch (const std::system_error&) {
                // No thread to be had: the calls are made on the caller's thread, each bounded
                // by the rig library's own wait.
            }
        }
        Answer answer;
        const int rc = Call(*line_, [](RIG* r, Answer& a) {
            const int opened = rig_open(r);
            a.opened = opened == RIG_OK;
            return opened;
        }, answer);
        if (rc != RIG_OK) {
            if (rc == -RIG_ETIMEOUT && !toldOpen_) {
                toldOpen_ = true;
                std::fprintf(stderr, "kvapi32: receiver %d (model %d at %s) did not answer its opening within %s s\n",
                             number_, spec_.model, spec_.port.c_str(), Seconds(kCallBudget).c_str());
            }
            failure_ = "open: " + Reason(rc);
            close();
            return false;
        }
        return true;
    }
    void close() override
    {
        if (!line_)
            return;
        Release(line_);
        line_.reset();
    }
    bool setFrequency(uint32_t hz) override
    {
        return call([hz](RIG* r, Answer&) { return rig_set_freq(r, RIG_VFO_CURR, freq_t(hz)); });
    }
    std::optional<uint32_t> frequency() override
    {
        Answer a;
        if (!call([](RIG* r, Answer& got) { return rig_get_freq(r, RIG_VFO_CURR, &got.hz); }, &a) || a.hz < 0 ||
            a.hz > 4294967295.0)
            return std::nullopt;
        return uint32_t(a.hz);
    }
    bool setMode(int32_t mode) override
    {
        static const rmode_t modes[] = {RIG_MODE_AM, RIG_MODE_WFM, RIG_MODE_FM,
                                        RIG_MODE_USB, RIG_MODE_LSB, RIG_MODE_CW};
        if (mode < 0 || mode >= int32_t(std::size(modes)))
            return false;
        const rmode_t m = modes[mode];
        return call([m](RIG* r, Answer&) { return rig_set_mode(r, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL); });
    }
    bool setPower(bool on) override
    {
        return call([on](RIG* r, Answer&) { return rig_set_powerstat(r, on ? RIG_POWER_ON : RIG_POWER_OFF); });
    }
    bool setMute(bool on) override
    {
        return call([on](RIG* r, Answer&) { return rig_set_func(r, RIG_VFO_CURR, RIG_FUNC_MUTE, on ? 1 : 0); });
    }
    bool setVolume(int32_t volume) override
    {
        value_t v;
        v.f = float(std::clamp(volume, 0, KVAPI32_MAX_VOLUME)) / float(KVAPI32_MAX_VOLUME);
        return call([v](RIG* r, Answer&) { return rig_set_level(r, RIG_VFO_CURR, RIG_LEVEL_AF, v); });
    }
    bool setAtten(bool on) override
    {
        // "On" is the rig's first attenuator step; a rig without one cannot be switched on.
        return call([on](RIG* r, Answer&) {
            value_t v;
            v.i = on ? r->state.attenuator[0] : 0;
            if (on && v.i == 0)
                return -RIG_ENAVAIL;
            return rig_set_level(r, RIG_VFO_CURR, RIG_LEVEL_ATT, v);
        });
    }
    std::optional<int32_t> strength() override
    {
        Answer a;
        if (!call([](RIG* r, Answer& got) { return rig_get_strength(r, RIG_VFO_CURR, &got.db); }, &a))
            return std::nullopt;
        return StrengthFromDb(a.db);
    }

private:
    static bool SetConf(RIG* rig, const char* name, const std::string& value)
    {
        NumericLocaleC c;
        const token_t tok = rig_token_lookup(rig, name);
        return tok != RIG_CONF_END && rig_set_conf(rig, tok, value.c_str()) == RIG_OK;
    }

    bool fail(std::string why)
    {
        failure_ = std::move(why);
        return false;
    }

    // A rig that is lost (its daemon or its port gone, or silent twice running) answers nothing more
    // until it is opened again: its calls fail at once, and some of the rig library's calls would
    // report success on it from what they last knew.
    bool call(Job job, Answer* answer = nullptr)
    {
        if (!line_)
            return fail("the receiver is not open");
        if (lost_)
            return fail("the receiver is lost: " + lostWhy_);
        Answer a;
        const int rc = Call(*line_, std::move(job), a);
        if (answer)
            *answer = a;
        if (rc == RIG_OK) {
            timeouts_ = 0;
            return true;
        }
        if (rc == -RIG_EIO)
            lose("its connection failed");
        else if (rc == -RIG_ETIMEOUT && ++timeouts_ >= kTimeoutsUntilLost)
            lose("it did not answer " + std::to_string(timeouts_) + " calls running");
        return fail(Reason(rc));
    }

    void lose(const std::string& why)
    {
        lost_ = true;
        lostWhy_ = why;
        std::fprintf(stderr, "kvapi32: receiver %d (model %d%s%s) is lost, %s; its calls fail until it is opened again\n",
                     number_, spec_.model, spec_.port.empty() ? "" : " at ", spec_.port.c_str(), why.c_str());
        std::fflush(stderr);
    }

    RigSpec spec_;
    int number_;
    std::shared_ptr<RigLine> line_;
    bool lost_ = false;
    std::string lostWhy_;
    int timeouts_ = 0;
    bool toldOpen_ = false;
};

class FakeRadio final : public Radio {
public:
    FakeRadio(std::shared_ptr<FakeStrengths> strengths, int receiver)
        : strengths_(std::move(strengths)), receiver_(receiver)
    {
    }
    bool open() override
    {
        hz_ = 0;
        return true;
    }
    void close() override {}
    bool setFrequency(uint32_t hz) override
    {
        check();
        hz_ = hz;
        return true;
    }
    std::optional<uint32_t> frequency() override { return check(), hz_; }
    bool setMode(int32_t mode) override { return check(), mode >= KVAPI32_MODE_AM && mode <= KVAPI32_MODE_CW; }
    bool setPower(bool) override { return check(), true; }
    bool setMute(bool) override { return check(), true; }
    bool setVolume(int32_t) override { return check(), true; }
    bool setAtten(bool) override { return check(), true; }
    std::optional<int32_t> strength() override { return check(), strengths_->next(receiver_, hz_); }

private:
    // A receiver the script fails throws, as a receiver library that gives up does.
    void check()
    {
        if (std::string why = strengths_->failure(receiver_); !why.empty())
            throw std::runtime_error(why);
    }

    std::shared_ptr<FakeStrengths> strengths_;
    int receiver_;
    uint32_t hz_ = 0;
};

}  // namespace

void FakeStrengths::refresh()
{
    struct stat st {};
    const std::string stamp = ::stat(path_.c_str(), &st) != 0
                                  ? std::string("missing")
                                  : std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" +
                                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (stamp == stamp_)
        return;
    stamp_ = stamp;
    std::string text, why;
    position_.clear();
    if (!ReadSmallFile(path_, kMaxFakeScriptBytes, text, why) && stamp != "missing") {
        std::fprintf(stderr, "kvapi32: %s\n", RefusalLine("KVAPI32_FAKE", path_, why).c_str());
        script_ = FakeScript{};
        script_.receivers = 0;
        return;
    }
    script_ = ParseFakeScript(text);
    for (const std::string& e : script_.errors)
        std::fprintf(stderr, "kvapi32: %s: skipped %s\n", path_.c_str(), e.c_str());
}

int FakeStrengths::receivers()
{
    refresh();
    return script_.receivers;
}

int32_t FakeStrengths::next(int receiver, uint32_t hz)
{
    refresh();
    auto it = script_.strengths.find({receiver, int64_t(hz)});
    if (it == script_.strengths.end())
        it = script_.strengths.find({receiver, -1});
    if (it == script_.strengths.end())
        return 0;
    size_t& pos = position_[it->first];
    const int32_t v = it->second[std::min(pos, it->second.size() - 1)];
    if (pos < it->second.size())
        ++pos;
    return v;
}

std::string FakeStrengths::failure(int receiver)
{
    refresh();
    const auto it = script_.failures.find(receiver);
    return it == script_.failures.end() ? std::string() : it->second;
}

std::unique_ptr<Radio> MakeHamlibRadio(const RigSpec& spec, int number)
{
    // Hamlib's own diagnostics would land in the host's terminal.
    rig_set_debug(RIG_DEBUG_NONE);
    // Only a model Hamlib can set up makes a receiver.
    NumericLocaleC c;
    RIG* probe = rig_init(rig_model_t(spec.model));
    if (!probe)
        return nullptr;
    rig_cleanup(probe);
    return std::make_unique<HamlibRadio>(spec, number);
}

std::unique_ptr<Radio> MakeFakeRadio(std::shared_ptr<FakeStrengths> strengths, int receiver)
{
    return std::make_unique<FakeRadio>(std::move(strengths), receiver);
}

std::string RigPool::ConfigKey()
{
    const char* fake = std::getenv("KVAPI32_FAKE");
    if (fake && *fake)
        return std::string("fake:") + fake;
    const char* rigs = std::getenv("KVAPI32_RIGS");
    return std::string("rigs:") + (rigs ? rigs : "");
}

void RigPool::build(const std::string& key)
{
    slots_.clear();
    key_ = key;
    if (key.rfind("fake:", 0) == 0) {
        auto strengths = std::make_shared<FakeStrengths>(key.substr(5));
        const int n = strengths->receivers();
        for (int r = 1; r <= n; ++r)
            slots_.push_back(Slot{MakeFakeRadio(strengths, r), false});
        return;
    }
    for (const std::optional<RigSpec>& spec : ParseRigList(key.c_str() + 5))
        slots_.push_back(Slot{spec ? MakeHamlibRadio(*spec, size() + 1) : nullptr, false});
}

bool RigPool::usable(int receiver) const
{
    return receiver >= 1 && receiver <= size() && slots_[size_t(receiver - 1)].radio != nullptr;
}

bool RigPool::isOpen(int receiver) const { return usable(receiver) && slots_[size_t(receiver - 1)].open; }

int RigPool::openCount() const
{
    return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.open; }));
}

bool RigPool::tryOpen(int receiver, std::string* why)
{
    if (!usable(receiver) || isOpen(receiver))
        return false;
    Slot& slot = slots_[size_t(receiver - 1)];
    slot.open = slot.radio->open();
    const std::string failure = slot.radio->takeFailure();
    if (!slot.open && why)
        *why = failure;
    return slot.open;
}

int RigPool::open(int receiver, std::string* why)
{
    if (receiver != 0)
        return tryOpen(receiver, why) ? receiver : 0;
    for (int r = 1; r <= size(); ++r)
        if (tryOpen(r, why))
            return r;
    return 0;
}

bool RigPool::close(int receiver)
{
    if (!isOpen(receiver))
        return false;
    Slot& slot = slots_[size_t(receiver - 1)];
    slot.radio->close();
    slot.open = false;
    return true;
}

Radio* RigPool::radio(int receiver) { return isOpen(receiver) ? slots_[size_t(receiver - 1)].radio.get() : nullptr; }

}  // namespace platform::kvapi
