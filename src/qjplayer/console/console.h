#pragma once
// The developer console: a one-line command input at the top of the window, the output of the
// last command below it and a pop-up of completions under the cursor, plus the scene debug view
// of the way systems and the diagnostics overlay switch. The game control owns one and hands it
// every key and text event first. The command language lives in consoleCommands.cpp, the
// completion in consoleCompletion.cpp, the overlay in diagnostics.h. Main thread.

#include <cstdint>
#include <list>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"

class TGameControl;
class TGloamcrestGame;
class TFontInterface;
class TZorObjRef;
class TZorObjList;

/// The parsed command word.
enum eConsoleCommand : int {
    eConsoleNoCommand = 0,
    eConsoleChange = 1,
    eConsoleSet = 2,
    eConsolePrint = 3,
    eConsoleShow = 4,
    eConsoleClear = 5,
    eConsoleAdd = 6,
    eConsoleRemove = 7,
    eConsoleExec = 8,
    eConsoleHelp = 9,
    eConsoleLoad = 10,
    eConsoleSave = 11,
    eConsoleUnknownCommand = -1,
};

/// The parsed sub-command word, one numbering for all commands.
enum eConsoleObject : int {
    eConsoleNoObject = 0,
    eConsoleAnimations = 1,
    eConsoleCharacterAnimation = 2,
    eConsolePreloadedAnimations = 3,
    eConsoleActions = 4,
    eConsoleCondition = 5,
    eConsoleConditions = 6,
    eConsoleValue = 7,
    eConsoleValues = 8,
    eConsoleScenes = 9,
    eConsoleCharacters = 10,
    eConsoleObjectAnimation = 11,
    eConsoleScene = 12,
    eConsoleCharacter = 13,
    eConsoleCharacterToObject = 14,
    eConsoleCharacterToScene = 15,
    eConsoleCharacterToSceneObject = 16,
    eConsoleItem = 17,
    eConsoleAction = 18,
    eConsoleAnimation = 19,
    eConsoleOutfit = 20,
    eConsoleCache = 21,
    eConsoleLog = 22,
    eConsoleTrace = 23,
    eConsoleAlpha = 24,
    eConsoleFont = 25,
    eConsoleBgColour = 26,
    eConsoleBgAlpha = 27,
    eConsoleCommandBgColour = 28,
    eConsoleCommandBgAlpha = 29,
    eConsoleTextWrap = 30,
    eConsoleTextures = 31,
    eConsoleAnimationDetails = 32,
    eConsoleSounds = 33,
    eConsoleUnknownObject = -1,
};

/// The parsed TRUE/FALSE/ON/OFF word.
enum eConsoleValue : int { eConsoleTrue = 1, eConsoleFalse = 2, eConsoleOn = 3, eConsoleOff = 4, eConsoleOtherValue = -1 };

/// The parsed trace kind.
enum eTraceKind : int { eTraceAll = 1, eTracePicture = 2, eTraceAnimation = 3, eTraceAction = 4, eTraceOther = -1 };

/// What the completion offers at a word position.
enum eCompletionKind : int {
    eCompleteCommand = 0,
    eCompleteSubCommand = 1,
    eCompleteTrueFalse = 3,
    eCompleteOnOff = 4,
    eCompleteCharacters = 5,
    eCompleteScenes = 6,
    eCompleteObjects = 7,
    eCompleteSceneObjects = 8,
    eCompleteAnimatedSceneObjects = 9,
    eCompleteConditions = 10,
    eCompleteValues = 11,
    eCompleteCharacterAnimations = 13,
    eCompleteObjectAnimations = 14,
    eCompleteItems = 16,
    eCompleteRunningActions = 17,
    eCompleteRunningAnimations = 18,
    eCompleteOutfits = 20,
    eCompleteTraceKinds = 21,
    eCompleteClearWords = 22,
    eCompletePercent = 23,
    eCompleteColours = 24,
    eCompleteNothing = 25,
};

/// The special views shown in place of the output.
enum eConsoleView : int { eConsoleViewNone = 0, eConsoleViewTextures = 1, eConsoleViewAnimations = 2 };

/// A colour name of the console (compared without regard to case) as 0x00BBGGRR; false for
/// another word.
bool ParseColourName(const wxString& name, int32_t& colour);
/// "Total size of all active animations in graphics memory: " and the running animations'
/// texture bytes.
wxString FormatAnimationMemory();
/// The names of the objects converted to wide text, sorted by their UTF-8 bytes, duplicates kept.
void AppendSortedNames(const TZorObjList& objects, std::vector<wxString>& out);

class TConsole
{
  public:
    /// owner is the game control that holds the console; it outlives it.
    explicit TConsole(TGameControl& owner);
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    /// Margins from the game resolution (30 from width 1024, 20 from 800), then UpdateLayout.
    void InitLayout();
    /// Selects the console font and derives the completion row limit from its line height.
    void UpdateLayout();
    /// kind 1 key down, 2 key up, 3 text, 4-6 gamepad, 7-9 gamepad devices; true when consumed.
    bool HandleKeyEvent(int kind, const wxString& text, int key, int modifiers);
    /// Opening starts from an empty line, empty output and the command words; closing keeps all.
    void SetOpen(bool open);
    bool IsOpen() const { return m_bOpen; }
    void SetDiagnosticsVisible(bool visible) { m_bDiagnostics = visible; }
    bool IsDiagnosticsVisible() const { return m_bDiagnostics; }
    /// The paint pass after the shaded part: frame time, overlay, console.
    void Paint();
    /// While open: way system, walk target and characters of the current scene.
    void PaintSceneDebug();
    /// Empties the line and the parse; the view and the output stay.
    void ResetInput();

    // The command language.
    /// Parses m_sInput into the command fields; the input is unchanged.
    void ParseCommand();
    /// Runs the parsed command; its result lines replace the output.
    void ExecuteCommand();

    // The completion.
    void BuildCompletionList(int kind);
    void BuildArgumentKinds();
    void FilterCompletion(const wxString& word);

    // State, for the remote console and tests.
    const std::vector<wxString>& GetOutput() const { return m_Output; }
    const wxString& GetInput() const { return m_sInput; }
    int GetCursor() const { return m_iCursor; }
    const std::list<wxString>& GetHistory() const { return m_History; }
    int GetCommand() const { return m_eCommand; }
    int GetObject() const { return m_eObject; }
    const wxString& GetArgument(int index) const { return m_sArgs[index < 0 || index > 2 ? 0 : index]; }
    const wxString& GetValueText() const { return m_sValue; }
    bool HasTooManyArguments() const { return m_bTooManyArgs; }
    /// The candidates the pop-up shows now (empty when hidden).
    std::vector<wxString> GetShownCandidates() const;
    int GetSelectedRow() const { return m_iSelected; }
    int GetMaxRows() const { return m_iMaxRows; }
    void SetMaxRows(int rows) { m_iMaxRows = rows < 1 ? 1 : rows; }
    int GetView() const { return m_eView; }
    int GetOutputPage() const { return m_iOutputPage; }
    int GetBgColour() const { return m_iBgColour; }
    int GetCommandBgColour() const { return m_iCmdBgColour; }
    float GetAlpha() const { return m_fAlpha; }
    float GetBgAlpha() const { return m_fBgAlpha; }
    float GetTextureZoom() const { return m_fTextureZoom; }
    wxPoint GetTexturePan() const { return wxPoint(m_iTexturePanX, m_iTexturePanY); }
    int GetMargin() const { return m_iMarginX; }
    bool IsTextWrap() const { return m_bTextWrap; }

  private:
    struct TWordAtCursor {
        int position = 0;
        int start = 0;
        int end = 0;
        wxString text;
        bool inside = false;
    };
    /// What the key handler tells the completion step.
    struct TCompletionRequest {
        bool edited = false;
        bool rebuild = false;
        bool blank = false;
        bool accept = false;
    };

    void HandleConsoleKey(int kind, const wxString& text, int key, int modifiers);
    void ExecuteInputLine();
    void StepHistory(bool up);
    void CompletionStep(const TCompletionRequest& request);
    TWordAtCursor FindWordAtCursor() const;
    void HideCompletion();
    void DrawOutput(TFontInterface& fonts, int lineHeight, int width, int height);
    void DrawTextureView(TFontInterface& fonts, int lineHeight);
    void DrawAnimationView(TFontInterface& fonts, int lineHeight);
    void DrawCompletion(TFontInterface& fonts, int lineHeight);
    TFontInterface* GetFonts() const;
    TGloamcrestGame* GetGame() const;

    // Parsing (consoleCommands.cpp).
    void ParseArgument(wxString& rest, int index);
    void ParseValueText(wxString& rest);
    int ParseValueWord(wxString& rest);
    void ParseOperands(wxString& rest);

    // Executing (consoleCommands.cpp).
    void ExecuteChange();
    void ExecuteSet();
    void ExecutePrint();
    void ExecuteShow();
    void ExecuteClear();
    void ExecuteAddRemove(bool add);
    void ExecuteLua();
    void ExecuteLoadSave(bool load);
    void ExecuteTrace(bool on);
    void SetPercent(float& target, int minimum);
    void PutCharacterAtObject(const TZorObjRef& character, const TZorObjRef& object);
    bool FindNamed(int table, const wxString& name, TZorObjRef& out);
    void NotFound(const wxString& name);
    void WrapOutput();

    TGameControl& m_owner;

    std::list<wxString> m_History;
    std::list<wxString>::iterator m_HistoryPos;
    int m_iOutputPage = 0;
    std::vector<wxString> m_Output;
    bool m_bOpen = false;
    bool m_bDiagnostics = false;
    int m_iTexturePanX = 0;
    int m_iTexturePanY = 0;
    float m_fTextureZoom = 2.5f;
    wxString m_sInput;
    wxString m_sArgs[3];
    wxString m_sValue;
    bool m_bTooManyArgs = false;
    int m_iCursor = 0;
    int m_iScrollX = 0;
    TStopWatch m_BlinkWatch;
    bool m_bCursorOn = true;
    bool m_bTextWrap = true;
    int m_iFont = 0;
    float m_fAlpha = 1.0f;
    float m_fBgAlpha = 0.6f;
    float m_fCmdBgAlpha = 0.7f;
    int32_t m_iBgColour = 0xFF0000;
    int32_t m_iCmdBgColour = 0xA00000;
    int m_iMarginX = 10;
    int m_iMarginY = 10;
    int m_eCommand = eConsoleNoCommand;
    int m_eObject = eConsoleNoObject;
    int m_eValue = 0;
    int m_eTraceKind = 0;
    int m_eView = eConsoleViewNone;
    int m_iViewPage = 0;

    // Completion.
    int m_iLastWord = 0;
    int m_iSceneArg = -1;
    std::vector<int> m_ArgKinds{eCompleteCommand};
    std::vector<wxString> m_Candidates;
    int m_iShown = 0;
    int m_iFirstShown = 0;
    int m_iPopupX = 0;
    bool m_bPlacePopup = true;
    int m_iSelected = 0;
    int m_iMaxRows = 1;
    int32_t m_iPopupColour = 0;
    int32_t m_iSelectColour = 0x0000D0;
    int32_t m_iFrameColour = 0xA0A0A0;
    float m_fPopupAlpha = 0.7f;
    float m_fSelectAlpha = 0.9f;
};
