/*
 * Keeps the process-wide table of open wave streams by handle, and the buffer queue each stream
 * shares between the caller's calls and its backend's worker thread. Queue calls (prepare, add,
 * start, stop, reset) and the worker's capture take the stream's mutex and wake the worker through
 * wake. Finished headers move from queue_ to done_, and a single event-loop call carrying only the
 * handle hands a batch to deliverDone, so a stream already removed from the table gets no
 * callback. unregisterStream removes the entry first and then stops the worker.
 */
#include "platform/sound/WaveStream.h"

#include "platform/clock/Clock.h"
#include "platform/ui/EventLoopQueue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <system_error>

namespace platform::sound {

namespace {

// The table owns the streams; next is the handle the next registration tries.
struct Table {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<WaveStream>> streams;
    uint32_t next = 1;
};

Table& table()
{
    static Table* t = new Table;  // lives to the end of the process: workers may still look up
    return *t;
}

}  // namespace

uint32_t registerStream(std::shared_ptr<WaveStream> stream)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // With next at 0xFFFFFFFF the stream gets that id and next wraps to 0; the following
    // registration skips 0 and takes 1.
    uint32_t id = t.next++;
    if (id == 0)  // after wrapping; 0 is never a handle
        id = t.next++;
    stream->id = id;
    t.streams[id] = std::move(stream);
    return id;
}

// A handle of the other direction is not found, so an input handle never works in an output call.
std::shared_ptr<WaveStream> findStream(uint32_t handle, bool input)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.streams.find(handle);
    if (it == t.streams.end() || it->second->input != input)
        return nullptr;
    return it->second;
}

// The worker is joined after the table lock is released, so lookups are not held up by the join;
// removed first, the stream is no longer found by deliveries already posted.
void unregisterStream(uint32_t handle)
{
    std::shared_ptr<WaveStream> gone;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.streams.find(handle);
        if (it == t.streams.end())
            return;
        gone = std::move(it->second);
        t.streams.erase(it);
    }
    gone->stopWorker();
}

// hasContext_ tells a stream opened without a context from one whose context no longer exists.
WaveStream::WaveStream(bool in, const WaveFormat& f, Done onDone, QObject* context,
                       std::shared_ptr<WaveScript> script)
    : input(in), format(f), onDone_(std::move(onDone)), context_(context), hasContext_(context != nullptr),
      script_(std::move(script)), started_(!in)  // output plays as soon as a buffer is written
{
    WatchEventLoopQueue();
}

WaveStream::~WaveStream() { stopWorker(); }

// On a failed thread creation the backend is dropped again and the reason handed back.
bool WaveStream::startWorker(std::unique_ptr<Backend> backend, std::string* why)
{
    backend_ = std::move(backend);
    try {
        worker_ = std::thread([this] { backend_->run(*this); });
    } catch (const std::system_error& e) {
        backend_.reset();
        *why = e.what();
        return false;
    }
    return true;
}

// quit_ is set under the lock before the wake, so a waiting worker sees it and returns; the
// backend is destroyed only after its thread has ended. Calling this twice is harmless: the second
// join is skipped.
void WaveStream::stopWorker()
{
    {
        std::lock_guard lock(mutex);
        quit_ = true;
        started_ = false;
    }
    wake.notify_all();
    if (worker_.joinable())
        worker_.join();
    backend_.reset();
}

uint32_t WaveStream::prepare(WaveHeader* h)
{
    if (!h || !h->data || h->bufferLength == 0)
        return kWaveInvalidParam;
    std::lock_guard lock(mutex);
    h->flags |= kWaveHdrPrepared;
    return kWaveNoError;
}

uint32_t WaveStream::unprepare(WaveHeader* h)
{
    if (!h)
        return kWaveInvalidParam;
    std::lock_guard lock(mutex);
    if (h->flags & kWaveHdrInQueue)
        return kWaveStillPlaying;
    h->flags &= ~kWaveHdrPrepared;
    return kWaveNoError;
}

// A queued header is refused before an unprepared one; a queued header is already prepared unless
// unprepared by hand.
uint32_t WaveStream::add(WaveHeader* h)
{
    if (!h || !h->data || h->bufferLength == 0)
        return kWaveInvalidParam;
    {
        std::lock_guard lock(mutex);
        if (h->flags & kWaveHdrInQueue)
            return kWaveStillPlaying;
        if (!(h->flags & kWaveHdrPrepared))
            return kWaveUnprepared;
        h->flags = (h->flags & ~kWaveHdrDone) | kWaveHdrInQueue;
        h->bytesRecorded = 0;
        queue_.push_back(h);
    }
    wake.notify_all();
    return kWaveNoError;
}

// Starting a started stream changes nothing: startCount_ and startTimeMs_ keep the first start.
uint32_t WaveStream::start()
{
    {
        std::lock_guard lock(mutex);
        if (!started_) {
            started_ = true;
            ++startCount_;
            startTimeMs_ = platform::clock().nowMs();
        }
    }
    wake.notify_all();
    return kWaveNoError;
}

// Only an input's partly filled front buffer comes back, with the bytes filled so far; output
// buffers stay queued.
uint32_t WaveStream::stop()
{
    {
        std::lock_guard lock(mutex);
        started_ = false;
        if (input && !queue_.empty() && offset_ > 0)
            finishFrontLocked(offset_);
    }
    wake.notify_all();
    return kWaveNoError;
}

// Only the front buffer can be partly filled; finishing it sets offset_ to 0, so the buffers after
// it come back with 0 bytes.
uint32_t WaveStream::reset()
{
    {
        std::lock_guard lock(mutex);
        started_ = false;
        while (!queue_.empty())
            finishFrontLocked(input ? offset_ : 0);
        position_ = 0;
    }
    wake.notify_all();
    return kWaveNoError;
}

uint32_t WaveStream::position(uint32_t* bytes)
{
    if (!bytes)
        return kWaveInvalidParam;
    std::lock_guard lock(mutex);
    *bytes = position_;
    return kWaveNoError;
}

bool WaveStream::hasQueued()
{
    std::lock_guard lock(mutex);
    return !queue_.empty();
}

// Returns the bytes copied and, through noBuffer, those with no buffer left: 1000 bytes into two
// empty 400-byte buffers keeps 800 and leaves 200. A stopped or closing stream keeps nothing and
// reports 0 lost.
size_t WaveStream::capture(const uint8_t* data, size_t count, size_t* noBuffer)
{
    std::lock_guard lock(mutex);
    if (noBuffer)
        *noBuffer = 0;
    if (!started_ || quit_)
        return 0;
    size_t kept = 0;
    while (count > 0 && !queue_.empty()) {
        WaveHeader* h = queue_.front();
        const size_t n = std::min<size_t>(count, h->bufferLength - offset_);
        std::memcpy(h->data + offset_, data, n);
        data += n;
        count -= n;
        kept += n;
        advanceLocked(n);
    }
    if (noBuffer)
        *noBuffer = count;
    return kept;
}

// The free bytes of all queued buffers: two of 400 with 100 filled in the front one give 700.
size_t WaveStream::roomLocked() const
{
    size_t room = 0;
    for (const WaveHeader* h : queue_)
        room += h->bufferLength;
    return room - std::min<size_t>(room, offset_);
}

// n must fit the front buffer's remaining space; a filled front comes back with its full length.
void WaveStream::advanceLocked(size_t n)
{
    if (queue_.empty())
        return;
    offset_ += static_cast<uint32_t>(n);
    position_ += static_cast<uint32_t>(n);  // wraps like the platform's 32-bit byte position
    WaveHeader* h = queue_.front();
    if (offset_ >= h->bufferLength)
        finishFrontLocked(h->bufferLength);
}

// Only an input's partly filled front buffer is topped up with the given silence byte and
// finished; an untouched buffer stays queued.
void WaveStream::padFrontLocked(uint8_t silence)
{
    if (!input || queue_.empty() || offset_ == 0)
        return;
    WaveHeader* h = queue_.front();
    const size_t rest = h->bufferLength - offset_;
    std::memset(h->data + offset_, silence, rest);
    advanceLocked(rest);
}

// Output headers keep their bytesRecorded; only input ones get the count.
void WaveStream::finishFrontLocked(uint32_t bytes)
{
    WaveHeader* h = queue_.front();
    queue_.pop_front();
    offset_ = 0;
    if (input)
        h->bytesRecorded = bytes;
    h->flags = (h->flags & ~kWaveHdrInQueue) | kWaveHdrDone;
    done_.push_back(h);
    postLocked();
}

// posted_ keeps at most one pending call per stream; buffers finished meanwhile join done_ and
// travel with it. It takes PostToEventLoop's result, so after a failed post the next finish tries
// again.
void WaveStream::postLocked()
{
    if (posted_)
        return;
    const uint32_t handle = id;
    const bool in = input;
    // Only the handle travels with the call: a stream closed meanwhile is simply not found.
    posted_ = PostToEventLoop([handle, in] {
        if (auto s = findStream(handle, in))
            s->deliverDone();
    });
}

// Clearing posted_ while taking the batch lets buffers finishing during the callbacks post a new
// round.
void WaveStream::deliverDone()
{
    std::vector<WaveHeader*> list;
    {
        std::lock_guard lock(mutex);
        list.swap(done_);
        posted_ = false;
        handing_ = true;
    }
    // However the round ends, the device may go on: an input at fast fills its next buffer only
    // once the caller has had the last one.
    struct Handed {
        WaveStream* s;
        ~Handed()
        {
            {
                std::lock_guard lock(s->mutex);
                s->handing_ = false;
            }
            s->wake.notify_all();
        }
    } handed{this};
    // With the context gone this batch is dropped without a callback; handing_ is still cleared on
    // return.
    if (hasContext_ && !context_)
        return;
    // A copy, so the function stays whole for the round even if a callback closes the stream.
    const Done callback = onDone_;
    for (WaveHeader* h : list) {
        if (!findStream(id, input))  // closed by an earlier callback of this round
            return;
        // heard gets whole frames and the rate: 4096 bytes at blockAlign 4 report 1024 frames. It
        // may close the stream, hence the check after it.
        if (heard && format.blockAlign > 0) {
            heard(h->bytesRecorded / format.blockAlign, format.samplesPerSec);
            if (!findStream(id, input))
                return;
        }
        if (callback)
            callback(id, h);
    }
}

}  // namespace platform::sound
