/*
 * Keeps the game's item in use and draws and updates the items shown in interface slots. The item
 * in use is a link in the game row plus a picked flag, and the item cursor has to match that flag,
 * so the code here changes them together. A TGItem is centred by the interface's paint, places its
 * picture around that point and passes events to the placeholder showing it. THItem carries writes
 * to its row's visibility and scale over to the live object.
 */
#include "qjplayer/runtime/itemGame.h"

#include <algorithm>

#include "qjcommon/geometry.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace
{

// Null without a game control, so callers must test the result.
TCursorControl* Cursor()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetCursorControl() : nullptr;
}

} // namespace

void SetUsedItem(const TZorObjRef& item, bool picked)
{
    const TZorObjRef game = GameRow();
    if (item.IsEmpty())
        game.ClearLink(XmlId::GameUsedItem, true);
    else
        game.AddLink(XmlId::GameUsedItem, item, true);
    // An empty item can never hang on the cursor: even with picked set, the flag is cleared and
    // the item cursor removed.
    const bool hangs = picked && !item.IsEmpty();
    game.SetBool(XmlId::GameUsedItemPicked, hangs, 1);
    if (TCursorControl* cursor = Cursor()) {
        if (hangs)
            cursor->SetItemCursor(item);
        else
            cursor->RemoveItemCursor();
    }
}

void ResetUsedItem(bool onlyWhenPicked)
{
    const TZorObjRef game = GameRow();
    // Read before anything changes, as it decides both steps below. An item in use but not picked
    // survives a call with onlyWhenPicked; without it the link is cleared and the cursor left
    // alone.
    const bool picked = game.GetBool(XmlId::GameUsedItemPicked);
    if (!onlyWhenPicked || picked)
        game.ClearLink(XmlId::GameUsedItem, true);
    if (picked) {
        if (TCursorControl* cursor = Cursor())
            cursor->RemoveItemCursor();
        game.SetBool(XmlId::GameUsedItemPicked, false, 1);
    }
}

void DropUsedItem(const TZorObjRef& item)
{
    // Dropping some other item must not disturb the one in use.
    if (!item.IsEmpty() && GameRow().GetLink(XmlId::GameUsedItem) == item)
        ResetUsedItem(false);
}

// ---------------------------------------------------------------------------------------------
// TGItem

TGItem::TGItem(const TZorObjRef& row, bool inInterface) : TMObject(row, inInterface)
{
    m_bNoWalk = true;
    m_bSkipFinish = false;
    m_bActive = false;
    const TZorObjRef animation = GetLink(XmlId::ObjectAnimation);
    if (!animation.IsEmpty())
        animation.SetInt(XmlId::AnimationNumberOfLoops, 0, 2);
    // Items start active; SetItems then lets UpdateScrollButtons switch off those outside the
    // scroll window.
    TMObject::SetActive(true);
}

TGItem::~TGItem() = default;

TPictureIO* TGItem::GetShownPicture()
{
    // The still picture stands in while there is no animation or its frame index is not valid.
    if (m_pAnimation && m_pAnimation->IsFrameIndexValid())
        return m_pAnimation->GetCurrentPicture();
    return &m_picture;
}

void TGItem::Render()
{
    TPictureIO* picture = GetShownPicture();
    if (picture) {
        picture->WaitForPreload(false);
        // A frame takes its animation's size, which a script may make huge.
        const int w = TruncateToInt(picture->GetScaledWidth());
        // A height of 41 puts the top 20 above the centre. For -5 the shift gives -3, where a
        // division by 2 would give -2.
        const int h = TruncateToInt(picture->GetScaledHeight());
        // Halves rounded down, also for odd negative sizes; a game file's placeholder may put the
        // centre at the ends of the int range, where the corner saturates.
        const wxPoint topLeft(ClampToInt(int64_t{m_centreX} - (w >> 1)),
                              ClampToInt(int64_t{m_centreY} - (h >> 1)));
        // The corner must go to whichever object is drawn; a picture other than m_picture came
        // from m_pAnimation, which is therefore not null here.
        if (picture == &m_picture)
            m_picture.SetPosition(topLeft, 0.0f);
        else
            m_pAnimation->SetPosition(topLeft, -1.0f);
    }
    TMObject::Render();
}

wxPoint TGItem::GetCursorAnchor()
{
    TPictureIO* picture = GetShownPicture();
    if (!picture)
        return GetCentre();
    picture->WaitForPreload(false);
    // The anchor is the middle of the right edge: centre 100 and width 40 give x = 120.
    return wxPoint(ClampToInt(int64_t{m_centreX} + TruncateToInt(picture->GetScaledWidth()) / 2), m_centreY);
}

void TGItem::RestartAnimation()
{
    // An item that is inactive, has no animation row or already holds its animation is left alone.
    if (m_bActive && !GetLink(XmlId::ObjectAnimation).IsEmpty() && !m_pAnimation) {
        SetActive(false);
        SetActive(true);
    }
}

// Only the first active interface showing this item handles the event; an item scrolled out of
// view has no placeholder, and nothing happens.
void TGItem::NotifyContainer(const TObjectEvent& event)
{
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    for (TGInterface* interface : control->GetActiveInterfaces()) {
        if (TManagedObject* placeholder = interface->FindPlaceholderForItem(this)) {
            placeholder->HandleEvent(event);
            return;
        }
    }
}

void TGItem::FinishEvent(const TObjectEvent& event, TObjectEventResult& result)
{
    if (!result.executed && event.item.IsEmpty() && (event.kind == 1 || event.kind == 3 || event.kind == 4)) {
        const TZorObjRef game = GameRow();
        bool picked = false;
        // Dragging needs both the game's setting and the command's.
        if (game.GetBool(XmlId::GameDraggableItems) && event.command.GetBool(XmlId::ButtonDraggable)) {
            if (TCursorControl* cursor = Cursor())
                cursor->SetItemCursor(*this);
            picked = true;
        }
        const int type = event.command.GetInt(XmlId::ButtonCommandType);
        // Command types 1 and 2 put the item in use even without dragging, with the picked flag
        // false. Returning here skips the base class's handling; other commands without dragging
        // fall through to it.
        if (type == 1 || type == 2 || picked) {
            game.AddLink(XmlId::GameUsedItem, *this, true);
            game.SetBool(XmlId::GameUsedItemPicked, picked, 1);
            return;
        }
    }
    TMObject::FinishEvent(event, result);
}

// ---------------------------------------------------------------------------------------------
// THItem

THItem::THItem(const TZorObjRef& row, bool inInterface) : TGItem(row, inInterface)
{
    if (!IsEmpty())
        AddEventHandler(this, 1);
}

THItem::~THItem()
{
    if (!IsEmpty())
        RemoveEventHandler(this);
}

void THItem::HandleEvent(int, int fieldId, TGloamcrestObject*)
{
    switch (fieldId) {
    case XmlId::ObjectVisibility: {
        const int value = GetInt(XmlId::ObjectVisibility);
        // The limited value is written back, so 150 ends as 100 in the row and 1.0 here. Setting
        // the fade target too leaves no difference to fade.
        const int clamped = std::clamp(value, 0, 100);
        if (clamped != value)
            SetInt(XmlId::ObjectVisibility, clamped, 2);
        m_visibility = static_cast<float>(clamped) / 100.0f;
        m_fadeTarget = m_visibility;
        break;
    }
    case XmlId::ObjectDestVisibility:
        SetVisibility(GetInt(XmlId::ObjectDestVisibility), GetInt(XmlId::ObjectTimeToDestVisibility));
        break;
    case XmlId::ObjectScale: {
        // Only the two axis fields in the row are written here; the picture's own scale is set in
        // the cases below.
        const float scale = GetFloat(XmlId::ObjectScale);
        SetFloat(XmlId::ObjectScaleX, scale, 1);
        SetFloat(XmlId::ObjectScaleY, scale, 1);
        break;
    }
    case XmlId::ObjectScaleX:
        m_picture.m_fScaleX = GetFloat(XmlId::ObjectScaleX);
        break;
    case XmlId::ObjectScaleY:
        m_picture.m_fScaleY = GetFloat(XmlId::ObjectScaleY);
        break;
    default:
        break;
    }
}
