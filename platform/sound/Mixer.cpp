/*
 * Lists and opens mixer devices, taking them from the fake mixers when any are set and from the
 * sound cards otherwise. It also sends control changes to open handles. Each Mixer handle owns a
 * listener that its device holds only weakly. notifyChange posts one event-loop task per live
 * listener, so handlers run on the event-loop thread. FakeMixer keeps its controls in one flat
 * list whose ids are the list index plus one.
 */
#include "platform/sound/Mixer.h"

#include "platform/sound/AlsaMixer.h"
#include "platform/ui/EventLoopQueue.h"

#include <QCoreApplication>

namespace platform {

namespace {

std::mutex& fakesMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<FakeMixer>>& fakes()
{
    static std::vector<std::shared_ptr<FakeMixer>> f;
    return f;
}

std::vector<std::shared_ptr<FakeMixer>> currentFakes()
{
    // Returns a copy taken under the lock, so callers use the list without holding the lock while
    // setFakeMixers may replace it.
    std::lock_guard lock(fakesMutex());
    return fakes();
}

}  // namespace

void MixerDevice::addListener(const std::shared_ptr<Listener>& l)
{
    std::lock_guard lock(mutex_);
    // Expired entries are pruned on each add, so the list does not grow with handles that have
    // been destroyed.
    std::erase_if(listeners_, [](const std::weak_ptr<Listener>& w) { return w.expired(); });
    listeners_.push_back(l);
}

void MixerDevice::notifyChange(uint32_t controlId)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to post to, so the change is dropped.
    if (!app)
        return;
    std::lock_guard lock(mutex_);
    for (const auto& weak : listeners_) {
        if (weak.expired())
            continue;
        // The event holds the listener weakly: a handle destroyed meanwhile gets nothing.
        PostToEventLoop([weak, controlId] {
            if (auto l = weak.lock(); l && l->onChange)
                l->onChange(controlId);
        });
    }
}

Mixer::Mixer(std::shared_ptr<MixerDevice> device)
    : device_(std::move(device)), listener_(std::make_shared<MixerDevice::Listener>())
{
    WatchEventLoopQueue();
    // The device keeps only a weak reference, so the listener expires along with this handle.
    device_->addListener(listener_);
}

Mixer::~Mixer() = default;

void Mixer::setOnControlChange(std::function<void(uint32_t)> handler) { listener_->onChange = std::move(handler); }

uint32_t mixerDeviceCount() { return static_cast<uint32_t>(mixerDeviceNames().size()); }

std::vector<std::string> mixerDeviceNames()
{
    std::vector<std::string> names;
    auto f = currentFakes();
    // A non-empty fake list hides every card mixer; an empty one brings the cards back.
    if (!f.empty()) {
        for (auto& m : f)
            names.push_back(m->name());
        return names;
    }
    return sound::cardMixerNames();
}

std::unique_ptr<Mixer> mixerOpen(uint32_t deviceId)
{
    auto f = currentFakes();
    if (!f.empty())
        return deviceId < f.size() ? std::make_unique<Mixer>(f[deviceId]) : nullptr;
    auto device = sound::openCardMixer(deviceId);
    return device ? std::make_unique<Mixer>(std::move(device)) : nullptr;
}

void setFakeMixers(std::vector<std::shared_ptr<FakeMixer>> mixers)
{
    std::lock_guard lock(fakesMutex());
    fakes() = std::move(mixers);
}

uint32_t FakeMixer::addDestination(uint32_t componentType, const std::string& name, uint32_t channels)
{
    MixerLine line;
    line.destination = static_cast<uint32_t>(destinations_.size());
    line.componentType = componentType;
    line.channels = channels;
    line.name = name;
    destinations_.push_back(line);
    // Adds an empty source list alongside, so sources_ stays indexed by destination number.
    sources_.emplace_back();
    return line.destination;
}

uint32_t FakeMixer::addSource(uint32_t destination, uint32_t componentType, const std::string& name, uint32_t channels)
{
    MixerLine line;
    line.destination = destination;
    // at() throws std::out_of_range for a destination not yet added, before anything is changed.
    line.source = static_cast<uint32_t>(sources_.at(destination).size());
    line.componentType = componentType;
    line.channels = channels;
    line.name = name;
    sources_[destination].push_back(line);
    // The destination's connections count follows its source list; for example, a third source
    // makes it 3.
    destinations_[destination].connections = static_cast<uint32_t>(sources_[destination].size());
    return line.source;
}

uint32_t FakeMixer::addControl(uint32_t destination, uint32_t source, uint32_t type, bool uniform,
                               std::vector<uint32_t> values)
{
    controls_.push_back({destination, source, type, uniform, std::move(values)});
    return static_cast<uint32_t>(controls_.size());  // ids start at 1
}

void FakeMixer::changeFromOutside(uint32_t controlId, std::vector<uint32_t> values)
{
    // Unlike setValues, this accepts new values whose count differs from the old.
    if (controlId == 0 || controlId > controls_.size())
        return;
    controls_[controlId - 1].values = std::move(values);
    notifyChange(controlId);
}

std::vector<uint32_t> FakeMixer::values(uint32_t controlId) const
{
    return controlId == 0 || controlId > controls_.size() ? std::vector<uint32_t>{} : controls_[controlId - 1].values;
}

bool FakeMixer::destination(uint32_t componentType, MixerLine* line)
{
    // The first destination with that component type wins.
    for (const auto& d : destinations_)
        if (d.componentType == componentType) {
            *line = d;
            return true;
        }
    return false;
}

bool FakeMixer::source(uint32_t destination, uint32_t sourceIndex, MixerLine* line)
{
    if (destination >= sources_.size() || sourceIndex >= sources_[destination].size())
        return false;
    *line = sources_[destination][sourceIndex];
    return true;
}

bool FakeMixer::control(const MixerLine& line, uint32_t controlType, MixerControl* control)
{
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Ctl& c = controls_[i];
        // The first control that matches the line and type is returned. A volume control gets
        // 65535 as its last field, and any other type gets 1.
        if (c.destination == line.destination && c.source == line.source && c.type == controlType) {
            *control = MixerControl{static_cast<uint32_t>(i + 1), c.type, c.uniform, 0,
                                    controlType == kMixerControlVolume ? 65535u : 1u};
            return true;
        }
    }
    return false;
}

bool FakeMixer::getValues(uint32_t controlId, std::vector<uint32_t>* values)
{
    if (controlId == 0 || controlId > controls_.size() || !values)
        return false;
    *values = controls_[controlId - 1].values;
    return true;
}

bool FakeMixer::setValues(uint32_t controlId, const std::vector<uint32_t>& values)
{
    // A write whose number of values differs from what the control holds is refused, and writes_
    // counts only accepted writes.
    if (controlId == 0 || controlId > controls_.size() || values.size() != controls_[controlId - 1].values.size())
        return false;
    ++writes_;
    controls_[controlId - 1].values = values;
    notifyChange(controlId);  // every open handle hears of it, the writer's own included
    return true;
}

}  // namespace platform
