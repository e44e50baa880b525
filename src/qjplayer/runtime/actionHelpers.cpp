// What the action module offers the action parts, the scripts, the console and the game
// control: animations started, hidden and tested at their owners, object tweens and the event
// kinds of mouse codes.

#include "datastruct/type.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The run-time character wearing the outfit that owns the definition; null when the
/// definition is no outfit's or the character has no run-time object.
TGCharacter* OutfitCharacter(const TZorObjRef& outfit)
{
    const TZorObjRef character = outfit.GetParent();
    TGameControl* control = GetGameControl();
    return character.IsEmpty() || !control ? nullptr : control->FindCharacter(character);
}

bool IsOutfit(const TZorObjRef& row)
{
    return !row.IsEmpty() && row.GetId().GetTable() == eOutfits;
}

} // namespace

TGAnimation* StartAnimation(const TZorObjRef& definition, bool reverse)
{
    if (definition.IsEmpty())
        return nullptr;
    const TZorObjRef parent = definition.GetParent();
    TGAnimation* started = nullptr;
    if (IsOutfit(parent)) {
        TGCharacter* character = OutfitCharacter(parent);
        if (!character || character->IsPlayingCharacterAnimation())
            return nullptr;
        started = character->ShowCharacterAnimation(definition, eCharacterAnim, reverse);
    } else {
        if (IsAnimationActive(definition))
            return nullptr;
        TGameControl* control = GetGameControl();
        TManagedObject* owner = control && !parent.IsEmpty() ? control->FindManagedObject(parent) : nullptr;
        started = ShowAnimation(definition, owner, reverse, 100.0f);
        if (started && owner)
            owner->AttachAnimation(started);
    }
    if (started)
        started->SetStartedByUser(true);
    return started;
}

void HideActionAnimation(const TZorObjRef& definition)
{
    if (definition.IsEmpty())
        return;
    const TZorObjRef parent = definition.GetParent();
    if (!IsOutfit(parent)) {
        HideAnimation(definition);
        return;
    }
    TGCharacter* character = OutfitCharacter(parent);
    if (character && character->IsPlayingCharacterAnimation() &&
        character->GetCurrentAnimationDefinition() == definition)
        character->StopCharacterAnimation(0, true);
}

bool IsActionAnimationActive(const TZorObjRef& object)
{
    if (object.IsEmpty())
        return false;
    switch (object.GetId().GetTable()) {
    case eAnimations:
        return IsAnimationActive(object);
    case eCharacters: {
        TGameControl* control = GetGameControl();
        const TGCharacter* character = control ? control->FindCharacter(object) : nullptr;
        return character && character->IsPlayingCharacterAnimation();
    }
    default:
        return false;
    }
}

int EventKindFromMouseCode(int code)
{
    // Codes 1 to 13; move, left holding and right double click give no event.
    static constexpr int kKinds[14] = {0, 0, 3, 1, 1, 4, 0, 0, 2, 2, 7, 7, 8, 9};
    return code >= 1 && code <= 13 ? kKinds[code] : 0;
}

void WriteLink(const TZorObjRef& row, int field, const TZorObjRef& target, bool notify)
{
    if (target.IsEmpty())
        row.ClearLink(field, notify);
    else
        row.AddLink(field, target, notify);
}

ObjectTween::ObjectTween(const Tween& x, const TZorObjRef& target, int fieldId, const Tween& y)
    : m_x(x), m_y(y), m_target(target), m_iFieldId(fieldId)
{
}

bool ObjectTween::Update(double elapsedMs)
{
    m_x.Update(static_cast<float>(elapsedMs));
    m_y.Update(static_cast<float>(elapsedMs));
    // A script's numbers may lie outside the int range or be NaN: clamped (NaN gives 0), never
    // cast blindly.
    switch (m_target.GetFieldType(m_iFieldId)) {
    case eValueInt:
        m_target.SetInt(m_iFieldId, TruncateToInt(m_x.m_value), 0);
        break;
    case eValueFloat:
        m_target.SetFloat(m_iFieldId, static_cast<float>(m_x.m_value), 0);
        break;
    case eValuePoint:
        m_target.SetPoint(m_iFieldId, wxPoint(TruncateToInt(m_x.m_value), TruncateToInt(m_y.m_value)), 0);
        break;
    default:
        return false;
    }
    return !(m_x.IsFinished() && m_y.IsFinished());
}
