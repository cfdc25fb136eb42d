/*
 * Carries sound from the GUI thread to the decoding thread and events back. The audio queue is
 * owned by whoever has set `held_` under `mutex_`, which lets AddAudio give up after a timeout
 * instead of blocking capture. The worker sleeps on `wake_` until a full block waits, copies it
 * out under the lock and decodes it unlocked. Events go into `out_` under `outMutex_`, and
 * `notify_` fires once per batch until the window calls TakeOutput.
 */
#include "suite/applets/packet/PacketDecodeThread.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

TPacketDecodeThread::TPacketDecodeThread(std::function<void()> notify, const TMakeDecoder& make)
    : notify_(std::move(notify)), decoder_(make(*this))
{
}

TPacketDecodeThread::~TPacketDecodeThread()
{
    Terminate();
}

void TPacketDecodeThread::Resume()
{
    // Serialises start and stop; `resumed_` stays true, so a thread is never started again after
    // Terminate.
    std::lock_guard life(lifeMutex_);
    if (resumed_)
        return;
    resumed_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void TPacketDecodeThread::Terminate()
{
    std::lock_guard life(lifeMutex_);
    {
        std::lock_guard lock(mutex_);
        // Set under `mutex_` so the worker's wait predicate sees it; the join then waits only for
        // the block being decoded.
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool TPacketDecodeThread::Receiving() const
{
    return decoder_->Receiving();
}

bool TPacketDecodeThread::TakeQueue(int waitMs) const
{
    std::unique_lock lock(mutex_);
    if (waitMs < 0) {
        // Negative wait: blocks until no one holds the queue.
        wake_.wait(lock, [this] { return !held_; });
        held_ = true;
        return true;
    }
    // Woken when the queue is given back. The time is platform::clock()'s: it is looked at again at
    // least every 10 ms, so a wait ends by whichever clock is in use.
    constexpr int64_t kLookMs = 10;
    platform::Clock& clock = platform::clock();
    const int64_t end = clock.nowMs() + waitMs;
    while (held_) {
        const int64_t left = end - clock.nowMs();
        if (left <= 0)
            return false;
        wake_.wait_for(lock, std::chrono::milliseconds(std::min(left, kLookMs)));
    }
    held_ = true;
    return true;
}

void TPacketDecodeThread::GiveQueue() const
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        asleep_ = false;  // woken to look at the queue, which it has not done yet
    }
    wake_.notify_all();
}

size_t TPacketDecodeThread::QueuedBytes() const
{
    TakeQueue(-1);
    // Samples before `read_` were already taken by the worker.
    const size_t bytes = (queue_.size() - read_) * sizeof(int16_t);
    GiveQueue();
    return bytes;
}

bool TPacketDecodeThread::AddAudio(const int16_t* samples, size_t count)
{
    if (!TakeQueue(kAddAudioWaitMs))
        return false;
    const size_t queued = (queue_.size() - read_) * sizeof(int16_t);
    const bool receiving = decoder_->Receiving();
    // Beyond the limit only the newest sound is kept, the new buffer included.
    size_t limit = 0;
    // When idle with at least 98304 bytes queued, the cap is always 49152 samples; otherwise it
    // applies only if this buffer would push past 2 MiB.
    if (queued < kIdleQueueBytes || receiving) {
        if (queued + count * sizeof(int16_t) > kMaxQueueBytes)
            limit = kMaxQueueBytes / sizeof(int16_t);
    } else {
        limit = kIdleQueueBytes / sizeof(int16_t);
    }
    // The consumed prefix is removed once it is half the vector, and always before trimming, since
    // trimming assumes `read_` is 0.
    if (read_ > 0 && (read_ >= queue_.size() / 2 || limit)) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(read_));
        read_ = 0;
    }
    if (limit) {
        if (count >= limit) {
            queue_.assign(samples + (count - limit), samples + count);
        } else {
            // Example: idle, 50000 samples queued, 4096 new gives limit 49152, so the newest 45056
            // old samples are kept plus the 4096 new.
            const size_t keep = std::min(queue_.size(), limit - count);
            queue_.erase(queue_.begin(), queue_.end() - static_cast<std::ptrdiff_t>(keep));
            queue_.insert(queue_.end(), samples, samples + count);
        }
    } else {
        queue_.insert(queue_.end(), samples, samples + count);
    }
    GiveQueue();
    return true;
}

void TPacketDecodeThread::Execute()
{
    std::vector<int16_t> block(kBlockSamples);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The thread takes its block while it holds the lock itself, so it needs no `held_`.
            wake_.wait(lock, [this] {
                // A block is not taken while the GUI thread holds the queue; each false evaluation
                // counts as an idle look.
                const bool due = terminated_ || (!held_ && queue_.size() - read_ >= kBlockSamples);
                idleLooks_ += !due;
                asleep_ = !due;
                return due;
            });
            if (terminated_)
                return;
            // The copy is made under the lock, but decoding happens outside it, so AddAudio is not
            // held up by the demodulators.
            std::memcpy(block.data(), queue_.data() + read_, kBlockSamples * sizeof(int16_t));
            read_ += kBlockSamples;
            if (read_ == queue_.size()) {
                queue_.clear();
                read_ = 0;
            }
        }
        // The mode is read per block, so a rate change takes effect at the next block.
        decoder_->DecodeBlock(block.data(), Mode300());
    }
}

uint64_t TPacketDecodeThread::IdleLooks() const
{
    std::lock_guard lock(mutex_);
    return idleLooks_;
}

bool TPacketDecodeThread::Asleep() const
{
    std::lock_guard lock(mutex_);
    return asleep_;
}

std::vector<TPacketEvent> TPacketDecodeThread::TakeOutput()
{
    std::lock_guard lock(outMutex_);
    // Clearing the flag makes the next Emit notify again.
    notified_ = false;
    std::vector<TPacketEvent> out;
    out.swap(out_);
    return out;
}

void TPacketDecodeThread::Emit(TPacketEvent e)
{
    bool tell = false;
    {
        std::lock_guard lock(outMutex_);
        // Status changes that follow one another are folded into one: the window shows the last.
        if (e.Kind == TPacketEvent::Status && !out_.empty() && out_.back().Kind == TPacketEvent::Status) {
            TPacketEvent& s = out_.back();
            if (e.HasText) {
                s.HasText = true;
                s.Text = std::move(e.Text);
            }
            if (e.HasTones) {
                s.HasTones = true;
                s.Lower = e.Lower;
                s.Upper = e.Upper;
            }
            s.Repaint = s.Repaint || e.Repaint;
        } else {
            out_.push_back(std::move(e));
        }
        // Only the first event after a TakeOutput notifies; `notify_` runs outside the lock.
        tell = !notified_;
        notified_ = true;
    }
    if (tell && notify_)
        notify_();
}

void TPacketDecodeThread::FramePrinted(std::vector<TPacketTextItem> items)
{
    TPacketEvent e;
    e.Kind = TPacketEvent::Frame;
    e.Items = std::move(items);
    Emit(std::move(e));
}

void TPacketDecodeThread::StatusUpdate(const char* text, bool repaint)
{
    TPacketEvent e;
    // A null text leaves HasText false, so the window keeps its current state text.
    e.HasText = text != nullptr;
    if (text)
        e.Text = text;
    e.Repaint = repaint;
    Emit(std::move(e));
}

void TPacketDecodeThread::TonesFound(int32_t lower, int32_t upper)
{
    TPacketEvent e;
    e.HasTones = true;
    e.Lower = lower;
    e.Upper = upper;
    Emit(std::move(e));
}
