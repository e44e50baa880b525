/*
 * Carries a picture's description as a plain value that can be copied, reset, compared and printed
 * without loading pixels. Copy construction and assignment both end in CopyValue, which leaves
 * width and height alone. The mirror and alpha bits share m_uFlags and are switched through
 * SetFlag. operator== includes position, pause, mirroring and name, while IsOtherPicture looks
 * just at path and transparency.
 */
#include "baselib/sprite.h"

#include "baselib/log.h"
#include "baselib/wxfile.h"

TSprite::TSprite(const wxString& path) : m_path(path) {}

TSprite::TSprite(const TSprite& other)
{
    // Calls CopyValue directly, because the virtual Assign would not reach a derived override
    // during construction.
    CopyValue(other);
}

TSprite& TSprite::operator=(const TSprite& other)
{
    // Goes through the virtual Assign, so a derived override also runs when assigning through a
    // TSprite reference.
    if (this != &other)
        Assign(other);
    return *this;
}

void TSprite::Assign(const TSprite& other)
{
    if (this != &other)
        CopyValue(other);
}

void TSprite::CopyValue(const TSprite& other)
{
    m_position = other.m_position;
    m_fScale = other.m_fScale;
    m_path = other.m_path;
    m_iColorKey = other.m_iColorKey;
    m_iTransparency = other.m_iTransparency;
    m_uFlags = other.m_uFlags;
    m_nPause = other.m_nPause;
    m_name = other.m_name;
}

void TSprite::Reset()
{
    m_position = wxPoint(0, 0);
    m_fScale = 100.0f;
    m_path.Clear();
    m_iTransparency = eTransparencyAlpha;
    m_iColorKey = 0;
    m_uFlags = 0;
    m_nPause = -1;
    m_name.Clear();
}

bool TSprite::operator==(const TSprite& other) const
{
    // Scale, size and the alpha-channel bit take no part, so sprites that differ just in these
    // compare equal.
    if (m_iTransparency != other.m_iTransparency)
        return false;
    if (m_iTransparency == eTransparencyColorKey && m_iColorKey != other.m_iColorKey)
        return false;
    return m_nPause == other.m_nPause && m_path == other.m_path && m_position == other.m_position &&
           IsMirrored() == other.IsMirrored() && m_name == other.m_name;
}

bool TSprite::IsOtherPicture(const TSprite& other) const
{
    // Compares normalised paths, whereas operator== compares the stored text, so two spellings of
    // one path can be unequal there yet the same picture here.
    if (GetPath() != other.GetPath() || m_iTransparency != other.m_iTransparency)
        return true;
    return m_iTransparency == eTransparencyColorKey && m_iColorKey != other.m_iColorKey;
}

bool TSprite::TransparencyMatches(const TSprite& other) const
{
    // An undefined mode in other accepts anything, which makes the test one-sided: swapping the
    // two sprites can change the answer.
    if (other.m_iTransparency == eTransparencyUndefined)
        return true;
    if (other.m_iTransparency == eTransparencyColorKey)
        return m_iColorKey == other.m_iColorKey;
    return m_iTransparency == other.m_iTransparency;
}

wxString TSprite::GetPath() const
{
    wxString path = m_path.ToPath();
    NormalizePath(path);
    return path;
}

void TSprite::SetSize(int width, int height)
{
    m_iWidth = width;
    m_iHeight = height;
}

void TSprite::SetPosition(const wxPoint& position, float scale)
{
    m_position = position;
    if (scale > 0.0f)
        m_fScale = scale;
}

void TSprite::SetTransparency(int32_t mode, int32_t colorKey)
{
    m_iTransparency = mode;
    // Other modes leave the old key stored, which is why operator== ignores it outside colour-key
    // mode.
    if (mode == eTransparencyColorKey)
        m_iColorKey = colorKey;
}

void TSprite::SetColorKey(int32_t colorKey)
{
    m_iTransparency = eTransparencyColorKey;
    m_iColorKey = colorKey;
}

void TSprite::SetFlag(uint8_t flag, bool on)
{
    if (on)
        m_uFlags = static_cast<uint8_t>(m_uFlags | flag);
    else
        m_uFlags = static_cast<uint8_t>(m_uFlags & ~flag);
}

void TSprite::SetMirrored(bool mirrored)
{
    SetFlag(kFlagMirrored, mirrored);
}

void TSprite::SetAlphaChannel(bool alpha)
{
    SetFlag(kFlagAlphaChannel, alpha);
}

wxString TSprite::ToString() const
{
    // This word stays for the undefined mode and for values outside the enum.
    const char16_t* word = u"eTransparencyUndefined";
    switch (m_iTransparency) {
    case eTransparencyAlpha:
        word = u"eTransparencyAlpha";
        break;
    case eTransparencyNone:
        word = u"eTransparencyNone";
        break;
    case eTransparencyColorKey:
        word = u"eTransparencyColorKey";
        break;
    default:
        break;
    }
    // Name, scale and flags are not written, so the text does not describe the full value.
    return wxString::Format(u"{path='%s',position={x=%d,y=%d},transparency=%s,transpcolor=%d,pause=%d}",
                            m_path.ToWideString(1), m_position.x, m_position.y, word, m_iColorKey,
                            static_cast<int>(m_nPause));
}

bool TSprite::FromString(const wxString& text)
{
    LogAt(eLogWarning, u"TSprite::FromString is not available: %s", text);
    return false;
}
