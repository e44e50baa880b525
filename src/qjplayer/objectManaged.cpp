/*
 * Drives a scene object's picture, animation and visibility from its data row. The constructor
 * loads the sprite and hands the row's fade target to SetVisibility but leaves the object
 * inactive; SetActive then switches the animation, and SaveVisibility stores the level reached.
 */
#include "qjplayer/objectManaged.h"

#include <algorithm>

#include "baselib/log.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

TMObject::TMObject(const TZorObjRef& data, bool showObjectAnimation) : TManagedObject(data)
{
    const TZorObjRef sprite = GetLink(XmlId::ObjectSprite);
    m_picture.Assign(sprite.GetSprite(XmlId::SpriteSprite));
    m_spritePosition = m_picture.GetPosition();
    m_pPicture = &m_picture;
    m_bActive = false;
    m_bShowObjectAnimation = showObjectAnimation || sprite.IsEmpty();
    // The clamp keeps the factor within 0.0 to 1.0: a stored 150 gives 1.0.
    m_visibility = static_cast<float>(std::clamp(GetInt(XmlId::ObjectVisibility), 0, 100)) / 100.0f;
    m_fadeTarget = m_visibility;
    SetVisibility(GetInt(XmlId::ObjectDestVisibility), GetInt(XmlId::ObjectTimeToDestVisibility));
}

TMObject::~TMObject()
{
    // The base hides the animation; the picture goes with this object.
    HideCurrentAnimation();
    // m_picture is destroyed before the base destructor runs, so the base must not be left
    // pointing at it.
    m_pPicture = nullptr;
}

void TMObject::SetActive(bool on)
{
    // Repeating the current state must not restart a running animation.
    if (on == m_bActive)
        return;
    if (on) {
        QJ_ASSERT(m_pAnimation == nullptr);
        HideCurrentAnimation();
        const TZorObjRef animation = GetLink(XmlId::ObjectAnimation);
        if (m_bShowObjectAnimation && !animation.IsEmpty() && HasLinkTo(XmlId::ObjectAnimations, animation))
            m_pAnimation = ShowAnimation(animation, this, false, 100.0f);
        m_bActive = true;
    } else {
        HideCurrentAnimation();
        m_picture.ReleaseTexture();
        m_bActive = false;
    }
}

wxString TMObject::GetDisplayName() const
{
    const TZorObjRef name = GetLink(XmlId::ObjectName);
    return name.IsEmpty() ? wxString() : TSTextRef(name).GetText();
}

void TMObject::SaveVisibility()
{
    // The cast drops the fraction: 0.555 is stored as 55.
    SetInt(XmlId::ObjectVisibility, static_cast<int>(m_visibility * 100.0f), 2);
}

void TMObject::GetActions(TZorObjList& out) const
{
    GetLinksSorted(XmlId::ObjectActions, out);
}
