#include "qjplayer/control/loadingControl.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "baselib/log.h"
#include "mmedialib/sound.h"

namespace
{

/// Picture colour that leaves the pixels as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

/// Forgets the previous picture (and a failed load of it) and loads the sprite's file.
void Reload(TPictureIO& picture, const TSprite& sprite)
{
    picture.Unload();
    picture.Load(sprite.GetPath(), 0);
}

/// Truncated toward zero, held inside the int range (progress far outside its range is still drawn).
int ToPixels(float value)
{
    return static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f));
}

/// a + b held inside the int range: positions from the game's data may lie at its ends, and a
/// bar placed that far off is off the screen either way.
int AddClamped(int64_t a, int64_t b)
{
    return static_cast<int>(std::clamp<int64_t>(a + b, INT_MIN, INT_MAX));
}

} // namespace

void TLoadingControl::Setup(const TLoadingScreenDescription& description, TSoundInterface* sound)
{
    Reload(m_background, description.m_background);
    // Halved, the difference of two ints fits an int again.
    const int x0 = static_cast<int>((int64_t{description.m_iScreenWidth} - m_background.GetWidth()) >> 1);
    const int y0 = static_cast<int>((int64_t{description.m_iScreenHeight} - m_background.GetHeight()) >> 1);
    m_background.SetPosition(wxPoint(x0, y0), -1.0f);

    if (sound) {
        m_sSound = description.m_sSound;
        if (!m_sSound.empty())
            sound->PlaySound(m_sSound, 100, 0, true, eSoundMusic, true, 0);
    }
    m_bGrow = description.m_bGrow;

    Reload(m_bar, description.m_bar);
    m_barRect = wxRect(description.m_iBarX, description.m_iBarY, m_bar.GetWidth(), m_bar.GetHeight());
    m_barPosition = wxPoint(AddClamped(x0, description.m_iBarX), AddClamped(y0, description.m_iBarY));
    m_bar.SetPosition(m_barPosition, -1.0f);
    m_visiblePart = wxRect(0, 0, m_bGrow ? 0 : m_bar.GetWidth(), m_bar.GetHeight());
}

void TLoadingControl::SetProgress(int current, int maximum)
{
    Assert(current >= 0 && current <= maximum, "current >= 0 && current <= max",
           "qjplayer/control/loadingControl", __LINE__);
    if (maximum <= 0) {
        // Without a maximum there is no progress to show.
        current = 0;
        maximum = 1;
    }
    const float step = static_cast<float>(m_barRect.width) / static_cast<float>(maximum);
    if (m_bGrow) {
        m_visiblePart.width = ToPixels(step * static_cast<float>(current));
        return;
    }
    m_visiblePart.width = ToPixels(step * (static_cast<float>(maximum) - static_cast<float>(current)));
    m_bar.SetPosition(
        wxPoint(AddClamped(m_barPosition.x, ToPixels(step * static_cast<float>(current))), m_barPosition.y),
        -1.0f);
}

void TLoadingControl::Paint()
{
    SetCurrent(this);
    m_background.Draw(1.0f, kWhite);
    if (m_visiblePart.width > 0)
        m_bar.DrawClipped(m_visiblePart, 1.0f, kWhite);
}

void TLoadingControl::StopLoadingSound(TSoundInterface* sound)
{
    if (sound && !m_sSound.empty())
        sound->StopSound(m_sSound);
}
