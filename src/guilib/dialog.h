#pragma once
// A floating window shown among the root's popups (optionally modal): a styled
// frame with a title bar, an optional close box, a content container the owner fills
// through a sizer, moving by the title bar, resizing at the four edges down to
// 300 x 300, and closing by the close box, Escape or its owner. A closed dialog is
// deleted by the root at its next input event.

#include <functional>
#include <string>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/label.h"
#include "guilib/textCache.h"

class Sizer;

/// The title bar's style holder; the dialog reads its face, paddings, font and colours.
class DialogTitle : public CssSkinnedObject, public Component
{
  public:
    DialogTitle() : Component("dialogtitle") {}
    ~DialogTitle() override;
};

class Dialog : public CssSkinnedObject, public Container
{
  public:
    Dialog();
    ~Dialog() override;

    void SetTitle(const std::string& text);
    void EnableFitHeight() { m_fitHeight = true; }
    /// The content's top-level sizer (owned by the content).
    void SetSizer(Sizer* sizer);
    /// A popup centred on the root.
    void Show(BaseContainer* root);
    /// A modal popup, laid out and centred; onClose (may be empty) gets the result. Returns false.
    bool ShowModal(BaseContainer* root, std::function<void(bool)> onClose);
    /// Reports the result, leaves the popups and is queued for deletion; once only.
    void Close(bool result);

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void Layout() override;
    /// Keeps the maximum size the owner gave.
    void UpdateSize() override {}
    void DebugDraw() override;
    /// The content area deleted by the owner: the dialog goes on without one.
    void ChildRemoved(Component* child) override;

    Container* GetContent() const { return m_content; }
    const std::string& GetTitle() const { return m_titleText; }
    int GetTitleHeight() const { return m_titleHeight; }
    int GetDragMode() const { return m_dragMode; }
    bool IsClosed() const { return m_closed; }
    DialogTitle& GetTitleStyle() { return m_title; }
    ItemStyle& GetCloseStyle() { return m_closeStyle; }

  private:
    void PlaceContent();
    void CentreOn(BaseContainer* root);
    /// The close box's area in the dialog's coordinates; false without a sized close face.
    bool CloseArea(Rect& area) const;
    void SetRootCursor(int kind);

    DialogTitle m_title;
    ItemStyle m_closeStyle{"close"};
    std::function<void(bool)> m_onClose;
    TextCache m_titleCache;
    std::string m_titleText = "Dialog";
    Vec2 m_dragStart;
    Vec2 m_lastMouse;
    int m_titleHeight = 0;
    int m_dragMode = 0;
    bool m_fitHeight = false;
    bool m_closed = false;
    Container* m_content = nullptr;
};
