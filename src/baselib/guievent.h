#pragma once
// The base of the GUI toolkit's queued events and the process-wide queue they
// are posted to. Lower libraries (the container builder, the project readers)
// post progress events here for a handler their caller names; the toolkit
// drains the queue and delivers each event to its handler.

#include <memory>
#include <vector>

/// The toolkit's receiver of events; the queue only carries the pointer.
class EventHandler;

/// A queued event: a type number; the toolkit's input events add their fields.
class Event {
public:
    explicit Event(int type) : m_iType(type) {}
    virtual ~Event() = default;
    /// A heap copy of the whole event, the derived part included.
    virtual std::unique_ptr<Event> Clone() const { return std::unique_ptr<Event>(new Event(*this)); }

    int GetType() const { return m_iType; }

protected:
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

private:
    int m_iType;
};

/// One entry of the queue: the owned copy and the borrowed handler.
struct TQueuedEvent {
    std::unique_ptr<Event> m_pEvent;
    EventHandler* m_pHandler = nullptr;
};

/// Appends a clone of event with handler to the queue; the caller keeps its event. Any thread.
void PostEvent(EventHandler* handler, const Event& event);
/// Takes every queued entry, oldest first, leaving the queue empty. Any thread.
std::vector<TQueuedEvent> TakeQueuedEvents();
