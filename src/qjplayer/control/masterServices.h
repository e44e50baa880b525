#pragma once
// What the master control asks of the controls and services it owns: the
// cursor control, the loading screen, the font manager and the movie player.
// Their full classes implement these.

#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/paintControl.h"
#include "qjplayer/control/loadingControl.h"
#include "qjplayer/control/moviePlayer.h"

/// The game's cursor, painted as a control; its visibility is the paint control's.
class TCursorControl : public TPaintControl
{
  public:
    /// Where an action text beside the cursor starts, in game coordinates.
    virtual wxPoint GetActionTextAnchor() const = 0;
    /// Kind 1 selects the Cursors row with that number, kind 0 the cursor of the command with
    /// that number.
    virtual void SelectCursor(int number, int kind) { (void)number, (void)kind; }
    /// Selects by cursor id (byCursorId) or by command number; the new cursor starts with its
    /// active or inactive animation as given.
    virtual void SelectCursorWithState(bool showActive, int key, bool byCursorId)
    {
        (void)showActive, (void)key, (void)byCursorId;
    }
    /// Switch the current cursor to its active or inactive animation; nothing when it already
    /// shows that one.
    virtual void ShowActive() {}
    virtual void ShowInactive() {}
    /// Shows the item as the cursor (an empty row shows none).
    virtual void SetItemCursor(const TZorObjRef& item) { (void)item; }
    /// True while an item is drawn as the cursor.
    virtual bool HasItemCursor() const { return false; }
    /// Deletes the item drawn as cursor; the current cursor shows again.
    virtual void RemoveItemCursor() {}
    /// Registers the cursor of a Cursors row.
    virtual void RegisterCursor(const TZorObjRef& cursor) { (void)cursor; }
    /// Notes the button of a Buttons row under its ButtonCursor.
    virtual void AddButtonCursor(const TZorObjRef& cursor, const TZorObjRef& button) { (void)cursor, (void)button; }
    /// Forgets every registered cursor (before another game is loaded).
    virtual void ClearCursors() {}
};

/// The font manager as the master control draws the action text.
class TFontInterface
{
  public:
    virtual ~TFontInterface() = default;
    /// Makes the font of a Fonts row current; nothing for an empty or unknown row.
    virtual void SelectFont(const TZorObjRef& font) = 0;
    /// Width and height of text in the current font; (0, 0) without one.
    virtual wxSize GetTextSize(const wxString& text) = 0;
    /// Draws a non-empty text in the current font at position (top left), clipped to rect when given.
    virtual void DrawText(const wxString& text, const wxPoint& position, const wxRect* rect, float scale) = 0;
    /// Re-splits every text into lines no wider than width in the current font: line breaks
    /// split, words wrap at blanks, a word wider than the width is cut between characters.
    virtual void WrapLines(std::vector<wxString>& lines, int width);
    /// Creates one font object per Fonts row of the list and keeps them.
    virtual void CreateFonts(const TZorObjList& fonts) { (void)fonts; }
    /// Makes the font at index current (negative: the last; past the end wraps around).
    virtual void SelectFontByIndex(int index) { (void)index; }
    /// Number of fonts.
    virtual int GetFontCount() const { return 0; }
    /// Line height of the current font; 0 without one.
    virtual int GetLineHeight() { return 0; }
};
