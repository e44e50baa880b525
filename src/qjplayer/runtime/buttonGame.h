#pragma once
// The buttons of interfaces: TMButton draws a normal or highlighted picture (or its own running
// ButtonAnimation) and is active while its condition holds; THButton follows writes to its row
// and to the variable conditions its condition tree is made of; the kinds an interface creates
// derive from it: commands, action areas, item placeholders and scroll buttons. Main thread.

#include "datastruct/eventhandler.h"
#include "graphicslib/picture.h"
#include "qjplayer/runtime/managedObject.h"

class TGInterface;

class TMButton : public TManagedObject
{
  public:
    explicit TMButton(const TZorObjRef& data);
    ~TMButton() override;

    /// On shows the ButtonAnimation anew; off hides it and releases both pictures' textures.
    void SetActive(bool on) override;
    /// Draws the ButtonActiveSprite picture when on, the ButtonInactiveSprite picture when off.
    void SetHighlighted(bool on) override;
    void ReleasePictures() override;
    /// The ButtonAnimation becomes the current animation; others are attached once.
    void AttachAnimation(TGAnimation* animation) override;
    void GetActions(TZorObjList& out) const override;

    /// An active button whose ButtonAnimation shows no more switches off and on, showing it anew.
    void RefreshAnimation();
    TPictureIO& GetNormalPicture() { return m_normal; }
    TPictureIO& GetHighlightedPicture() { return m_highlighted; }

  protected:
    /// Rotation, centre, scale and shader set of the row into both pictures.
    void ApplyTransformation();

    TPictureIO m_highlighted;
    TPictureIO m_normal;
};

class THButton : public TMButton, public TEventHandlerInterface
{
  public:
    /// owner: the interface the button belongs to (borrowed; may be null).
    THButton(const TZorObjRef& data, TGInterface* owner);
    ~THButton() override;

    using TMButton::HandleEvent;
    /// Writes to the row and to the listened conditions.
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;

    /// Listens to every variable condition of the tree below condition; path holds the combined
    /// conditions on the way down (a cycle is logged and not followed).
    void ListenToCondition(const TZorObjRef& condition, TZorObjList& path);
    void StopListeningToConditions();
    const TZorObjList& GetListenedConditions() const { return m_conditions; }
    TGInterface* GetInterface() const { return m_pInterface; }

  private:
    /// Listens to the tree of ButtonCondition, when set.
    void ListenToButtonCondition();

    TZorObjList m_conditions;
    TGInterface* m_pInterface = nullptr;
};

/// A button of ButtonType 4: a clickable area of an interface.
class TGActionArea : public THButton
{
  public:
    using THButton::THButton;
    ~TGActionArea() override;
};

/// An interface's item slot (ButtonType 0).
class TGPlaceHolder : public THButton
{
  public:
    using THButton::THButton;
    ~TGPlaceHolder() override;
};

/// Scrolls its interface's items (ButtonType 1 up, 2 down).
class TGScrollButton : public THButton
{
  public:
    TGScrollButton(const TZorObjRef& data, TGInterface* owner);
    ~TGScrollButton() override;
    using THButton::HandleEvent;
    /// A click, double click or hold moves InterfaceItemsScrollPosition by InterfaceScrollStepSize
    /// (notified, unbounded); then the button's own actions.
    void HandleEvent(const TObjectEvent& event) override;
    void FinishEvent(const TObjectEvent& event, TObjectEventResult& result) override;

  private:
    bool m_bScrollUp = false;
};

/// A command button (ButtonType 3 or 6): a click makes it its interface's active command.
class TGCommand : public THButton
{
  public:
    TGCommand(const TZorObjRef& row, TGInterface* owner);
    ~TGCommand() override;
    using THButton::HandleEvent;
    /// A click, double click or hold selects the command; then the button's actions are matched.
    void HandleEvent(const TObjectEvent& event) override;
    /// The row is its interface's InterfaceStandardCommand.
    bool IsStandardCommand() const;
};
