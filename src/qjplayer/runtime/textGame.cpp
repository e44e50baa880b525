/*
 * Runs the texts shown during the game, from the start of a text through its parts to its removal.
 * Start fills the row, begins the output and sets the speaker talking. Each new part is broken
 * into lines once, and Render then places those lines over the speaker and draws them every frame.
 * Script hooks can replace the wording, the placement or the drawing. A shared list of started
 * texts and one shared pause clock let the menu halt and resume them without using up reading
 * time.
 */
#include "qjplayer/runtime/textGame.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "graphicslib/paintControl.h"
#include "mmedialib/sound.h"
#include "qjcommon/cfont.h"
#include "qjcommon/fontManager.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{
// Names of the script functions for drawing, placing and rewording a text. An empty render or text
// name means the built-in behaviour runs without a script call.
struct TTextHooks {
    wxString render;
    wxString position;
    wxString text;
};

TTextHooks& Hooks()
{
    static TTextHooks hooks;
    return hooks;
}

// Does not own the texts. The starting constructor appends and the destructor removes, so pausing
// and resuming never walk over a deleted text.
std::vector<TGText*>& RunningTexts()
{
    static std::vector<TGText*> texts;
    return texts;
}

/// Runs from the menu pause of the running texts to their resume.
TStopWatch& MenuPauseWatch()
{
    static TStopWatch watch;
    return watch;
}

// Without a game control, or with one that has no sound interface, speech falls back to the global
// one.
TSignalSlot* SpeechSoundSystem()
{
    TGameControl* control = GetGameControl();
    if (control && control->GetSoundInterface())
        return control->GetSoundInterface();
    return GetSoundInterface();
}

// Null when there is no game control or its font manager is not a TFontService. Line breaking and
// drawing then do nothing.
TFontManager* TextFonts()
{
    TGameControl* control = GetGameControl();
    auto* service = control ? dynamic_cast<TFontService*>(control->GetFontManager()) : nullptr;
    return service ? &service->GetManager() : nullptr;
}

THScene* CurrentScene()
{
    TGSceneControl* scenes = GetGameSceneControl();
    return scenes ? scenes->GetCurrentSceneObject() : nullptr;
}

/// Talk shows again only over no animation or the talk animation itself.
bool MayTalk(const TGCharacter& character)
{
    const int kind = character.GetInt(XmlId::CharacterAnimState);
    return kind == eNoAnim || kind == eTalkAnim;
}

// Works on its own copy, so the stored text keeps its tags. Only the exact spelling with the slash
// is replaced.
wxString WithLineBreaks(wxString text)
{
    text.Replace(u"<br/>", u"\n");
    return text;
}

/// Runs a text handler with the text object; the kind labels script errors.
void RunTextHandler(const wxString& name, const char* kind, const TZorObjRef& text)
{
    if (name.empty())
        return;
    SetCurrentHookName(kind);
    CallLuaHookWithObject(name.ToUTF8().c_str(), text);
    SetCurrentHookName(nullptr);
}

/// Texts of scene objects stay until removed; speech and free texts get a time for their last
/// part, as when they were started.
bool IsTimedWhenUntagged(const TZorObjRef& activeText)
{
    const TZorObjRef owner = activeText.GetLink(XmlId::TextOwner);
    return owner.IsEmpty() || owner.GetId().GetTable() == eCharacters;
}

// Without a current scene there is no view to measure against, so the speech stays centred at 0.
int SpeakerBalance(const TGCharacter& speaker)
{
    const THScene* scene = CurrentScene();
    if (!scene)
        return 0;
    return SpeechBalance(speaker.GetPosition().x, scene->GetScrollPosition().x, scene->GetViewSize().x,
                         GameRow().GetInt(XmlId::SpeakerSoundPanFactor));
}
} // namespace

// Maps the speaker's place in the view to -100 at the left edge, 0 in the middle and 100 at the
// right edge, then scales by the factor in percent. Example: view width 800 gives half = 4; a
// speaker 600 pixels into the view gives 600 / 4 - 100 = 50, and a factor of 50 makes that 25.
// Speakers outside the view count as standing at its nearer edge.
int SpeechBalance(int x, int scrollX, int viewWidth, int factor)
{
    // Prevents a division by zero below and keeps the clamp's upper bound from falling under its
    // lower one.
    if (viewWidth <= 0)
        return 0;
    const float half = static_cast<float>(viewWidth) / 200.0f;
    // In 64 bits: the speaker may stand anywhere a script put it.
    const float onView = static_cast<float>(std::clamp<int64_t>(int64_t{x} - scrollX, 0, viewWidth));
    const int v = static_cast<int>(onView / half - 100.0);
    // The factor is any int of the game file: at the left edge INT_MIN gives one past INT_MAX.
    return TruncateToInt(v * (factor / 100.0));
}

TGText::TGText(const TZorObjRef& activeText, const TZorObjRef& text, TGCharacter* speaker,
               const TZorObjRef& owner, int alignment, const TZorObjRef& font, const wxPoint& position,
               bool background, bool timedWhenUntagged)
    : TSText(activeText, text, SpeechSoundSystem(), timedWhenUntagged)
{
    if (!IsEmpty())
        SetName(text.GetName());
    Start(speaker, owner, alignment, font, position, background);
    RunningTexts().push_back(this);
}

// Takes over an existing active row without calling Start, so no started handler runs here.
// Restore then brings back the clock, the speaker and the lines.
TGText::TGText(const TZorObjRef& activeText, const TZorObjRef& text)
    : TSText(activeText, text, SpeechSoundSystem(), IsTimedWhenUntagged(activeText))
{
}

TGText::~TGText()
{
    std::vector<TGText*>& running = RunningTexts();
    // Leaves the list before Stop, whose handler may run script code that walks the running texts.
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    TGText::Stop();
    // The row goes last, because Stop still reads TextActive from it and hands it to the stopped
    // handler.
    if (!IsEmpty())
        DeleteObject();
}

// A speaker overrides the other arguments: its own font is used, it becomes the owner, and the
// given position is ignored because PlaceOverOwner works one out. The font is linked before the
// output starts, since BreakLines measures with it.
void TGText::Start(TGCharacter* speaker, const TZorObjRef& owner, int alignment, const TZorObjRef& font,
                   const wxPoint& position, bool background)
{
    int balance = 0;
    if (speaker) {
        SetTextFont(speaker->GetLink(XmlId::CharacterFont));
        balance = SpeakerBalance(*speaker);
    } else {
        SetTextFont(font);
        SetPoint(XmlId::TextPosition, position, 2);
    }
    const TZorObjRef game = GameRow();
    // Only an owner outside the characters table selects the object text setting. Free texts and
    // character speech share the other one.
    const bool objectText = !owner.IsEmpty() && owner.GetId().GetTable() != eCharacters;
    StartOutput(game.GetInt(objectText ? XmlId::GameObjectTextOutput : XmlId::GameTextOutput), balance);

    m_bPaused = false;
    SetBool(XmlId::TextBackground, background, 1);
    SetInt(XmlId::TextAlignment, alignment, 1);
    m_pOwnerObject = speaker;
    if (speaker)
        AddLink(XmlId::TextOwner, *speaker, true);
    else if (!owner.IsEmpty())
        AddLink(XmlId::TextOwner, owner, true);
    else
        ClearLink(XmlId::TextOwner, true);

    // A text that is not active after the output was started gets neither handler nor talk
    // animation.
    if (!GetBool(XmlId::TextActive))
        return;
    if (TGameControl* control = GetGameControl())
        RunTextHandler(control->GetTextStartedHandler(), "TextStartedHook", *this);
    // The handler may have stopped the text.
    if (!speaker || !m_pOwnerObject)
        return;
    // A background text leaves a busy speaker alone, while a foreground text stops the walk and
    // shows talking. A Spine speaker talks in either case and keeps walking.
    const bool spine = speaker->HasSpineAnimation();
    if (!MayTalk(*speaker) && !spine && background)
        return;
    if (!spine)
        speaker->StopWalking(false);
    speaker->ShowTalkAnimation();
}

// Reuses the object with another text row, so the active row and the entry in the running list
// stay as they are.
void TGText::Restart(const TZorObjRef& text, TGCharacter* speaker, const TZorObjRef& owner, int alignment,
                     const TZorObjRef& font, const wxPoint& position, bool background)
{
    SetTextRow(text);
    Start(speaker, owner, alignment, font, position, background);
}

void TGText::SetTextFont(const TZorObjRef& font)
{
    if (font.IsEmpty())
        ClearLink(XmlId::TextFont, true);
    else
        AddLink(XmlId::TextFont, font, true);
}

// The base class advances first, so the hook sees the new part and can replace it before the lines
// are measured. Clearing m_bPlaced makes Render place the text again, as the new part may have
// another size.
void TGText::NextTextPart()
{
    TSText::NextTextPart();
    m_bPlaced = false;
    const wxString& hook = Hooks().text;
    if (!hook.empty()) {
        SetCurrentHookName("TextTextHook");
        wxString shown;
        if (CallLuaHookForString(hook.ToUTF8().c_str(), *this, shown))
            SetString(XmlId::TextCurrentText, shown, 1);
        SetCurrentHookName(nullptr);
    }
    // An empty part keeps the old lines, which is harmless because Render returns before drawing
    // when the current text is empty.
    if (!GetString(XmlId::TextCurrentText).empty())
        BreakLines();
}

// Fills m_lines and m_lineWidths in step, one width per line, so that drawing need not measure
// again. Without fonts both stay empty.
void TGText::BreakLines()
{
    m_lines.clear();
    m_lineWidths.clear();
    TFontManager* fonts = TextFonts();
    if (!fonts)
        return;
    fonts->SelectFont(GetLink(XmlId::TextFont));
    fonts->SplitText(WithLineBreaks(GetString(XmlId::TextCurrentText)), m_lines);
    for (const wxString& line : m_lines) {
        int width = 0, height = 0;
        fonts->GetTextSize(line, width, height);
        m_lineWidths.push_back(width);
    }
}

void TGText::PlaceOverOwner()
{
    // A hook that answers true has placed the text itself. m_bPlaced then stays false, so the hook
    // is asked again at the next Render.
    if (LuaHookAnswersTrue(Hooks().position, "TextPositionHook", *this))
        return;
    // A text without a speaker keeps its stored position; only the hook can move it.
    if (!m_pOwnerObject)
        return;
    m_bPlaced = true;

    wxRect owner;
    m_pOwnerObject->GetBoundingRect(owner);
    int width = 0, height = 0;
    if (TFontManager* fonts = TextFonts()) {
        fonts->SelectFont(GetLink(XmlId::TextFont));
        fonts->MeasureLines(m_lines, width, height);
    }
    wxRect bounds;
    if (const THScene* scene = CurrentScene()) {
        // Background texts may lie anywhere in the scrollable scene, others must fit the part now
        // in view.
        if (GetBool(XmlId::TextBackground))
            bounds = scene->GetScrollRect();
        else
            bounds = wxRect(scene->GetScrollPosition().x, scene->GetScrollPosition().y,
                            scene->GetViewSize().x, scene->GetViewSize().y);
    }

    // In 64 bits: the speaker may stand anywhere a script put it, and a text may be measured
    // as wide as the int range. The position written stops at the range's ends.
    const int64_t w = width, h = height;
    // Right and bottom ends are the last pixels inside: x 100 with width 50 ends at 149.
    const int64_t ownerRight = int64_t{owner.x} + owner.width - 1;
    const int64_t boundsRight = int64_t{bounds.x} + bounds.width - 1;
    const int64_t boundsBottom = int64_t{bounds.y} + bounds.height - 1;
    int64_t x = 0, y = 0;
    // Room above is counted from the scene's top, not the view's. In a scrolled view the clamps
    // below bring the text back in.
    if (owner.y - h < 0) {
        // No room above: beside the owner, on the side with more room.
        const int64_t roomRight = boundsRight - ownerRight;
        const int64_t roomLeft = int64_t{owner.x} - bounds.x;
        x = roomRight < roomLeft ? owner.x - w : ownerRight;
        y = owner.y;
    } else {
        // Centred above the owner. Owner x 100, y 300, width 60 and a text of 200 by 40 give x =
        // 100 + 30 - 100 = 30 and y = 260.
        x = owner.x + int64_t{owner.width / 2} - w / 2;
        y = owner.y - h;
    }
    if (x < bounds.x)
        x = bounds.x;
    // Checked after the left edge, so a text wider than the bounds runs out on the left. The
    // bottom check wins over the top in the same way.
    if (x + w - 1 > boundsRight)
        x = boundsRight - w;
    if (y < bounds.y)
        y = bounds.y;
    if (y + h - 1 > boundsBottom)
        y = boundsBottom - h;
    const auto inRange = [](int64_t value) {
        return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    };
    // The stored point is the middle of the text's width and its top, so the example above is
    // written as (130, 260).
    SetPoint(XmlId::TextPosition, wxPoint(inRange(x + w / 2), inRange(y)), 2);
}

// Places the text if needed, then lets the render hook draw it or draws the lines itself. For a
// speaker on the current scene the passed alpha is replaced by the speaker's visibility; a speaker
// elsewhere leaves position and alpha untouched.
void TGText::Render(float alpha)
{
    if (m_bPaused)
        return;
    TFontManager* fonts = TextFonts();
    if (!fonts)
        return;
    fonts->SelectFont(GetLink(XmlId::TextFont));
    if (WithLineBreaks(GetString(XmlId::TextCurrentText)).empty())
        return;

    bool freeText = false;
    if (m_pOwnerObject) {
        const THScene* scene = CurrentScene();
        if (scene &&
            m_pOwnerObject->GetLink(XmlId::CharacterScene) == static_cast<const TZorObjRef&>(*scene)) {
            // A walking or acting speaker takes its text along.
            if (!MayTalk(*m_pOwnerObject) || !m_bPlaced)
                PlaceOverOwner();
            alpha = m_pOwnerObject->GetVisibility();
        }
    } else {
        // Without a speaker this only gives the position hook its chance, every frame.
        PlaceOverOwner();
        freeText = true;
    }

    // Read after the placement, which may just have changed it.
    const wxPoint position = GetPoint(XmlId::TextPosition);
    const int alignment = GetInt(XmlId::TextAlignment);
    const wxString& hook = Hooks().render;
    if (!hook.empty()) {
        SetCurrentHookName("TextRenderHook");
        int drawn = 0;
        const bool called = CallTextRenderHook(hook.ToUTF8().c_str(), *this, m_lines, m_lineWidths, position,
                                               alignment, alpha, drawn);
        SetCurrentHookName(nullptr);
        // The built-in drawing is skipped only if the call succeeded and the hook reported that it
        // drew something.
        if (called && drawn != 0)
            return;
    }
    // The hook may have drawn with another font.
    fonts->SelectFont(GetLink(XmlId::TextFont));
    SetScaleTextByMatrix(freeText);
    fonts->DrawLines(m_lines, m_lineWidths, alignment, position, alpha, !m_bPositionSet);
    // Switched off again so that the scaling of a free text does not carry over to later drawing.
    SetScaleTextByMatrix(false);
}

void TGText::Stop()
{
    // The stopped handler may stop the same text again; the flag makes that inner call return at
    // once.
    if (m_bStopping)
        return;
    m_bStopping = true;
    // Runs before the base class stops, so the handler still gets an active text.
    if (GetBool(XmlId::TextActive))
        if (TGameControl* control = GetGameControl())
            RunTextHandler(control->GetTextStoppedHandler(), "TextStoppedHook", *this);
    TSText::Stop();
    if (m_pOwnerObject) {
        m_pOwnerObject->StopTalkAnimation();
        // Start checks this pointer after its handler to notice that the text was stopped
        // meanwhile.
        m_pOwnerObject = nullptr;
        ClearLink(XmlId::TextOwner, true);
    }
    m_bStopping = false;
    if (TTextOwner* listener = m_pStopListener) {
        // Cleared before the call so the listener is told once, even if it stops the text again.
        // No member is used after the call.
        m_pStopListener = nullptr;
        listener->TextRemoved(this);
    }
}

// A paused text does not advance, although its part clock runs on; Resume takes the pause off that
// clock.
void TGText::Update()
{
    if (!m_bPaused)
        TSText::Update();
}

// Stores the time the part was really shown. Paused at 1000 ms and saved 5000 ms later, the part
// clock reads 6000 and the pause clock 5000, so 1000 is stored.
void TGText::SaveState()
{
    int elapsed = GetPartStopWatch().Time();
    if (m_bPaused)
        elapsed -= MenuPauseWatch().Time();
    SetInt(XmlId::TextTimeElapsed, elapsed, 1);
}

void TGText::Restore()
{
    // A negative shift adds to the measured time: with 1000 stored, the fresh clock goes on from
    // 1000 ms.
    GetPartStopWatch().Start();
    // Negated in 64 bits: a savegame may hold any elapsed time, the lowest int too.
    GetPartStopWatch().Shift(static_cast<int32_t>(
        std::clamp<int64_t>(-int64_t{GetInt(XmlId::TextTimeElapsed)}, INT_MIN, INT_MAX)));
    // Object pointers are not saved, so the speaker is looked up from the owner link. Owners that
    // are not characters leave it null.
    m_pOwnerObject = nullptr;
    const TZorObjRef owner = GetLink(XmlId::TextOwner);
    if (!owner.IsEmpty() && owner.GetId().GetTable() == eCharacters)
        if (TGameControl* control = GetGameControl())
            m_pOwnerObject = control->FindCharacter(owner);
    // Lines and widths are not in the row and must be measured again.
    BreakLines();
}

void TGText::Resume()
{
    if (m_pOwnerObject && MayTalk(*m_pOwnerObject))
        m_pOwnerObject->ShowTalkAnimation();
    m_bPaused = false;
    // A positive shift takes the menu time off: 6000 ms on the clock less a pause of 5000 leaves
    // 1000.
    GetPartStopWatch().Shift(MenuPauseWatch().Time());
}

THText::THText(const TZorObjRef& activeText, const TZorObjRef& text, TGCharacter* speaker,
               const TZorObjRef& owner, int alignment, const TZorObjRef& font, const wxPoint& position,
               bool background, bool timedWhenUntagged)
    : TGText(activeText, text, speaker, owner, alignment, font, position, background, timedWhenUntagged)
{
    // Registered after the base constructor has started the text, so position writes during that
    // start do not reach HandleEvent.
    AddEventHandler(this, 1);
}

THText::THText(const TZorObjRef& activeText, const TZorObjRef& text) : TGText(activeText, text)
{
    AddEventHandler(this, 1);
}

THText::~THText()
{
    // Removed before the base destructor stops the text and deletes the row, so no event reaches a
    // half-destroyed object.
    RemoveEventHandler(this);
}

void THText::HandleEvent(int kind, int fieldId, TGloamcrestObject* linked)
{
    (void)kind, (void)linked;
    // Only outside writes notify: the text's own placement writes silently.
    if (fieldId == XmlId::TextPosition)
        m_bPositionSet = true;
}

// One clock serves all texts, since they are paused together.
void PauseAllTexts()
{
    for (TGText* text : RunningTexts())
        text->m_bPaused = true;
    MenuPauseWatch().Start();
}

void ResumeAllTexts()
{
    // Walks a copy, so the loop's iterators stay valid if showing a talk animation changes the
    // list.
    const std::vector<TGText*> texts = RunningTexts();
    for (TGText* text : texts)
        if (text->IsPaused())
            text->Resume();
}

// Affects only speakers standing on the given scene whose current animation may give way to
// talking.
void RestartTalkAnimations(const TZorObjRef& scene)
{
    const std::vector<TGText*> texts = RunningTexts();
    for (TGText* text : texts) {
        TGCharacter* speaker = text->GetOwnerObject();
        if (speaker && MayTalk(*speaker) && speaker->GetLink(XmlId::CharacterScene) == scene)
            speaker->ShowTalkAnimation();
    }
}

void SetTextRenderHook(const wxString& name)
{
    Hooks().render = name;
}

void SetTextPositionHook(const wxString& name)
{
    Hooks().position = name;
}

// Takes effect with the next part; the one on screen keeps its wording.
void SetTextTextHook(const wxString& name)
{
    Hooks().text = name;
}
