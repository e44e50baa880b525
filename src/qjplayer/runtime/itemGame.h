#pragma once
// Inventory items: an Objects row a character carries, shown by an interface in one of its
// placeholders (THItem, which follows visibility and scale writes to its row) or hanging on the
// cursor (a plain TGItem). An item needs no walk, hands its clicks to the placeholder showing it
// first, and a click with a combining, giving or draggable command makes it the used item.
// Main thread.

#include "datastruct/eventhandler.h"
#include "qjplayer/runtime/objectManaged.h"

class TGItem : public TMObject
{
  public:
    /// inInterface: true for an interface's item, false for the cursor's.
    TGItem(const TZorObjRef& row, bool inInterface);
    ~TGItem() override;

    /// Centres the current frame (or the own picture) on the item's centre, then the base draws.
    void Render() override;
    /// The first shown interface with a placeholder showing this item handles the event first.
    void NotifyContainer(const TObjectEvent& event) override;
    /// A click without used item with a combining, giving or draggable command makes this the
    /// used item; everything else ends as for any object.
    void FinishEvent(const TObjectEvent& event, TObjectEventResult& result) override;

    void SetCentre(const wxPoint& centre)
    {
        m_centreX = centre.x;
        m_centreY = centre.y;
    }
    wxPoint GetCentre() const { return wxPoint(m_centreX, m_centreY); }
    /// (centre x + half the scaled width of the shown picture, centre y); the centre without one.
    wxPoint GetCursorAnchor();
    /// An active item with an ObjectAnimation that shows none starts it again.
    void RestartAnimation();

  private:
    /// The current frame when the animation has a valid one, else the own picture.
    TPictureIO* GetShownPicture();

    int m_centreX = 0;
    int m_centreY = 0;
};

class THItem : public TGItem, public TEventHandlerInterface
{
  public:
    THItem(const TZorObjRef& row, bool inInterface);
    ~THItem() override;
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
    using TGItem::HandleEvent;
};

/// GameUsedItem := item (notified); GameUsedItemPicked := picked and an item is set (notified
/// when changed); picked shows the item on the cursor, otherwise the item cursor goes.
void SetUsedItem(const TZorObjRef& item, bool picked);
/// Clears GameUsedItem unless onlyWhenPicked and the item is not picked; a picked item leaves
/// the cursor and GameUsedItemPicked is cleared.
void ResetUsedItem(bool onlyWhenPicked);
/// ResetUsedItem (false) when item is the used item.
void DropUsedItem(const TZorObjRef& item);
