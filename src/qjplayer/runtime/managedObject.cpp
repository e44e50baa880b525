#include "qjplayer/runtime/managedObject.h"

#include <algorithm>

#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{
wxString& ObjectRenderHookName()
{
    static wxString name;
    return name;
}
} // namespace

void SetObjectRenderHook(const wxString& name)
{
    ObjectRenderHookName() = name;
}

wxString GetObjectRenderHook()
{
    return ObjectRenderHookName();
}

TManagedObject::TManagedObject(const TZorObjRef& data) : TZorObjRef(data)
{
    m_fadeWatch.Start();
}

TManagedObject::~TManagedObject()
{
    HideCurrentAnimation();
    if (TGameControl* control = GetGameControl())
        control->GetActionText().ObjectDeleted(*this);
    std::vector<TGAnimation*> attached;
    attached.swap(m_attached);
    for (TGAnimation* animation : attached)
        animation->RemoveOwner(this);
    if (m_pText) {
        TGText* text = m_pText;
        m_pText = nullptr;
        text->SetStopListener(nullptr);
    }
}

TGAnimation* TManagedObject::RemoveAnimation(TGAnimation* animation)
{
    if (animation == m_pAnimation)
        m_pAnimation = nullptr;
    m_attached.erase(std::remove(m_attached.begin(), m_attached.end(), animation), m_attached.end());
    return animation;
}

wxString TManagedObject::GetName() const
{
    return TZorObjRef::GetName().ToString();
}

TObjId TManagedObject::GetObjectId() const
{
    return GetId();
}

bool TManagedObject::HandleInterfaceEvent(const TObjectEvent& event)
{
    (void)event;
    return false;
}

bool TManagedObject::HitTest(wxPoint p, const THitFilter& filter)
{
    (void)filter;
    return ContainsPoint(p);
}

bool TManagedObject::ContainsPoint(wxPoint p)
{
    // The rectangle rejects cheaply before the even-odd test.
    return m_bActive && m_rect.Contains(p) && IsPointInPolygons(p, m_polygons);
}

bool TManagedObject::IsCharacterAtObject(const TZorObjRef& character)
{
    return character.GetPoint(XmlId::CharacterPosition) == GetPosition();
}

void TManagedObject::SendCharacterHere(TManagedObject* character, int kind)
{
    if (!character)
        return;
    const TZorObjRef& row = *character;
    row.ClearLink(XmlId::CharacterDestinationObject, false);
    row.AddLink(XmlId::CharacterDestinationObject, *this, true);
    if (TGameControl* control = GetGameControl())
        control->GetActionText().RecordDestinationInteraction(kind);
}

void TManagedObject::SetActive(bool on)
{
    if (m_bActive && !on)
        HideCurrentAnimation();
    m_bActive = on;
}

void TManagedObject::HideCurrentAnimation()
{
    TGAnimation* current = m_pAnimation;
    m_pAnimation = nullptr;
    if (current)
        HideForThisOwner(current);
}

void TManagedObject::HideForThisOwner(TGAnimation* animation)
{
    // An animation running for this object's row is attached as well as shown (a scene entered
    // again attaches every such animation).
    m_attached.erase(std::remove(m_attached.begin(), m_attached.end(), animation), m_attached.end());
    HideAnimationForOwner(animation, this);
}

void TManagedObject::ShowOwnAnimation(const TZorObjRef& animation)
{
    const std::weak_ptr<const void> life = WatchLife();
    TGAnimation* shown = ShowAnimation(animation, this, false, 100.0f);
    if (life.expired() || !shown)
        return;
    if (m_bActive && !m_pAnimation)
        m_pAnimation = shown;
    else if (shown != m_pAnimation)
        HideForThisOwner(shown); // switched off meanwhile: it runs for its other owners only
}

bool TManagedObject::IsDrawable(const TGAnimation* animation)
{
    return animation && (animation->IsFrameIndexValid() || animation->HasModelAnimation() ||
                         animation->HasSpineAnimation());
}

void TManagedObject::LoadPictures()
{
    if (m_bActive) {
        if (IsDrawable(m_pAnimation)) {
            if (!m_pAnimation->HasSpineAnimation())
                m_pAnimation->LoadCurrentFrame();
        } else if (m_pPicture) {
            m_pPicture->WaitForPreload(false);
        }
    }
    for (TGAnimation* animation : m_attached)
        if (animation->IsFrameIndexValid())
            animation->LoadCurrentFrame();
}

void TManagedObject::StepVisibility()
{
    if (m_fadeTarget == m_visibility)
        return;
    const int elapsed = m_fadeWatch.Time();
    if (elapsed >= m_fadeDuration)
        m_visibility = m_fadeTarget;
    else
        m_visibility = m_fadeStart + static_cast<float>(elapsed) / static_cast<float>(m_fadeDuration) *
                                         (m_fadeTarget - m_fadeStart);
    SaveVisibility();
}

void TManagedObject::Render()
{
    const uint32_t colour = static_cast<uint32_t>(m_tint);
    if (m_bActive) {
        if (LuaHookAnswersTrue(ObjectRenderHookName(), "ObjectRenderHook", *this))
            return;
        StepVisibility();
        if (IsDrawable(m_pAnimation)) {
            // A skeleton takes the attached animations as further tracks; the other animations
            // draw their current frame.
            if (m_pAnimation->HasSpineAnimation())
                m_pAnimation->DrawSpine(m_visibility, m_tint, m_attached);
            else
                m_pAnimation->Draw(m_visibility, m_tint, GetDirection());
        } else if (m_pPicture) {
            m_pPicture->Draw(m_visibility, colour);
        }
        if (m_pText) {
            // The text hook of its next part may replace the game, which stops every text: this
            // one lives on until its step is over.
            const TTextStepScope scope;
            m_pText->Update();
            if (m_pText)
                m_pText->Render(m_visibility);
        }
    }
    // By index, re-reading the size: the shader callback that runs while an animation draws may
    // hide attached animations, which leave this list (and go once that draw is over).
    for (size_t i = 0; i < m_attached.size(); ++i) {
        TGAnimation* animation = m_attached[i];
        if (animation->IsFrameIndexValid())
            animation->Draw(1.0f, m_tint, -1);
    }
}

void TManagedObject::ReleasePictures()
{
    if (m_pPicture)
        m_pPicture->ReleaseTexture();
    if (m_pAnimation)
        m_pAnimation->ReleaseAllTextures();
}

void TManagedObject::AttachAnimation(TGAnimation* animation)
{
    if (!animation)
        return;
    // Only scene-object rows have an own animation; asking other rows for it is a fault.
    if (GetId().GetTable() == eObjects && animation->GetDataObject() == GetLink(XmlId::ObjectAnimation)) {
        if (m_pAnimation != animation)
            HideCurrentAnimation();
        m_pAnimation = animation;
        return;
    }
    if (std::find(m_attached.begin(), m_attached.end(), animation) == m_attached.end())
        m_attached.push_back(animation);
}

TGText* TManagedObject::TextRemoved(TGText* text)
{
    if (text == m_pText)
        m_pText = nullptr;
    else
        Assert(false, "false", __FILE__, __LINE__);
    return text;
}

void TManagedObject::SetVisibility(int percent, int durationMs)
{
    m_fadeTarget = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    m_fadeStart = m_visibility;
    m_fadeDuration = durationMs;
    if (durationMs == 0 && m_fadeTarget != m_visibility) {
        m_visibility = m_fadeTarget;
        SaveVisibility();
    }
    m_fadeWatch.Start();
}

void TManagedObject::SetPolygon(const std::vector<wxPoint>& points)
{
    TPolygonList polygons;
    const bool valid = SplitPolygons(points, polygons);
    m_polygons.swap(polygons);
    if (!valid)
        LogAt(eLogWarning, u"Illegal polygon border for object '%s' (id: %d)", GetNamePath(3),
              GetId().GetNumber());
    m_rect = GetPolygonsBoundingRect(m_polygons);
}

void TManagedObject::SetText(TGText* text)
{
    QJ_ASSERT(text != nullptr);
    // A replaced text must not tell this object later, when it may be gone.
    if (m_pText && m_pText != text)
        m_pText->SetStopListener(nullptr);
    // A text shows at one object: another object of its row (the scene shown again keeps the
    // objects of its previous showing until it is entered anew) lets it go, or it would keep the
    // text after it stopped.
    if (text && text->GetStopListener() && text->GetStopListener() != this)
        text->GetStopListener()->TextRemoved(text);
    m_pText = text;
    if (text)
        text->SetStopListener(this);
}

void TManagedObject::HideAnimations()
{
    HideCurrentAnimation();
    std::vector<TGAnimation*> attached;
    attached.swap(m_attached);
    // Hidden for this owner: an animation must not keep an owner that forgot it.
    for (TGAnimation* animation : attached)
        HideAnimationForOwner(animation, this);
}

void TManagedObject::ClearAnimations()
{
    HideCurrentAnimation();
    m_attached.clear();
}

bool TManagedObject::HasMovingAnimation() const
{
    return m_pAnimation && m_pAnimation->GetDataObject().GetBool(XmlId::AnimationMove);
}
