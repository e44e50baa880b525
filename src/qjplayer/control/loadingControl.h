#pragma once
// The loading screen shown while a game loads in full: a background picture centred on the
// screen and a progress bar that grows from its left edge or, in the other mode, uncovers
// what lies beneath it while it moves right, with an optional looping loading sound. The
// master control sets it up before a load, forwards the progress signal and paints it.

#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"

class TSoundInterface;

/// What a loading screen is made of; the master control keeps it for the next load.
struct TLoadingScreenDescription {
    TSprite m_background;
    TSprite m_bar;
    bool m_bGrow = false;
    wxString m_sSound;
    /// The bar's position relative to the background picture.
    int m_iBarX = 0;
    int m_iBarY = 0;
    /// The game's resolution.
    int m_iScreenWidth = 0;
    int m_iScreenHeight = 0;
};

class TLoadingControl : public TPaintControl
{
  public:
    TLoadingControl() = default;
    ~TLoadingControl() override = default;

    /// Loads both pictures, centres the background, places the bar and starts the loading sound
    /// (when sound is given and the description names one).
    virtual void Setup(const TLoadingScreenDescription& description, TSoundInterface* sound);
    /// Moves the bar to current of maximum; values outside 0..maximum assert and are drawn
    /// anyway; a maximum of 0 or below draws the bar as at progress 0.
    virtual void SetProgress(int current, int maximum);
    /// Draws the background, then the visible part of the bar.
    void Paint() override;
    /// Stops the loading sound when sound is given and there is one.
    virtual void StopLoadingSound(TSoundInterface* sound);

    /// The bar: its position relative to the background and the bar picture's size.
    const wxRect& GetBarRect() const { return m_barRect; }
    /// The part of the bar picture that is drawn, in its own pixels.
    const wxRect& GetVisiblePart() const { return m_visiblePart; }
    /// Where the bar picture is drawn on the screen.
    const wxPoint& GetBarPosition() const { return m_barPosition; }

  private:
    wxRect m_barRect;
    wxRect m_visiblePart;
    wxPoint m_barPosition;
    bool m_bGrow = false;
    TPictureIO m_bar;
    TPictureIO m_background;
    wxString m_sSound;
};
