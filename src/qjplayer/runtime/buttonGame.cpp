/*
 * Draws interface buttons, keeps them active while their condition holds and turns input into
 * writes on interface rows. The base constructor reads polygon, pictures and transformation and
 * switches the button on if its condition is met. THButton then listens to its own row and to the
 * variable conditions below its condition, so that a changed value makes the owning interface
 * update its buttons. Scroll and command buttons write to the parent interface row with
 * notification, then hand the event to the common handling in TManagedObject.
 */
#include "qjplayer/runtime/buttonGame.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "baselib/format.h"
#include "baselib/log.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/condition.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/xmlNames.h"

namespace
{

/// ButtonConditionNegate XOR the value of ButtonCondition (true when none).
bool IsButtonConditionMet(const TZorObjRef& button)
{
    return button.GetBool(XmlId::ButtonConditionNegate) !=
           TSCondition(button.GetLink(XmlId::ButtonCondition)).Evaluate();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMButton

TMButton::TMButton(const TZorObjRef& data) : TManagedObject(data)
{
    std::vector<wxPoint> border;
    GetPoints(XmlId::ButtonPolygon, border);
    SetPolygon(border);
    m_bNoWalk = true;
    m_bSkipFinish = true;
    m_bTryItem = false;
    m_highlighted.Assign(GetLink(XmlId::ButtonActiveSprite).GetSprite(XmlId::SpriteSprite));
    m_normal.Assign(GetLink(XmlId::ButtonInactiveSprite).GetSprite(XmlId::SpriteSprite));
    ApplyTransformation();
    m_pPicture = &m_normal;
    m_bActive = false;
    // m_bActive was set to false just before, so this call does its work only when the condition
    // holds. The qualified name spells out what a virtual call in a constructor does anyway: no
    // override of a derived class runs.
    TMButton::SetActive(IsButtonConditionMet(*this));
}

TMButton::~TMButton()
{
    m_pPicture = nullptr;
}

void TMButton::ApplyTransformation()
{
    // Both pictures take the same values, so that a change of highlight swaps the image without
    // changing its rotation, scale or shader set.
    for (TPictureIO* picture : {&m_highlighted, &m_normal}) {
        picture->m_fRotation = GetFloat(XmlId::ButtonRotation);
        picture->m_rotationCentre = GetPoint(XmlId::ButtonRotationCenter);
        picture->m_fScaleX = GetFloat(XmlId::ButtonScaleX);
        picture->m_fScaleY = GetFloat(XmlId::ButtonScaleY);
        picture->m_nShader = GetInt(XmlId::ButtonShaderSet);
    }
}

void TMButton::SetActive(bool on)
{
    if (on == m_bActive)
        return;
    // Stored before the animation is hidden or shown: its stopped or started handler may switch
    // the button again, which must find the state this switch makes rather than be lost to it.
    m_bActive = on;
    // Hiding may run handlers that destroy this button or switch it again. The weak pointer is
    // asked first, because m_bActive may not be read once the object is gone.
    const std::weak_ptr<const void> life = WatchLife();
    HideCurrentAnimation();
    if (life.expired() || m_bActive != on)
        return;
    if (on) {
        const TZorObjRef animation = GetLink(XmlId::ButtonAnimation);
        if (!animation.IsEmpty())
            ShowOwnAnimation(animation);
    } else {
        m_highlighted.ReleaseTexture();
        m_normal.ReleaseTexture();
    }
}

void TMButton::SetHighlighted(bool on)
{
    m_pPicture = on ? &m_highlighted : &m_normal;
}

void TMButton::ReleasePictures()
{
    m_highlighted.ReleaseTexture();
    m_normal.ReleaseTexture();
    HideCurrentAnimation();
}

void TMButton::AttachAnimation(TGAnimation* animation)
{
    if (animation && animation->GetDataObject() == GetLink(XmlId::ButtonAnimation)) {
        // Attaching the animation that is already current must not hide it, so only a different
        // one is taken down first.
        if (m_pAnimation != animation)
            HideCurrentAnimation();
        m_pAnimation = animation;
        return;
    }
    // Any other animation is attached once, as on every object.
    TManagedObject::AttachAnimation(animation);
}

void TMButton::GetActions(TZorObjList& out) const
{
    GetLinksSorted(XmlId::ButtonActions, out);
}

void TMButton::RefreshAnimation()
{
    // SetActive returns at once when the state does not change, so the animation can only be shown
    // anew by going off and on again.
    if (m_bActive && !GetLink(XmlId::ButtonAnimation).IsEmpty() && !m_pAnimation) {
        SetActive(false);
        SetActive(true);
    }
}

// ---------------------------------------------------------------------------------------------
// THButton

THButton::THButton(const TZorObjRef& data, TGInterface* owner) : TMButton(data), m_pInterface(owner)
{
    // An empty row gets no handler, and the destructor makes the same test, which keeps adding and
    // removing the handler paired.
    if (IsEmpty())
        return;
    AddEventHandler(this, 1);
    ListenToButtonCondition();
}

void THButton::ListenToButtonCondition()
{
    const TZorObjRef condition = GetLink(XmlId::ButtonCondition);
    if (!condition.IsEmpty()) {
        TZorObjList path;
        ListenToCondition(condition, path);
    }
}

THButton::~THButton()
{
    if (!IsEmpty())
        RemoveEventHandler(this);
    StopListeningToConditions();
}

void THButton::ListenToCondition(const TZorObjRef& condition, TZorObjList& path)
{
    // The conditions are appended to the list. Only entries from the old size on get the handler:
    // with 3 listened conditions and 2 new ones, indexes 3 and 4.
    const size_t before = m_conditions.size();
    TSCondition(condition).CollectVariables(path, m_conditions);
    for (size_t i = before; i < m_conditions.size(); ++i)
        TZorObjRef(m_conditions[i]).AddEventHandler(this, 1);
}

void THButton::StopListeningToConditions()
{
    for (TGloamcrestObject* condition : m_conditions)
        TZorObjRef(condition).RemoveEventHandler(this);
    m_conditions.Clear();
}

void THButton::HandleEvent(int, int fieldId, TGloamcrestObject*)
{
    switch (fieldId) {
    // The button does not switch itself when a variable changes; it leaves that to the interface.
    // Without an owner nothing happens.
    case XmlId::ConditionValue:
        if (m_pInterface)
            m_pInterface->UpdateButtons(true);
        break;
    case XmlId::ButtonCondition:
        // The handlers on the old tree must go first, since the list that names them is emptied
        // and filled again from the new tree.
        StopListeningToConditions();
        ListenToButtonCondition();
        break;
    // One value for both axes. The two writes notify, so the ButtonScaleX and ButtonScaleY cases
    // below bring the scale into the pictures.
    case XmlId::ButtonScale: {
        const float scale = GetFloat(XmlId::ButtonScale);
        SetFloat(XmlId::ButtonScaleX, scale, 1);
        SetFloat(XmlId::ButtonScaleY, scale, 1);
        break;
    }
    case XmlId::ButtonRotation:
    case XmlId::ButtonRotationCenter:
    case XmlId::ButtonShaderSet:
    case XmlId::ButtonMatrixId:
    case XmlId::ButtonScaleX:
    case XmlId::ButtonScaleY:
        ApplyTransformation();
        break;
    default:
        break;
    }
}

TGActionArea::~TGActionArea() = default;
TGPlaceHolder::~TGPlaceHolder() = default;

// ---------------------------------------------------------------------------------------------
// TGScrollButton

TGScrollButton::TGScrollButton(const TZorObjRef& data, TGInterface* owner)
    : THButton(data, owner), m_bScrollUp(data.GetInt(XmlId::ButtonType) == 1)
{
}

TGScrollButton::~TGScrollButton() = default;

void TGScrollButton::HandleEvent(const TObjectEvent& event)
{
    if (event.kind == 1 || event.kind == 3 || event.kind == 4) {
        const TZorObjRef interfaceRow = GetParent();
        // In 64 bits: the step is an author's number; a position beyond the int range stops at
        // its end, and the interface's field handler brings it back to its items.
        const int64_t step = interfaceRow.GetInt(XmlId::InterfaceScrollStepSize);
        const int64_t position = interfaceRow.GetInt(XmlId::InterfaceItemsScrollPosition);
        // Up lowers the position and down raises it: from 5 with a step of 2, up gives 3 and down
        // gives 7.
        const int64_t moved = m_bScrollUp ? position - step : position + step;
        interfaceRow.SetInt(XmlId::InterfaceItemsScrollPosition,
                            static_cast<int>(std::clamp<int64_t>(moved, INT_MIN, INT_MAX)), 1);
    }
    TManagedObject::HandleEvent(event);
}

void TGScrollButton::FinishEvent(const TObjectEvent&, TObjectEventResult&) {}

// ---------------------------------------------------------------------------------------------
// TGCommand

TGCommand::TGCommand(const TZorObjRef& row, TGInterface* owner) : THButton(row, owner) {}

TGCommand::~TGCommand() = default;

void TGCommand::HandleEvent(const TObjectEvent& event)
{
    // The notified link write below runs handlers before the event is passed on. The copy keeps
    // the event as it arrived, whatever they do to the caller's one.
    const TObjectEvent copy = event;
    if (event.kind == 1 || event.kind == 3 || event.kind == 4) {
        const TZorObjRef interfaceRow = GetParent();
        // Cleared without notification, so that listeners hear of one change to the new command
        // and not of a moment without any.
        interfaceRow.ClearLink(XmlId::InterfaceActiveCommand, false);
        interfaceRow.AddLink(XmlId::InterfaceActiveCommand, *this, true);
    }
    TManagedObject::HandleEvent(copy);
}

bool TGCommand::IsStandardCommand() const
{
    return TSButton(*this).IsStandardCommand();
}
