#pragma once
// The base of the GUI toolkit's queued events and the process-wide queue they
// are posted to. Lower libraries (the container builder, the project readers)
// post progress events here for a handler their caller names; the toolkit
// drains the queue and delivers each event to its handler.

#include <memory>
#include <vector>

/// The receiver of queued events; the toolkit's windows and handlers derive from it.
class EventHandler {
public:
    virtual ~EventHandler() = default;
};

/// A queued event: a type number; the toolkit's input events add their fields.
class Event {
public:
    explicit Event(int type) : m_iType(type) {}
    virtual ~Event() = default;
    /// A heap copy of the whole event, the derived part included.
    virtual std::unique_ptr<Event> Clone() const { return std::unique_ptr<Event>(new Event(*this)); }

    int GetType() const { return m_iType; }

    // Input fields of the toolkit's mouse and key events.
    int m_iX = 0;
    int m_iY = 0;
    int m_iKey = 0;
    int m_iModifiers = 0;
    char16_t m_cCharacter = 0;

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

/// Appends a clone of event with handler to the queue; the caller keeps its event; nothing for a null handler. Any thread.
void PostEvent(EventHandler* handler, const Event& event);
/// Takes every queued entry, oldest first, leaving the queue empty. Any thread.
std::vector<TQueuedEvent> TakeQueuedEvents();
