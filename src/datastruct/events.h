#pragma once
// What the data model hands to higher subsystems while it loads and saves:
// progress events for the GUI toolkit's queue and loading-progress messages for
// the application's loading screen. The data model only declares them here;
// the GUI toolkit and the application install their implementations at start-up.

#include <cstdint>
#include <functional>
#include <memory>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

/// The receiver of a queued event (a window or another handler of the GUI toolkit).
class TEventTarget
{
  public:
    virtual ~TEventTarget() = default;
};

/// The base of queued GUI events: a type number followed by input fields.
class Event
{
  public:
    explicit Event(int type) : m_iType(type) {}
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
    virtual ~Event() = default;
    /// A heap copy of the whole event.
    virtual std::unique_ptr<Event> Clone() const { return std::make_unique<Event>(*this); }

    int GetType() const { return m_iType; }

    int m_iType;
    wxPoint m_position{0, 0};
    int m_iKey = 0;
    int m_iModifiers = 0;
    char16_t m_cCharacter = 0;
};

/// The event type of load and save progress.
constexpr int kEventLoadSaveProgress = 38;

/// Progress of a load or save: a text key, the table being processed (-1 the game object)
/// and a flag byte (0 the opening event of an XML save, 1 otherwise).
class LoadSaveProgressEvent : public Event
{
  public:
    LoadSaveProgressEvent(const wxString& text, int table, uint8_t flag)
        : Event(kEventLoadSaveProgress), m_strText(text), m_iTable(table), m_uFlag(flag)
    {
    }
    LoadSaveProgressEvent(const LoadSaveProgressEvent&) = default;
    LoadSaveProgressEvent& operator=(const LoadSaveProgressEvent&) = default;
    std::unique_ptr<Event> Clone() const override { return std::make_unique<LoadSaveProgressEvent>(*this); }

    /// Always 0 in the data model.
    int32_t m_iValue = 0;
    wxString m_strText;
    int m_iTable;
    uint8_t m_uFlag;
};

/// Appends a clone of event with its target to the GUI toolkit's queue; the queue owns the clone.
using TPostEventHook = std::function<void(TEventTarget* target, const Event& event)>;

/// Installs the queue (an empty function removes it). Main thread, at start-up.
void SetPostEventHook(TPostEventHook hook);
/// Hands event to the installed queue; nothing without a target or without a queue.
void PostEvent(TEventTarget* target, const Event& event);

/// The message of loading progress: first = current step, second = maximum.
constexpr int kSignalLoadingProgress = 256;

/// The application's loading-progress receiver (the loading screen's owner).
class TSignalSlot
{
  public:
    virtual ~TSignalSlot() = default;
    /// A message with its first two integers. Main thread.
    virtual void Signal(int message, int first, int second) = 0;
};
