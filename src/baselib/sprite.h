#pragma once
// The value that names a picture and says how to show it: file path, position,
// transparency mode and colour key, animation pause, scale and mirror flag. It
// is the value of sprite fields and the base of the loadable pictures, which add
// the pixels and fill in the size; the sprite itself never touches a file.

#include <cstdint>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"

enum eTransparency : int32_t {
    eTransparencyUndefined = -1,
    eTransparencyNone = 0,
    eTransparencyColorKey = 1,
    eTransparencyAlpha = 2,
};

class TSprite
{
  public:
    /// Flag bit of a picture whose pixels carry an alpha channel (set by the picture loaders).
    static constexpr uint8_t kFlagAlphaChannel = 1;
    /// Flag bit of a horizontally mirrored picture.
    static constexpr uint8_t kFlagMirrored = 2;

    TSprite() = default;
    /// The defaults with the UTF-8 form of path, unchanged.
    explicit TSprite(const wxString& path);
    /// A copy of the value; the picture size is not part of it and stays 0.
    TSprite(const TSprite& other);
    /// Assign: the target keeps its picture size.
    TSprite& operator=(const TSprite& other);
    virtual ~TSprite() = default;

    /// Copies the value (position, scale, path, colour key, mode, flags, pause, name); size stays.
    virtual void Assign(const TSprite& other);
    /// Back to the default value; size stays.
    void Reset();

    /// Equal modes, colour keys (colour-key mode only), pauses, paths, positions, mirror bits and names.
    bool operator==(const TSprite& other) const;
    /// Different full paths (case-sensitive), modes, or colour keys when both use colour key.
    bool IsOtherPicture(const TSprite& other) const;
    /// other is undefined, or colour key with equal keys, or has the same mode.
    bool TransparencyMatches(const TSprite& other) const;

    /// The path normalised for opening (backslashes).
    wxString GetPath() const;
    const TUTF8String& GetPathData() const { return m_path; }
    const TUTF8String& GetNameData() const { return m_name; }
    wxString GetName() const { return m_name.ToString(); }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    /// Width (height) times scale / 100.
    float GetScaledWidth() const { return static_cast<float>(m_iWidth) * m_fScale / 100.0f; }
    float GetScaledHeight() const { return static_cast<float>(m_iHeight) * m_fScale / 100.0f; }
    const wxPoint& GetPosition() const { return m_position; }
    /// Scale in percent.
    float GetScale() const { return m_fScale; }
    int16_t GetPause() const { return m_nPause; }
    /// One of eTransparency (other values are kept as given).
    int32_t GetTransparency() const { return m_iTransparency; }
    int32_t GetTranspColor() const { return m_iColorKey; }
    /// No path.
    bool IsEmpty() const { return !m_path.IsNotEmpty(); }
    bool IsMirrored() const { return (m_uFlags & kFlagMirrored) != 0; }
    bool HasAlphaChannel() const { return (m_uFlags & kFlagAlphaChannel) != 0; }
    uint8_t GetFlags() const { return m_uFlags; }

    void SetPath(const TUTF8String& path) { m_path = path; }
    void SetName(const TUTF8String& name) { m_name = name; }
    /// Picture size in pixels, set by the picture loader.
    void SetSize(int width, int height);
    /// Stores the position; the scale only when scale > 0.
    void SetPosition(const wxPoint& position, float scale);
    /// Stores the mode; the colour key only in colour-key mode.
    void SetTransparency(int32_t mode, int32_t colorKey);
    /// Colour-key mode with key.
    void SetColorKey(int32_t colorKey);
    void SetMirrored(bool mirrored);
    void SetAlphaChannel(bool alpha);
    void SetPause(int16_t pause) { m_nPause = pause; }

    /// The sprite as a Lua table constructor, paths with slashes.
    wxString ToString() const;
    /// Reading a sprite back from Lua text needs the script host, which does not offer it
    /// yet: logs and returns false, the sprite untouched.
    bool FromString(const wxString& text);

  private:
    void CopyValue(const TSprite& other);
    void SetFlag(uint8_t flag, bool on);

    TUTF8String m_name;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    wxPoint m_position{0, 0};
    int32_t m_iColorKey = 0;
    TUTF8String m_path;
    uint8_t m_uFlags = 0;
    int32_t m_iTransparency = eTransparencyAlpha;
    float m_fScale = 100.0f;
    int16_t m_nPause = -1;
};
