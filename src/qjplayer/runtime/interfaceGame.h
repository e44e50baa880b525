#pragma once
// A run-time interface: a screen panel of an Interfaces row (command bar, inventory, menu
// panel) that draws its background, its buttons and the current character's items, keeps one
// command button as the active command, scrolls its item slots, fades, draws the action text
// when asked to and answers the mouse's hit tests. THInterface follows writes to its row.
// Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/stopwatch.h"
#include "datastruct/eventhandler.h"
#include "datastruct/objid.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/buttonGame.h"
#include "qjplayer/runtime/itemGame.h"

/// A chained hash map from object ids to ints with a fixed number of buckets.
class TObjIdMap
{
  public:
    explicit TObjIdMap(size_t buckets = 128);
    /// The value of id; null when absent.
    const int* Find(const TObjId& id) const;
    /// The value of id, appended as 0 when absent.
    int& FindOrAdd(const TObjId& id);
    void Clear();
    size_t GetCount() const { return m_count; }
    /// The bucket of id: (number + table byte taken as signed) as unsigned, modulo the buckets.
    size_t BucketOf(const TObjId& id) const;

  private:
    struct TNode {
        TObjId id;
        int value = 0;
    };
    std::vector<std::vector<TNode>> m_buckets;
    size_t m_count = 0;
};

class TGInterface : public TPaintControl, public TZorObjRef
{
  public:
    explicit TGInterface(const TZorObjRef& row);
    ~TGInterface() override;

    void Prepare() override {}
    /// Background, buttons from the last to the first with the items on their placeholders, and
    /// the action text when InterfaceDrawActionText is set.
    void Paint() override;

    /// The Interfaces row.
    virtual TZorObjRef GetDataObject() const { return *this; }
    /// Makes the items follow the rows, in their order, keeping items of rows shown already.
    virtual void SetItems(const TZorObjList& rows);

    /// The button or item under a screen point; null when none or hidden.
    TManagedObject* HitTest(wxPoint point);
    /// The screen point lies on the interface (its rectangle and border).
    bool ContainsPoint(wxPoint point);
    /// The button of a row, else the item of a row, else null.
    TManagedObject* FindManagedObject(const TZorObjRef& row);
    /// The active placeholder showing the item, or null.
    TManagedObject* FindPlaceholderForItem(TGItem* item);
    /// The active command button's row, or empty.
    TZorObjRef GetActiveCommand() const;
    /// The fade target in percent.
    int GetDestVisibility() const;
    float GetVisibility() const { return m_visibility; }
    /// Fades to percent / 100 (not clamped) over durationMs; 0 applies at once.
    void SetVisibility(int percent, int durationMs);
    /// Brings the interface in step with its row after a new or loaded game.
    void Activate();
    /// Follows InterfaceVisible.
    void ApplyVisible();
    /// Re-evaluates the buttons' conditions; refreshMouse repeats the last mouse move.
    void UpdateButtons(bool refreshMouse);
    /// Enables the scroll buttons and the items inside the scroll window.
    void UpdateScrollButtons();
    /// Highlights the command of that row; propagate writes it to the character and the game.
    void SetActiveCommand(const TZorObjRef& command, bool propagate);
    void DeleteItems();
    void HideAll();
    void AttachRunningAnimations();
    void LoadPictures();
    /// Replaces the border (split at the separator point); a non-empty one sets the rectangle.
    void SetBorder(const std::vector<wxPoint>& points);

    const std::vector<TManagedObject*>& GetButtons() const { return m_buttons; }
    const std::vector<std::unique_ptr<TGItem>>& GetItems() const { return m_items; }
    const std::vector<TGCommand*>& GetCommandButtons() const { return m_commands; }
    TGScrollButton* GetScrollUpButton() const { return m_pScrollUp; }
    TGScrollButton* GetScrollDownButton() const { return m_pScrollDown; }
    int GetActivePlaceholderCount() const { return m_activePlaceholders; }
    const wxRect& GetBoundingRect() const { return m_rect; }
    TPictureIO& GetBackground() { return m_background; }
    /// The screen point through the scripts' inverse matrix when the interface is transformed.
    wxPoint TransformPoint(wxPoint point) const;

  private:
    void Init();
    void InitActiveCommand();
    void StepFade();
    /// The interface's condition rule: the condition differs from the negation.
    static bool IsButtonShown(const TManagedObject* button);

    float m_visibility = 1.0f;
    float m_fadeStart = 1.0f;
    float m_fadeTarget = 1.0f;
    int m_fadeDuration = 0;
    TStopWatch m_fadeWatch;
    wxRect m_rect;
    TPolygonList m_border;
    TPictureIO m_background;
    std::vector<std::unique_ptr<TGActionArea>> m_actionAreas;
    std::vector<std::unique_ptr<TGCommand>> m_commandOwners;
    std::vector<TGCommand*> m_commands;
    std::vector<std::unique_ptr<TGItem>> m_items;
    std::unique_ptr<TGScrollButton> m_pScrollUpOwner;
    std::unique_ptr<TGScrollButton> m_pScrollDownOwner;
    std::vector<std::unique_ptr<TGScrollButton>> m_extraScrollButtons;
    TGScrollButton* m_pScrollUp = nullptr;
    TGScrollButton* m_pScrollDown = nullptr;
    std::vector<std::unique_ptr<TGPlaceHolder>> m_placeholders;
    std::vector<TManagedObject*> m_buttons;
    TObjIdMap m_buttonIndex;
    TObjIdMap m_itemIndex;
    TGCommand* m_pActiveCommand = nullptr;
    int m_activePlaceholders = 0;
    /// Paints in progress: a script run by one (a shader callback of an item or a button) may
    /// change the current character's items, and the items it drops meanwhile are deleted when
    /// the outermost paint ends.
    int m_iPaintDepth = 0;
    std::vector<std::unique_ptr<TGItem>> m_retiredItems;
    /// Moves whenever the items are replaced: a paint stops placing items of a list it outlived.
    uint64_t m_itemsGeneration = 0;
};

class THInterface : public TGInterface, public TEventHandlerInterface
{
  public:
    explicit THInterface(const TZorObjRef& row);
    ~THInterface() override;
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
};
