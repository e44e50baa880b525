/*
 * Carries events from posting threads to the thread that dispatches them. PostEvent queues a
 * clone; DispatchEvents moves the whole queue into a local batch and delivers it entry by entry.
 * Each batch is registered while it is walked, so that a dying handler can find its entries there
 * as well as in the queue. One mutex guards the queue, the list of batches and their entries, and
 * it is never held during HandleEvent.
 */
#include "baselib/guievent.h"

#include <algorithm>
#include <mutex>

namespace {

/// The queue and the batches DispatchEvents is walking (a handler may dispatch again).
/// Never destroyed: other threads may still post while static objects go away.
struct TGuiEventQueue {
    std::mutex mutex;
    std::vector<TQueuedEvent> queue;
    // Borrowed pointers to vectors local to running DispatchEvents calls; nested calls add one
    // each.
    std::vector<std::vector<TQueuedEvent>*> delivering;
};

TGuiEventQueue& GuiEventQueue()
{
    static TGuiEventQueue* s_queue = new TGuiEventQueue;
    return *s_queue;
}

/// Takes a batch off the walking list however the walk ends.
class TDeliveringBatch {
public:
    explicit TDeliveringBatch(std::vector<TQueuedEvent>& batch) : m_batch(batch)
    {
        TGuiEventQueue& q = GuiEventQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        // Taking the queue and registering the batch share one lock, so a handler destroyed on
        // another thread cannot miss entries in between.
        m_batch.swap(q.queue);
        q.delivering.push_back(&m_batch);
    }
    ~TDeliveringBatch()
    {
        TGuiEventQueue& q = GuiEventQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.delivering.erase(std::find(q.delivering.begin(), q.delivering.end(), &m_batch));
    }
    TDeliveringBatch(const TDeliveringBatch&) = delete;
    TDeliveringBatch& operator=(const TDeliveringBatch&) = delete;

private:
    std::vector<TQueuedEvent>& m_batch;
};

} // namespace

Event::Event(int type, int x, int y, const bool buttons[5], int delta, bool ctrl, bool shift, bool alt, bool system)
    : m_type(type), m_ctrl(ctrl), m_shift(shift), m_alt(alt), m_system(system), m_x(x), m_y(y), m_delta(delta)
{
    if (buttons)
        std::copy(buttons, buttons + 5, m_buttons);
}

EventHandler::~EventHandler()
{
    // Declared outside the locked scope so that the events are deleted after the mutex is
    // released; an event destructor that used the queue would otherwise deadlock.
    std::vector<std::unique_ptr<Event>> dropped;
    {
        TGuiEventQueue& q = GuiEventQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        auto kept = std::stable_partition(q.queue.begin(), q.queue.end(),
                                          [this](const TQueuedEvent& e) { return e.m_pHandler != this; });
        for (auto it = kept; it != q.queue.end(); ++it)
            dropped.push_back(std::move(it->m_pEvent));
        q.queue.erase(kept, q.queue.end());
        // Entries of a batch being walked stay in place; they only lose their target.
        for (std::vector<TQueuedEvent>* batch : q.delivering)
            for (TQueuedEvent& e : *batch)
                if (e.m_pHandler == this) {
                    // Erasing the entry would shift the positions DispatchEvents is indexing by.
                    e.m_pHandler = nullptr;
                    dropped.push_back(std::move(e.m_pEvent));
                }
    }
}

void PostEvent(EventHandler* handler, const Event& event)
{
    if (!handler)
        return;
    // Cloned before locking, which keeps allocation and derived copy code out of the critical
    // section.
    std::unique_ptr<Event> clone = event.Clone();
    TGuiEventQueue& q = GuiEventQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.queue.push_back({std::move(clone), handler});
}

void DispatchEvents()
{
    std::vector<TQueuedEvent> batch;
    // Must be declared after batch, so that it is destroyed first and unregisters the vector while
    // it still exists.
    TDeliveringBatch walking(batch);
    TGuiEventQueue& q = GuiEventQueue();
    // If the handler of A posts C and dispatches again, C arrives before a B still waiting in this
    // outer batch.
    for (size_t i = 0;; ++i) {
        std::unique_ptr<Event> event;
        EventHandler* target = nullptr;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (i >= batch.size())
                break;
            event = std::move(batch[i].m_pEvent);
            target = batch[i].m_pHandler;
        }
        // Delivered outside the lock: the handler may post, dispatch or destroy handlers.
        if (target && event)
            target->HandleEvent(event.get());
    }
}

std::vector<TQueuedEvent> TakeQueuedEvents()
{
    TGuiEventQueue& q = GuiEventQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    std::vector<TQueuedEvent> taken;
    // Batches already being walked are not included, and a handler destroyed later no longer
    // clears the entries returned here.
    taken.swap(q.queue);
    return taken;
}
