#pragma once
// The GUI toolkit's event record, the base of its receivers and the process-wide
// queue they are posted to. Lower libraries (the container builder, the project
// readers) post progress events here for a handler their caller names; the
// toolkit's owner drains the queue with DispatchEvents on its own thread.

#include <cstdint>
#include <memory>
#include <vector>

class Component;

/// Event type ids; the gaps are ids no part of the toolkit produces.
enum EventType : int {
    eFocusIn = 0,
    eFocusOut = 1,
    eKeyPressed = 2,
    eKeyRepeated = 3,
    eKeyReleased = 4,
    eMousePressed = 5,
    eMouseReleased = 6,
    eMouse2Pressed = 7,
    eMouse2Released = 8,
    eMouse3Pressed = 9,
    eMouse3Released = 10,
    eMouseOther = 11,
    eDoubleClick = 12,
    eMouseMove = 13,
    eMouseEnter = 14,
    eMouseLeave = 15,
    eWheelUp = 16,
    eWheelDown = 17,
    eLayout = 18,
    eTextInput = 22,
    eCaptureMouse = 23,
    eReleaseMouse = 24,
    eBuildProgress = 29,
    eSelectionChanged = 30,
    eLoadSaveProgress = 38,
};

/// Key codes of key events, named apart from X11's KeyCode type; letters A to Z are 0 to 25.
enum GuiKeyCode : int {
    eKeyA = 0,
    eKeyC = 2,
    eKeyV = 21,
    eKeyX = 23,
    eKeyZ = 25,
    eKeyEscape = 36,
    eKeyLShift = 38,
    eKeyRShift = 42,
    eKeySpace = 57,
    eKeyReturn = 58,
    eKeyBackSpace = 59,
    eKeyTab = 60,
    eKeyEnd = 63,
    eKeyHome = 64,
    eKeyDelete = 66,
    eKeyLeft = 71,
    eKeyRight = 72,
    eKeyUp = 73,
    eKeyDown = 74,
    eKeyF2 = 86,
    eKeyF11 = 95,
    eKeyEnter = 103,
};

/// One event: the input and notification fields every event carries; progress events add theirs.
class Event {
public:
    explicit Event(int type) : m_type(type) {}
    /// Focus and capture notifications naming a component.
    Event(int type, Component* component) : m_type(type), m_component(component) {}
    /// Mouse events; buttons holds five bytes, the left button first.
    Event(int type, int x, int y, const bool buttons[5], int delta, bool ctrl, bool shift, bool alt, bool system);
    virtual ~Event() = default;
    /// A heap copy of the whole event, the derived part included.
    virtual std::unique_ptr<Event> Clone() const { return std::unique_ptr<Event>(new Event(*this)); }

    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    /// (m_x, m_y) as floats.
    void GetPosition(float& x, float& y) const
    {
        x = static_cast<float>(m_x);
        y = static_cast<float>(m_y);
    }

    static bool IsKeyEvent(int type) { return type == eKeyPressed || type == eKeyRepeated || type == eKeyReleased || type == eTextInput; }
    static bool IsMouseButtonEvent(int type) { return type >= eMousePressed && type <= eDoubleClick; }
    static bool IsMouseEvent(int type) { return type >= eMousePressed && type <= eWheelDown; }
    static bool IsButtonDown(int type) { return type == eMousePressed || type == eMouse2Pressed || type == eMouse3Pressed; }
    static bool IsButtonUp(int type) { return type == eMouseReleased || type == eMouse2Released || type == eMouse3Released; }
    bool IsKeyEvent() const { return IsKeyEvent(m_type); }
    bool IsMouseButtonEvent() const { return IsMouseButtonEvent(m_type); }
    bool IsMouseEvent() const { return IsMouseEvent(m_type); }
    bool IsButtonDown() const { return IsButtonDown(m_type); }
    bool IsButtonUp() const { return IsButtonUp(m_type); }
    /// A mouse move with one of the three main buttons held.
    bool IsDrag() const { return m_type == eMouseMove && (m_buttons[0] || m_buttons[1] || m_buttons[2]); }
    bool IsKeyPressed() const { return m_type == eKeyPressed; }
    bool IsMousePressed() const { return m_type == eMousePressed; }
    bool IsMouseReleased() const { return m_type == eMouseReleased; }
    bool IsMouse3Pressed() const { return m_type == eMouse3Pressed; }
    bool IsMouseOther() const { return m_type == eMouseOther; }
    bool IsDoubleClick() const { return m_type == eDoubleClick; }
    bool IsMouseMove() const { return m_type == eMouseMove; }
    bool IsMouseEnter() const { return m_type == eMouseEnter; }
    bool IsMouseLeave() const { return m_type == eMouseLeave; }

    int m_type;
    bool m_ctrl = false;
    bool m_shift = false;
    bool m_alt = false;
    bool m_system = false;
    int m_x = 0; ///< in the receiver's coordinates
    int m_y = 0;
    int m_delta = 0; ///< wheel steps (positive up); components may park their own value here
    bool m_buttons[5] = {};
    int m_key = 0; ///< GuiKeyCode, or one UTF-16 unit for eTextInput
    Component* m_component = nullptr;

protected:
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

/// The receiver of events. Its destructor drops every queued event addressed to it.
class EventHandler {
public:
    EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;
    virtual ~EventHandler();
    /// True when the event was consumed.
    virtual bool HandleEvent(Event* event) = 0;
};

/// One entry of the queue: the owned copy and the borrowed handler.
struct TQueuedEvent {
    std::unique_ptr<Event> m_pEvent;
    EventHandler* m_pHandler = nullptr;
};

/// Appends a clone of event with handler to the queue; the caller keeps its event; nothing for a null handler. Any thread.
void PostEvent(EventHandler* handler, const Event& event);
/// Delivers the queued events in posting order and deletes them. Events posted meanwhile wait for the
/// next call; a handler destroyed meanwhile receives nothing more. The toolkit's thread.
void DispatchEvents();
/// Takes every queued entry, oldest first, leaving the queue empty. Any thread.
std::vector<TQueuedEvent> TakeQueuedEvents();
