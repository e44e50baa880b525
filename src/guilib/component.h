#pragma once
// The base of every element of the toolkit: its rectangle in the parent's
// coordinates, size limits, flags, CSS class name, cursor, parent link and event
// listeners, and the virtual operations through which the tree is laid out,
// painted and fed with events. Containers add children; the root adds popups.

#include <functional>
#include <string>
#include <vector>

#include "baselib/guievent.h"

class BaseContainer;
class Container;
class ScrollPane;
class TPictureIO;
class TFreetypeFont;

/// No limit, in size limits and sizer hints.
constexpr float kGuiUnlimited = 10000.0f;

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    /// Edges included.
    bool Contains(float px, float py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
    Rect Offset(float dx, float dy) const { return {x + dx, y + dy, width, height}; }
    void Inflate(int d)
    {
        x -= static_cast<float>(d), y -= static_cast<float>(d);
        width += 2.0f * static_cast<float>(d), height += 2.0f * static_cast<float>(d);
    }
    void Deflate(int d) { Inflate(-d); }
    Rect AtOrigin() const { return {0.0f, 0.0f, width, height}; }
    /// Moves the near edges out to the point, then the far edges (measured from the moved corner).
    void ExtendToInclude(int px, int py)
    {
        const float fx = static_cast<float>(px), fy = static_cast<float>(py);
        if (x > fx)
            x = fx;
        if (y > fy)
            y = fy;
        if (fx > x + width)
            width = fx - x;
        if (fy > y + height)
            height = fy - y;
    }
    bool operator==(const Rect&) const = default;
};

/// Mouse cursors a component may ask for; the root turns them into system cursors.
enum CursorKind : int {
    eCursorDefault = 0,
    eCursorArrow = 1,
    eCursorIBeam = 2,
    eCursorWait = 3,
    eCursorCrosshair = 4,
    eCursorWaitArrow = 5,
    eCursorSizeNWSE = 6,
    eCursorSizeNESW = 7,
    eCursorSizeWE = 8,
    eCursorSizeNS = 9,
    eCursorSizeAll = 10,
    eCursorNo = 11,
    eCursorHand = 12,
    eCursorPicture = 13,
};

/// A picture drawn as the mouse cursor, with its hot spot.
struct CursorPicture {
    TPictureIO* picture = nullptr; ///< borrowed
    int hotspotX = 0;
    int hotspotY = 0;
};

struct EventListener {
    int type = -1; ///< -1: every event
    std::function<bool(Event*)> function;
};

/// The absolute position of the top-left corner of the component being painted.
extern Vec2 g_origin;
/// The most recently constructed root; null once it is destroyed.
extern BaseContainer* g_baseContainer;

/// The toolkit's default font: widgets without a font of their own draw with it; a skin loads it.
TFreetypeFont& GetGuiDefaultFont();

class Component : public EventHandler
{
  public:
    explicit Component(const char* name);
    ~Component() override;

    /// Runs the listeners of the event's type (or -1) in order; true when one consumed it.
    bool HandleEvent(Event* event) override;
    virtual void Paint() {}
    virtual void SetSize(int /*width*/, int /*height*/) {}
    virtual void Layout();
    virtual void ReloadStyle();
    /// Adds the positions of this component and its ancestors (whole numbers).
    virtual void LocalToScreen(int& x, int& y, bool flag);
    virtual void RequestFocus();
    /// Delivers a notification (focus, capture) to this component.
    virtual bool SendEvent(Event* event) { return HandleEvent(event); }
    virtual void UpdateSize() {}
    virtual void ChildRemoved(Component* /*child*/) {}
    /// The CSS class names from the root down to this component.
    virtual void GetClassPath(std::vector<std::string>& path);
    virtual int GetCursor(CursorPicture** out);
    /// Hands a rectangle (in this component's coordinates) up to the root, which clips to it.
    virtual void PushClipRect(const Rect& rect);
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual Component* FindComponentAt(float x, float y);
    virtual Component* GetFocusedComponent() { return this; }
    /// The root above this component, or the global root when unattached (may be null).
    virtual BaseContainer* GetRoot();
    virtual void Invalidate();
    virtual void DebugDraw();

    void AddListener(int type, std::function<bool(Event*)> function);
    bool IsEnabled() const;
    bool IsVisible() const { return m_visible; }
    bool IsHovered() const;
    bool HasFocus() const;
    bool HasCapture() const;
    bool CaptureMouse();
    void ReleaseMouse();
    void ClipToBounds();
    void SetCursor(int kind) { m_cursor = kind; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    void SetBounds(const Rect& rect)
    {
        m_x = rect.x, m_y = rect.y, m_width = rect.width, m_height = rect.height;
    }
    void SetPosition(int x, int y) { m_x = static_cast<float>(x), m_y = static_cast<float>(y); }
    void SetMaxSize(float width, float height)
    {
        m_maxSize = {width, height};
        m_sizeFixed = true;
    }
    Vec2 GetMaxSize() const { return m_maxSize; }
    Vec2 GetMinSize() const { return m_minSize; }
    void SetParent(Container* parent) { m_parent = parent; }
    Container* GetParent() const { return m_parent; }
    void SetVisible(bool visible) { m_visible = visible; }
    void Hide() { m_visible = false; }
    void Disable() { m_enabled = false; }
    void SetCursorPicture(CursorPicture* picture)
    {
        m_cursorPicture = picture;
        m_cursor = eCursorPicture;
    }
    Rect GetRect() const { return {m_x, m_y, m_width, m_height}; }
    Vec2 GetSize() const { return {m_width, m_height}; }
    const std::string& GetName() const { return m_name; }
    ScrollPane* GetScrollPane() const { return m_scrollPane; }
    void SetScrollPane(ScrollPane* pane) { m_scrollPane = pane; }
    bool NeedsRepaint() const { return m_needsRepaint; }
    int GetScrollOffsetX() const { return m_scrollOffsetX; }
    int GetScrollOffsetY() const { return m_scrollOffsetY; }

  protected:
    /// The outline of the debug overlay at g_origin.
    void DebugDrawOutline();

  public:
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    Vec2 m_minSize;
    Vec2 m_maxSize{kGuiUnlimited, kGuiUnlimited};
    std::vector<EventListener> m_listeners;
    Container* m_parent = nullptr;
    int m_scrollOffsetX = 0; ///< only the content of a scroll pane uses it
    int m_scrollOffsetY = 0;
    ScrollPane* m_scrollPane = nullptr;
    int m_cursor = eCursorDefault;
    CursorPicture* m_cursorPicture = nullptr;
    bool m_visible = true;
    bool m_enabled = true;
    /// False for a popup that only shows something (a tooltip): the root's pointer routing and hit
    /// test pass through it to what lies below.
    bool m_takesPointer = true;
    bool m_needsRepaint = false;
    bool m_sizeFixed = false;
    std::string m_name;
};
