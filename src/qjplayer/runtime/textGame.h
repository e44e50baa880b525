#pragma once
// The running texts on screen: a line a character speaks, a text at a scene object or a free
// text at a position. The text row class (TSText) times the parts; these classes start a text
// for its speaker, drive the speaker's talk animation, break the current part into lines, place
// the block over the speaker, draw it through the font manager, pause during menu scenes and
// call the scripts' text hooks and handlers. The game control owns the running texts. Main
// thread.

#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "datastruct/eventhandler.h"
#include "datastruct/zorobjref.h"
#include "qjtables/textController.h"

class TGCharacter;
class TTextOwner;

class TGText : public TSText
{
  public:
    /// Starts a text: activeText is its ActiveTexts row (owned: deleted with the text), text the
    /// Texts row shown, speaker the speaking character (borrowed, may be null), owner the object
    /// the text belongs to (may be empty), alignment and font (used without a speaker) and the
    /// position (used without a speaker), background marks texts that run beside the current
    /// one; timedWhenUntagged as TSText. The text joins the list of running texts.
    TGText(const TZorObjRef& activeText, const TZorObjRef& text, TGCharacter* speaker,
           const TZorObjRef& owner, int alignment, const TZorObjRef& font, const wxPoint& position,
           bool background, bool timedWhenUntagged);
    /// A text of a savegame row, not started and not in the list of running texts (menus do not
    /// pause it); Restore brings it back. A text owned by a scene object keeps its last part
    /// until removed, as when it was started.
    TGText(const TZorObjRef& activeText, const TZorObjRef& text);
    /// Leaves the running list, stops and deletes the ActiveTexts row.
    ~TGText() override;

    /// Starts the text anew for a speaker (see the starting constructor).
    void Start(TGCharacter* speaker, const TZorObjRef& owner, int alignment, const TZorObjRef& font,
               const wxPoint& position, bool background);
    /// Shows another Texts row and starts it.
    void Restart(const TZorObjRef& text, TGCharacter* speaker, const TZorObjRef& owner, int alignment,
                 const TZorObjRef& font, const wxPoint& position, bool background);
    /// Draws the current part with the alpha (a speaker's own visibility replaces it); nothing
    /// while paused.
    void Render(float alpha);
    /// Runs the stop handler, stops the speech, ends the talk animation and tells the stop
    /// listener.
    void Stop() override;
    /// The next part; its lines are broken again.
    void NextTextPart() override;
    /// The timing step of TSText, skipped while the text is paused for a menu, so that a paused
    /// text keeps its part time.
    void Update();

    /// The speaking character; null without one or after the text stopped.
    TGCharacter* GetOwnerObject() const { return m_pOwnerObject; }
    /// Stores the part's elapsed milliseconds (menu pause time not counted) into TextTimeElapsed.
    void SaveState();
    /// The part continues TextTimeElapsed in; the speaker comes from TextOwner; lines rebuilt.
    void Restore();
    /// Ends the menu pause of this text: the pause time does not count for its part.
    void Resume();
    bool IsPaused() const { return m_bPaused; }
    /// The object told (TextRemoved) when the text stops; null: none. Borrowed.
    void SetStopListener(TTextOwner* listener) { m_pStopListener = listener; }
    TTextOwner* GetStopListener() const { return m_pStopListener; }

    /// The lines of the current part and their widths in the text's font.
    const std::vector<wxString>& GetLines() const { return m_lines; }
    const std::vector<int>& GetLineWidths() const { return m_lineWidths; }
    bool IsPositionSet() const { return m_bPositionSet; }

  protected:
    /// Places the block over the speaker (or lets the position hook do it).
    void PlaceOverOwner();
    /// m_lines and m_lineWidths from TextCurrentText in TextFont.
    void BreakLines();

    bool m_bPositionSet = false;
    std::vector<wxString> m_lines;
    std::vector<int> m_lineWidths;
    bool m_bPaused = false;
    /// Set while Stop runs: its handler may stop this text again, which then changes nothing.
    bool m_bStopping = false;
    bool m_bPlaced = false;
    TGCharacter* m_pOwnerObject = nullptr;
    TTextOwner* m_pStopListener = nullptr;

  private:
    /// TextFont links to the font (cleared for an empty one), notified.
    void SetTextFont(const TZorObjRef& font);

    friend void PauseAllTexts();
    friend void ResumeAllTexts();
};

/// A running text that notes a script's write of its position (which then stays).
class THText : public TGText, public TEventHandlerInterface
{
  public:
    THText(const TZorObjRef& activeText, const TZorObjRef& text, TGCharacter* speaker,
           const TZorObjRef& owner, int alignment, const TZorObjRef& font, const wxPoint& position,
           bool background, bool timedWhenUntagged);
    THText(const TZorObjRef& activeText, const TZorObjRef& text);
    ~THText() override;
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
};

/// Pauses every running text for a menu scene; the menu pause clock starts.
void PauseAllTexts();
/// Resumes every paused text; the time in the menu does not count.
void ResumeAllTexts();
/// Every running text whose speaker stands in the scene shows its talk animation again.
void RestartTalkAnimations(const TZorObjRef& scene);

/// The scripts' text hooks (Lua global function names; empty: none).
void SetTextRenderHook(const wxString& name);
void SetTextPositionHook(const wxString& name);
void SetTextTextHook(const wxString& name);

/// The stereo balance (-factor at the view's left edge, +factor at its right) of a speaker at
/// scene x with the view's scroll x and width; factor is SpeakerSoundPanFactor.
int SpeechBalance(int x, int scrollX, int viewWidth, int factor);
