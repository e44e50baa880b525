// The game control's keyboard and gamepad input: every key, text, gamepad button and axis event
// is offered to the Lua key handlers and then to the game's key actions; Escape released in a
// cutscene skips it. Main thread.

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/console/console.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace {

constexpr int kEscape = 27;

/// Offers the event to the Lua key handlers in order; true when one used it up.
bool OfferToLuaHandlers(const std::vector<wxString>& handlers, int kind, const wxString& text, int key, int value)
{
    if (handlers.empty())
        return false;
    TArgument kindArgument, textArgument, keyArgument, valueArgument;
    kindArgument.SetInt(kind);
    // Kinds 3 and 6 bring their own text, typed characters or an axis name; for the others the
    // handlers get SDL's name of the key code.
    textArgument.SetString(kind == 3 || kind == 6 ? text : FromUTF8(SDL_GetKeyName(key)));
    keyArgument.SetInt(key);
    // Only the low 16 bits reach the scripts, so a value of -1 arrives as 65535.
    valueArgument.SetInt(value & 0xFFFF);
    const TArgument* arguments[] = {&kindArgument, &textArgument, &keyArgument, &valueArgument};
    return CallEachHandlerOnce(handlers, &HandlerName<wxString>, [&arguments](const wxString& name) {
        SetCurrentHookName("KeyEventHandler");
        TArgument usedUp;
        usedUp.SetType(A_BOOL);
        TArgument* results[] = {&usedUp};
        // The result is read only after a call that succeeded, so a handler that fails leaves the
        // event to the next one.
        return CallLuaHook(name.ToUTF8().c_str(), arguments, results) && usedUp.GetBool();
    });
}

} // namespace

wxString GetControllerAxisName(int axis)
{
    // Indexed by SDL's game controller axis number, so the order must stay; an axis outside 0 to 5
    // gets an empty name, which makes ControllerAxisHandler drop the event.
    static const char16_t* const kNames[] = {u"LEFTX", u"LEFTY", u"RIGHTX", u"RIGHTY", u"TRIGGERLEFT", u"TRIGGERRIGHT"};
    if (axis < 0 || axis >= static_cast<int>(std::size(kNames)))
        return {};
    return kNames[axis];
}

int ControllerAxisPercent(int value)
{
    // The axis range is lopsided, so each sign has its own divisor: 32767 gives 100 and -32768
    // gives -100. Division truncates toward zero, so 16384 gives 50 and 300 gives 0.
    return value > 0 ? value * 100 / 32767 : value * 100 / 32768;
}

void TGameControl::ControllerAxisHandler(int axis, int value, int controller)
{
    const wxString name = GetControllerAxisName(axis);
    // The percentage travels as the key, so a key action of kind 6 matches only at exactly its own
    // percentage.
    if (!name.empty())
        KeyEventHandler(6, name, ControllerAxisPercent(value), controller);
}

void TGameControl::ControllerButtonDownHandler(int button, int controller)
{
    KeyEventHandler(4, wxString(), GetControllerButtonCode(button), controller);
}

void TGameControl::ControllerButtonUpHandler(int button, int controller)
{
    KeyEventHandler(5, wxString(), GetControllerButtonCode(button), controller);
}

void TGameControl::KeyEventHandler(int kind, const wxString& text, int key, int value)
{
    if (GetSceneControl().IsChangingScene() || !m_pGame)
        return;
    // The console comes first, then the Lua handlers; an event either of them uses up reaches
    // neither the cutscene skip nor the key actions.
    if (m_pConsole->HandleKeyEvent(kind, text, key, value))
        return;
    if (OfferToLuaHandlers(GetKeyEventHandlers(), kind, text, key, value))
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    const bool cutscene = !game.GetLink(XmlId::GameCutsceneAction).IsEmpty();
    // Tested before the cursor and text-skipping settings, so neither can block the skip.
    if (cutscene && key == kEscape && kind == 2) {
        SkipCutscene();
        return;
    }
    if (!cutscene && !game.GetBool(XmlId::GameHideCursor)) {
        ExecuteKeyAction(kind, key);
        return;
    }
    // A cutscene or a hidden cursor lets only the text-skipping key actions through.
    if (!game.GetBool(XmlId::GameAlwaysAllowSkipText))
        return;
    for (const TKeyAction& record : m_keyActions)
        if (record.m_iKey == key && record.m_iKind == kind) {
            // The first record with this key and kind ends the search even if it adds nothing;
            // later duplicates are not tried.
            if (record.m_bSkipText && IsCurrentTextActive())
                AddAction(record.m_action);
            return;
        }
}

bool TGameControl::ExecuteKeyAction(int kind, int key)
{
    if (!m_pGame)
        return false;
    const TZorObjRef game = m_pGame->GetMainObject();
    for (const TKeyAction& record : m_keyActions) {
        if (record.m_iKey != key || record.m_iKind != kind)
            continue;
        // Text-skipping actions pass both tests below. Any other action waits while a text is
        // active, even when the game allows actions during dialogs.
        if (!record.m_bSkipText) {
            if (IsDialogOpen() && !game.GetBool(XmlId::GameExecuteActionsDuringDialog))
                return false;
            if (IsCurrentTextActive())
                return false;
        }
        return AddAction(record.m_action) != nullptr;
    }
    return false;
}
