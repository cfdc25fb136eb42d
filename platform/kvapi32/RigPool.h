#pragma once
// The receivers behind the receiver-control library: each one a Hamlib rig or a scripted fake,
// numbered 1..N in the order the configuration lists them.
#include "platform/kvapi32/RigConfig.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::kvapi {

// One receiver's hardware side. Every call returns whether the receiver took it.
class Radio {
public:
    virtual ~Radio() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool setFrequency(uint32_t hz) = 0;
    virtual std::optional<uint32_t> frequency() = 0;
    virtual bool setMode(int32_t mode) = 0;  // KVAPI32_MODE_*
    virtual bool setPower(bool on) = 0;
    virtual bool setMute(bool on) = 0;
    virtual bool setVolume(int32_t volume) = 0;  // 0..KVAPI32_MAX_VOLUME
    virtual bool setAtten(bool on) = 0;
    virtual std::optional<int32_t> strength() = 0;  // 0..65535

    // Why the last call that failed did, and forgets it; empty when none failed since.
    std::string takeFailure() { return std::exchange(failure_, std::string()); }

protected:
    std::string failure_;
};

// nullptr when the model is unknown; number names the receiver in what it says on standard error.
std::unique_ptr<Radio> MakeHamlibRadio(const RigSpec& spec, int number = 0);

// Fake receivers share one script, re-read when its file changes. The script is a plain file of at
// most kMaxFakeScriptBytes; anything else (but a missing file, which gives the script's defaults) is said once on
// standard error and gives no receivers.
class FakeStrengths {
public:
    static constexpr size_t kMaxFakeScriptBytes = size_t(1) << 20;
    explicit FakeStrengths(std::string path) : path_(std::move(path)) {}
    int receivers();
    int32_t next(int receiver, uint32_t hz);
    // Why every call on the receiver fails; empty when it does not.
    std::string failure(int receiver);

private:
    void refresh();
    std::string path_;
    std::string stamp_ = "-";
    FakeScript script_;
    std::map<std::pair<int, int64_t>, size_t> position_;
};
std::unique_ptr<Radio> MakeFakeRadio(std::shared_ptr<FakeStrengths> strengths, int receiver);

// The receivers of one configuration.
class RigPool {
public:
    // Builds the pool the environment describes (KVAPI32_FAKE, KVAPI32_RIGS).
    static std::string ConfigKey();
    void build(const std::string& key);
    const std::string& key() const { return key_; }

    int size() const { return int(slots_.size()); }
    bool usable(int receiver) const;
    bool isOpen(int receiver) const;
    int openCount() const;
    // Opens receiver n (or the lowest free one for 0); returns its number or 0, and then in *why
    // the reason the last receiver tried did not open (empty when none was tried).
    int open(int receiver, std::string* why = nullptr);
    bool close(int receiver);
    Radio* radio(int receiver);  // nullptr unless open

private:
    struct Slot {
        std::unique_ptr<Radio> radio;  // nullptr: unavailable
        bool open = false;
    };
    bool tryOpen(int receiver, std::string* why);
    std::string key_ = "-";
    std::vector<Slot> slots_;
};

}  // namespace platform::kvapi
