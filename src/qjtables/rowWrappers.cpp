/*
 * Implements the typed wrappers through which game code works on table rows: actions, scenes,
 * characters, values, interfaces, animations, sprites, buttons and objects. The methods shown keep
 * no state of their own; they read fields by XmlId, follow links to other rows and write results
 * back into the row. Lists and sprites are changed by reading a copy, editing it and storing it
 * whole, so an edit has no effect until the store call. The helpers at the top are shared by
 * several wrappers.
 */
#include "qjtables/rowWrappers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "baselib/random.h"
#include "baselib/wxfile.h"
#include "datastruct/data.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "qjtables/action_part.h"
#include "qjtables/condition.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace {

// Else and end-if codes as stored in ActionPartCommand; NumberActionParts derives the indentation
// from them.
constexpr int kCommandElse = 5;
constexpr int kCommandEndIf = 6;

// Commands whose path names a sound or music file.
bool IsSoundFileCommand(int command)
{
    // CollectActionSoundFiles reads the path of a part just for these codes, so a new command that
    // plays a file must be added here or its file is not collected.
    return command == 11 || command == 24 || command == 59 || command == 72 || command == 88;
}

// The text of a linked Texts row in the current language; empty when the link is unset.
wxString LinkedText(const TZorObjRef& row, int field)
{
    const TZorObjRef text = row.GetLink(field);
    return text.IsEmpty() ? wxString() : TSTextRef(text).GetText();
}

bool IsDigitOrBlank(char16_t c)
{
    // Just the plain space and the ASCII digits count; a tab ends the run.
    return c == u' ' || (c >= u'0' && c <= u'9');
}

// The name without its leading run of blanks and digits, unless that run is the whole name.
wxString WithoutLeadingNumber(const wxString& name)
{
    // For " 7   Wait" the run covers five characters and "Wait" remains. For "42" the run reaches
    // the end, so the name is returned whole and a purely numeric name is not emptied.
    size_t skip = 0;
    while (skip < name.size() && IsDigitOrBlank(name[skip]))
        ++skip;
    return skip < name.size() ? wxString(name.substr(skip)) : name;
}

void CollectActionSoundFiles(const TGloamcrestObject* action, std::vector<TUTF8String>& files)
{
    TZorObjList parts;
    action->GetLinks(XmlId::ActionActionParts, 0, parts);
    for (const TGloamcrestObject* part : parts) {
        if (!IsSoundFileCommand(part->GetInt(XmlId::ActionPartCommand)))
            continue;
        const wxString path = part->GetPath(XmlId::ActionPartPath);
        // Parts without a file are passed over. A file used by several parts is appended once for
        // each of them.
        if (!path.empty())
            files.emplace_back(wxFileName(path).GetFullPath());
    }
}

// A copy of the stored item list; false when the character has none.
bool ReadItems(const TZorObjRef& character, TLinkList& items)
{
    // The cast relies on the type tag passed in the same call: the value is asked for as
    // eValueLinkList, whose list type is TLinkList.
    const auto* stored = static_cast<const TLinkList*>(character.GetValuePtr(XmlId::CharacterItems, eValueLinkList));
    if (!stored)
        return false;
    items = *stored;
    return true;
}

// Compares by row id alone, in a linear search. The add methods use it to keep an item from being
// listed twice.
bool HoldsItem(const TLinkList& items, const TObjId& item)
{
    for (const TLink& link : items)
        if (link.GetId() == item)
            return true;
    return false;
}

void StoreItems(const TZorObjRef& character, const TLinkList& items)
{
    character.SetListValue(XmlId::CharacterItems, &items, eValueLinkList, 1);
}

// Scrolls the first interface with item slots until the last of itemCount items shows.
void BringLastItemIntoView(const TZorObjRef& character, size_t itemCount)
{
    TZorObjList interfaces;
    character.GetLinks(XmlId::CharacterInterfaces, 0, interfaces);
    for (TGloamcrestObject* interfaceRow : interfaces) {
        TZorObjList buttons;
        interfaceRow->GetLinks(XmlId::InterfaceButtons, 0, buttons);
        // Counted in 64 bits, as are step and position below, so that sums and the negated step
        // cannot overflow with extreme stored values.
        int64_t slots = 0;
        for (const TGloamcrestObject* button : buttons)
            if (button->GetInt(XmlId::ButtonType) == kButtonTypePlaceholder)
                ++slots;
        // An interface without placeholder buttons shows no items, so the search goes on to the
        // next one.
        if (slots == 0)
            continue;
        const int64_t storedStep = interfaceRow->GetInt(XmlId::InterfaceScrollStepSize);
        // A negative step size counts by its magnitude.
        const int64_t step = storedStep < 0 ? -storedStep : storedStep;
        int64_t position = interfaceRow->GetInt(XmlId::InterfaceItemsScrollPosition);
        const int64_t count = static_cast<int64_t>(itemCount);
        // A step of 0 would divide by zero below. When the last item already shows, the position
        // is left alone, so this never scrolls back.
        if (step > 0 && slots + position < count) {
            // The fewest whole steps that show the last item, counted at once: a game file may
            // hold a position far below 0 and a step of 1.
            const int64_t steps = (count - slots - position + step - 1) / step;
            // Rounds up to whole steps. With 6 slots, position 0, step 3 and 10 items: (10 - 6 - 0
            // + 3 - 1) / 3 = 2 steps, so the position becomes 6 and the slots reach up to item 12.
            position += steps * step;
            const int64_t stored = std::min<int64_t>(position, std::numeric_limits<int>::max());
            interfaceRow->SetInt(XmlId::InterfaceItemsScrollPosition, static_cast<int>(stored), 1);
        }
        // Ends after the first interface that has slots, whether or not it had to scroll.
        return;
    }
}

bool IsUsableCommand(TGloamcrestObject* button)
{
    const TSButton wrapper{TZorObjRef(button)};
    // The type is tested first, so conditions are evaluated for command buttons only.
    return wrapper.IsCommand() && wrapper.IsConditionMet();
}

// The extension after the last "." of a file name; empty without one.
wxString ExtensionOf(const wxString& fileName)
{
    // Just the last dot counts: "a.b.json" gives "json", and a name ending in a dot gives an empty
    // extension.
    const size_t dot = fileName.rfind(u'.');
    return dot == wxString::npos ? wxString() : fileName.substr(dot + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// TSAction

int TSAction::GetExecutionType() const
{
    return GetInt(XmlId::ActionExecutionType);
}

TZorObjRef TSAction::GetFixture() const
{
    return GetLink(XmlId::ActionFixture);
}

TZorObjRef TSAction::GetCommand() const
{
    return GetLink(XmlId::ActionCommand);
}

// Rewrites the names of the action's parts in sorted order, with a running number if wanted and
// two blanks per nesting level. An if, a command, an else, a command and an end-if get the levels
// 0, 1, 0, 1, 1: the else steps out for its own line only, and the end-if lowers the level after
// its line is written.
void TSAction::NumberActionParts(bool withNumbers) const
{
    TZorObjList parts;
    GetLinksSorted(XmlId::ActionActionParts, parts);
    int counter = 1;
    int level = 0;
    for (TGloamcrestObject* part : parts) {
        // At least two characters wide, so numbers up to 99 line up. Without numbers, the old ones
        // are still stripped below, which makes this the way to remove them.
        wxString name = withNumbers ? wxString::Format(u"%2d ", counter) : wxString();
        const int command = part->GetInt(XmlId::ActionPartCommand);
        const int indent = command == kCommandElse ? level - 1 : level;
        // An else or end-if without its if can make the count negative; the loop then adds
        // nothing.
        for (int i = 0; i < indent; ++i)
            name += u"  ";
        // Removes the number and indentation of an earlier call, so that repeated calls do not
        // pile them up.
        name += WithoutLeadingNumber(part->GetName().ToString());
        part->SetName(TUTF8String(name));
        if (IsIfCommand(command))
            ++level;
        else if (command == kCommandEndIf)
            --level;
        ++counter;
    }
}

// ---------------------------------------------------------------------------
// TTScene

wxString TTScene::GetNameText() const
{
    return IsEmpty() ? wxString() : LinkedText(*this, XmlId::SceneName);
}

void TTScene::GetFirstPointPositions(int& x1, int& y1, int& x2, int& y2) const
{
    // A pair stays at -1, -1 when its point does not exist, so a scene with a single point sets
    // just x1 and y1.
    x1 = y1 = x2 = y2 = -1;
    if (IsEmpty())
        return;
    // Scenes of the current data version keep their points in way systems; the list is read
    // only where the layout still has it.
    const TTypeGroup* group = GetPtr()->GetTypeGroup();
    if (!group || !group->FindType(XmlId::ScenePoints))
        return;
    TZorObjList points;
    GetLinksSorted(XmlId::ScenePoints, points);
    if (points.size() > 0) {
        const wxPoint& first = points[0]->GetPoint(XmlId::PointPosition);
        x1 = first.x;
        y1 = first.y;
    }
    if (points.size() > 1) {
        const wxPoint& second = points[1]->GetPoint(XmlId::PointPosition);
        x2 = second.x;
        y2 = second.y;
    }
}

void TTScene::CollectSoundFiles(std::vector<TUTF8String>& files) const
{
    // Replaces the caller's list rather than adding to it. The order is scene actions, object
    // actions, then background music, and repeated files are kept.
    files.clear();
    if (IsEmpty())
        return;
    TZorObjList actions;
    GetLinks(XmlId::SceneActions, 0, actions);
    for (const TGloamcrestObject* action : actions)
        CollectActionSoundFiles(action, files);
    TZorObjList objects;
    GetLinks(XmlId::SceneObjects, 0, objects);
    for (const TGloamcrestObject* object : objects) {
        TZorObjList objectActions;
        object->GetLinks(XmlId::ObjectActions, 0, objectActions);
        for (const TGloamcrestObject* action : objectActions)
            CollectActionSoundFiles(action, files);
    }
    const wxString music = GetPath(XmlId::SceneBackgroundMusic);
    if (!music.empty())
        files.emplace_back(wxFileName(music).GetFullPath());
}

// ---------------------------------------------------------------------------
// TSCharacter

bool TSCharacter::AddItem(const TZorObjRef& item, bool bringIntoView) const
{
    TLinkList items;
    // The order matters: ReadItems fills the list that HoldsItem searches. On any of the three
    // failures nothing is stored.
    if (item.IsEmpty() || !ReadItems(*this, items) || HoldsItem(items, item.GetId()))
        return false;
    items.emplace_back(item.GetId(), XmlId::CharacterItems, false);
    StoreItems(*this, items);
    if (bringIntoView)
        BringLastItemIntoView(*this, items.size());
    return true;
}

void TSCharacter::AddItems(const TZorObjList& newItems) const
{
    // Reads and stores the list once for the whole batch, and unlike AddItem does not scroll an
    // interface.
    TLinkList items;
    if (!ReadItems(*this, items))
        return;
    for (const TGloamcrestObject* item : newItems)
        if (item && !item->GetId().IsEmpty() && !HoldsItem(items, item->GetId()))
            items.emplace_back(item->GetId(), XmlId::CharacterItems, false);
    StoreItems(*this, items);
}

bool TSCharacter::RemoveItem(const TZorObjRef& item) const
{
    TLinkList items;
    if (item.IsEmpty() || !ReadItems(*this, items))
        return false;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->GetId() == item.GetId()) {
            // Erasing invalidates the iterator, so the loop must be left at once; just the first
            // match is removed.
            items.erase(it);
            StoreItems(*this, items);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// TSValue

void TSValue::SetRandom(int min, int max) const
{
    // Both ends are included: 3 to 7 gives a range of 5. The 64-bit difference holds even the full
    // int range. If max is below min, the range is 0 or less and min is used, which also avoids a
    // modulo by zero.
    const int64_t range = static_cast<int64_t>(max) - min + 1;
    // The sum stays within [min, max], so it fits an int.
    const int value = range <= 0 ? min : static_cast<int>(min + GameRand() % range);
    SetInt(XmlId::ValueInt, value, 1);
}

// ---------------------------------------------------------------------------
// TSInterface

void TSInterface::SelectNextCommand() const
{
    const TZorObjRef active = GetLink(XmlId::InterfaceActiveCommand);
    if (active.IsEmpty())
        return;
    TZorObjList buttons;
    GetLinksSorted(XmlId::InterfaceButtons, buttons);
    // The list size stands for "not found". If the active command is not among the buttons, the
    // selection is left as it is.
    size_t current = buttons.size();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (active == buttons[i]) {
            current = i;
            break;
        }
    }
    if (current == buttons.size())
        return;
    // Searches behind the current button first, then from the start up to it. With 5 buttons and
    // index 3 active, the order is 4, 0, 1, 2. The current button is not tried again, so without
    // another usable command the selection stays.
    TGloamcrestObject* found = nullptr;
    for (size_t i = current + 1; i < buttons.size() && !found; ++i)
        if (IsUsableCommand(buttons[i]))
            found = buttons[i];
    for (size_t i = 0; i < current && !found; ++i)
        if (IsUsableCommand(buttons[i]))
            found = buttons[i];
    if (found)
        AddLink(XmlId::InterfaceActiveCommand, TZorObjRef(found), true);
}

// ---------------------------------------------------------------------------
// TSAnimation and TSAnimationRef

bool TSAnimation::IsModelAnimation(const TZorObjRef& animation)
{
    // The answer comes from the row that owns the animation, not from the animation itself; owners
    // other than outfits and objects give false.
    const TZorObjRef parent = animation.GetParent();
    if (parent.IsEmpty())
        return false;
    switch (parent.GetId().GetTable()) {
    case eOutfits: {
        const std::vector<TUTF8String>* files = nullptr;
        // Just the returned count matters; the list pointer is needed for the call alone.
        return parent.GetPathList(XmlId::OutfitModelFiles, files) > 0;
    }
    case eObjects: {
        const wxString fileName = wxFileName(parent.GetPath(XmlId::ObjectModel)).GetFullName();
        // The comparison is exact, so the extension has to be in lower case.
        return !fileName.empty() && ExtensionOf(fileName) == u"json";
    }
    default:
        return false;
    }
}

// Tests the single OutfitModel path, whereas IsModelAnimation tests the OutfitModelFiles list. The
// file name part decides, so a path without one counts as no model.
bool TSAnimation::HasOutfitModel(const TZorObjRef& animation)
{
    const TZorObjRef parent = animation.GetParent();
    if (parent.IsEmpty() || parent.GetId().GetTable() != eOutfits)
        return false;
    return !wxFileName(parent.GetPath(XmlId::OutfitModel)).GetFullName().empty();
}

void TSAnimationRef::SetMirrored(bool mirrored) const
{
    std::vector<TSprite> sprites;
    GetSprites(XmlId::AnimationSprites, sprites);
    // Iterates by reference, since the changes must reach the vector that is stored afterwards.
    for (TSprite& sprite : sprites)
        sprite.SetMirrored(mirrored);
    SetSprites(XmlId::AnimationSprites, sprites, 1);
}

// ---------------------------------------------------------------------------
// TSSprite

void TSSprite::SetPosition(const wxPoint& position) const
{
    TSprite sprite = GetSprite(XmlId::SpriteSprite);
    // The sprite's own scale is passed back in, so that just the position changes.
    sprite.SetPosition(position, sprite.GetScale());
    SetSprite(XmlId::SpriteSprite, sprite, 1);
}

// ---------------------------------------------------------------------------
// TSButton and TSObject

wxString TSButton::GetNameText() const
{
    return IsEmpty() ? wxString() : LinkedText(*this, XmlId::ButtonName);
}

wxString TSButton::GetConjunctionText() const
{
    return IsEmpty() ? wxString() : LinkedText(*this, XmlId::ButtonConjunction);
}

bool TSButton::IsConditionMet() const
{
    const bool value = TSCondition(GetLink(XmlId::ButtonCondition)).Evaluate();
    // The negate flag inverts the result: the condition is met when flag and value differ, so a
    // true value with the flag set gives false.
    return GetBool(XmlId::ButtonConditionNegate) != value;
}

bool TSButton::IsCommand() const
{
    const int type = GetInt(XmlId::ButtonType);
    return type == kButtonTypeCommand || type == kButtonTypeCommandInGroup;
}

bool TSButton::IsStandardCommand() const
{
    if (IsEmpty())
        return false;
    const TZorObjRef standard = GetParent().GetLink(XmlId::InterfaceStandardCommand);
    // An interface without a standard command has an empty link, which must not match any button.
    return !standard.IsEmpty() && standard == *this;
}

wxString TSObject::GetDisplayText() const
{
    if (IsEmpty())
        return {};
    const wxString text = LinkedText(*this, XmlId::ObjectName);
    // Falls back to the row's own name both when no text is linked and when the linked text is
    // empty in the current language.
    return text.empty() ? GetName().ToString() : text;
}
