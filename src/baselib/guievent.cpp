#include "baselib/guievent.h"

#include <mutex>

namespace {

std::mutex s_queueMutex;
std::vector<TQueuedEvent> s_queue; ///< guarded by s_queueMutex

} // namespace

void PostEvent(EventHandler* handler, const Event& event)
{
    if (!handler)
        return;
    std::unique_ptr<Event> clone = event.Clone();
    std::lock_guard<std::mutex> lock(s_queueMutex);
    s_queue.push_back({std::move(clone), handler});
}

std::vector<TQueuedEvent> TakeQueuedEvents()
{
    std::lock_guard<std::mutex> lock(s_queueMutex);
    std::vector<TQueuedEvent> taken;
    taken.swap(s_queue);
    return taken;
}
