/*
 * Turns the event, hook and input names that Lua scripts pass into numbers, taken from each name's
 * position in a table, and acts on that number. A command works in two steps: Do copies the
 * arguments into members and refuses an unknown name with a warning, then Execute works from those
 * members. Animation handlers and five of the seven hooks are stored through free functions, while
 * the other registrations need a running game control and fail without one. createEvent either
 * feeds the game controller's sticks directly or pushes an SDL event. The Define functions declare
 * the arguments in the order in which Do reads them by index.
 */
#include "qjplayer/scripting/eventCommands.h"

#include <SDL.h>

#include <iterator>
#include <vector>

#include "baselib/log.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/textGame.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// RegisterCommandClass takes the address of the name as a template argument, so each name must be
// an object with static storage; a string literal could not be passed there.
constexpr const char* kRegisterEventHandlerName = "registerEventHandler";
constexpr const char* kUnregisterEventHandlerName = "unregisterEventHandler";
constexpr const char* kRegisterHookFunctionName = "registerHookFunction";
constexpr const char* kCreateEventName = "createEvent";

/// The event names by kind.
constexpr const char16_t* kEventNames[] = {u"animationStarted", u"animationStopped", u"textStarted",
                                           u"textStopped",      u"mainLoop",         u"mouseEvent",
                                           u"keyEvent",         u"engineEvent"};

/// The hook names in the order they are tried.
enum eScriptHookKind : int {
    // The values count up from 0 because IndexOfName's result is stored as the kind without any
    // translation. A new hook needs its enumerator and its name at the same position.
    eHookTextPosition,
    eHookActionText,
    eHookCharacterAnimationIndex,
    eHookSceneMousePosition,
    eHookTextRender,
    eHookTextText,
    eHookRenderObject,
};
// Runs parallel to eScriptHookKind: "textRender" is found at index 4, which is eHookTextRender.
// Swapping two names here would silently store functions under the wrong hook.
constexpr const char16_t* kHookNames[] = {u"setTextPosition", u"getActionText", u"getCharacterAnimationIndex",
                                          u"sceneMousePosition", u"textRender", u"textText", u"renderObject"};

/// The events createEvent makes, in the order they are tried.
enum eCreatedEvent : int {
    // The six button events must stay first and in this order, since Execute picks the button by
    // comparing ranges of these values.
    eCreateLeftDown,
    eCreateLeftUp,
    eCreateMiddleDown,
    eCreateMiddleUp,
    eCreateRightDown,
    eCreateRightUp,
    eCreateWheelDown,
    eCreateWheelUp,
    eCreateKeyDown,
    eCreateKeyUp,
    // The two stick moves are the kinds that never become an SDL event; Execute hands them to the
    // game controller and returns early.
    eCreateAxisMouseMove,
    eCreateAxisCharacterMove,
    eCreateControllerKeyDown,
    eCreateControllerKeyUp,
    // Has no case label of its own in Execute and is handled by the default branch, so a kind
    // added to this list needs its own case there.
    eCreateControllerAxis,
};
// Runs parallel to eCreatedEvent: the position of a name is its kind, so "eEvtKeyDown" at index 8
// gives eCreateKeyDown.
constexpr const char16_t* kCreatedEventNames[] = {
    u"eEvtMouseLeftButtonDown",     u"eEvtMouseLeftButtonUp",           u"eEvtMouseMiddleButtonDown",
    u"eEvtMouseMiddleButtonUp",     u"eEvtMouseRightButtonDown",        u"eEvtMouseRightButtonUp",
    u"eEvtMouseWheelDown",          u"eEvtMouseWheelUp",                u"eEvtKeyDown",
    u"eEvtKeyUp",                   u"eEvtControllerAxisMouseMove",     u"eEvtControllerAxisCharacterMove",
    u"eEvtControllerKeyDown",       u"eEvtControllerKeyUp",             u"eEvtControllerAxis",
};

/// The index of name in names (exact, case-sensitive), or -1.
template <size_t N> int IndexOfName(const char16_t* const (&names)[N], const wxString& name)
{
    // N is deduced from the array, so a table can grow without a count to maintain. The first
    // match wins.
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    // The callers rely on the negative value to tell an unknown name from index 0, which is a
    // valid kind.
    return -1;
}

// Lets Do read a text argument without checking for its presence: a missing one gives an empty
// string and the null pointer is not touched.
wxString StringArgument(const TArgParser& parser, unsigned index)
{
    TArgument* argument = nullptr;
    return parser.GetArgument(index, &argument) ? argument->GetString() : wxString();
}

// The name serves only the warning. A null result has been logged already, so the callers just
// return false.
TGameControl* RunningControl(const wxString& name)
{
    TGameControl* control = GetGameControl();
    if (!control)
        LogAt(eLogWarning, u"No game runs to register the handler '%s'.", name);
    return control;
}

// Stores a Lua function's name for one event kind. The event name and the use of the flags are
// checked in Do before any handler is changed, so a refused call leaves the earlier registrations
// as they were.
class CmdRegisterEventHandler final : public TCommand
{
  public:
    bool Do() override
    {
        const wxString event = StringArgument(m_parser, 0);
        m_handler = StringArgument(m_parser, 1);
        TArgument* codes = nullptr;
        // The result is kept because it is needed twice: to refuse flags for other events, and to
        // decide whether codes may be dereferenced, as it stays null when the argument is absent.
        const bool hasCodes = m_parser.GetArgument(2, &codes);
        m_iKind = GetScriptEventKind(event);
        if (m_iKind < 0) {
            LogAt(eLogWarning, u"Unsupported event '%s'.", event);
            return false;
        }
        // This test has to follow the one for unknown names, so that a misspelt event is reported
        // as unsupported and not as one that takes no flags.
        if (hasCodes && m_iKind != eScriptEventMouse) {
            LogAt(eLogWarning, u"The parameter \"eventFlags\" cannot be specified for the event '%s'.", event);
            return false;
        }
        if (hasCodes) {
            m_codes = codes->GetIntList();
        } else {
            // Without flags the handler gets the 18 codes 1 to 18, both ends included. The list is
            // filled for the other event kinds too, but only the mouse case in Execute reads it.
            for (int32_t code = 1; code <= 18; ++code)
                m_codes.push_back(code);
        }
        return Execute();
    }
    bool Execute() override
    {
        // The two animation handlers are set through free functions, so they are dealt with before
        // the game control is fetched and can be registered while no game runs.
        if (m_iKind == eScriptEventAnimationStarted) {
            SetAnimationStartedHandler(m_handler);
            return true;
        }
        if (m_iKind == eScriptEventAnimationStopped) {
            SetAnimationStoppedHandler(m_handler);
            return true;
        }
        // From here on the handler is stored in the game control, so without one nothing is
        // registered and the command fails.
        TGameControl* control = RunningControl(m_handler);
        if (!control)
            return false;
        switch (m_iKind) {
        case eScriptEventTextStarted:
            control->SetTextStartedHandler(m_handler);
            break;
        case eScriptEventTextStopped:
            control->SetTextStoppedHandler(m_handler);
            break;
        case eScriptEventMainLoop:
            control->RegisterMainLoopHandler(m_handler);
            break;
        case eScriptEventMouse:
            // The mouse handler is the one kind stored together with a list of codes; the key and
            // engine handlers are passed by name alone.
            control->AddMouseEventHandler(m_handler, m_codes);
            break;
        case eScriptEventKey:
            control->AddKeyEventHandler(m_handler);
            break;
        // After Do's check only eScriptEventEngine gets here: the two animation kinds returned
        // earlier and the kinds from text to key have their own cases.
        default:
            control->AddEngineEventHandler(m_handler);
            break;
        }
        return true;
    }

  private:
    int m_iKind = -1;
    wxString m_handler;
    // The mouse event codes the handler is registered for, either the script's own list or the
    // default one built in Do.
    std::vector<int32_t> m_codes;
};

// Takes a handler's name out of the main-loop, mouse, key or engine handlers. The animation and
// text events are refused, as this command has no removal for them.
class CmdUnregisterEventHandler final : public TCommand
{
  public:
    bool Do() override
    {
        const wxString event = StringArgument(m_parser, 0);
        m_handler = StringArgument(m_parser, 1);
        m_iKind = GetScriptEventKind(event);
        // One comparison refuses both unknown names (-1) and the animation and text kinds (0 to
        // 3). "textStopped" is 3 and is refused, "mainLoop" is 4 and passes. It depends on the
        // removable kinds being numbered from eScriptEventMainLoop upwards.
        if (m_iKind < eScriptEventMainLoop) {
            LogAt(eLogWarning, u"Unsupported event '%s'.", event);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        // Each of the removable kinds lives in the game control, so unlike registration there is
        // no branch that works without a running game.
        TGameControl* control = RunningControl(m_handler);
        if (!control)
            return false;
        if (m_iKind == eScriptEventMainLoop)
            control->UnregisterMainLoopHandler(m_handler);
        else if (m_iKind == eScriptEventMouse)
            control->RemoveMouseEventHandler(m_handler);
        else if (m_iKind == eScriptEventKey)
            control->RemoveKeyEventHandler(m_handler);
        else
            control->RemoveEngineEventHandler(m_handler);
        return true;
    }

  private:
    int m_iKind = -1;
    wxString m_handler;
};

// Stores a Lua function's name for one hook. Each setter receives just the name; whether such a
// function exists is not checked here.
class CmdRegisterHookFunction final : public TCommand
{
  public:
    bool Do() override
    {
        const wxString hook = StringArgument(m_parser, 0);
        m_function = StringArgument(m_parser, 1);
        m_iKind = IndexOfName(kHookNames, hook);
        if (m_iKind < 0) {
            LogAt(eLogWarning, u"Unsupported hook '%s'.", hook);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        // These five hooks are set through free functions and return from inside the switch, so
        // they need no running game. The default case lets the scene mouse position and the action
        // text go on to the part that does.
        switch (m_iKind) {
        case eHookTextPosition:
            SetTextPositionHook(m_function);
            return true;
        case eHookCharacterAnimationIndex:
            SetCharacterDirectionHook(m_function);
            return true;
        case eHookTextRender:
            SetTextRenderHook(m_function);
            return true;
        case eHookTextText:
            SetTextTextHook(m_function);
            return true;
        case eHookRenderObject:
            SetObjectRenderHook(m_function);
            return true;
        default:
            break;
        }
        // Only eHookSceneMousePosition and eHookActionText remain here, and both belong to objects
        // reached through the game control.
        TGameControl* control = RunningControl(m_function);
        if (!control)
            return false;
        if (m_iKind == eHookSceneMousePosition) {
            control->SetSceneMousePositionHook(m_function);
            return true;
        }
        // The hook is a feature of TGActionText, while the control hands out a reference whose
        // class may differ. Casting the address makes a mismatch give null, where casting the
        // reference would throw; in that case no hook is stored and the command still succeeds.
        if (auto* actionText = dynamic_cast<TGActionText*>(&control->GetActionText()))
            actionText->SetActionTextHook(m_function);
        return true;
    }

  private:
    int m_iKind = -1;
    wxString m_function;
};

// Produces input on behalf of a script. The three optional arguments are shared by event kinds
// that read them differently, so what a member holds is decided by the case in Execute that uses
// it.
class CmdCreateEvent final : public TCommand
{
  public:
    bool Do() override
    {
        const wxString event = StringArgument(m_parser, 0);
        // An omitted number counts as 0, so a key event without a fourth argument carries no
        // modifiers, and a controller event without one carries 0 as its device.
        m_iThreshold = 0;
        m_iAcceleration = 0;
        TArgument* argument = nullptr;
        if (m_parser.GetArgument(1, &argument))
            m_position = argument->GetPoint();
        if (m_parser.GetArgument(2, &argument))
            m_iThreshold = argument->GetInt();
        if (m_parser.GetArgument(3, &argument))
            m_iAcceleration = argument->GetInt();
        // The optional arguments are read before the name is looked up, but they have no effect
        // until Execute, so an unknown name still produces no input.
        m_iKind = IndexOfName(kCreatedEventNames, event);
        if (m_iKind < 0) {
            LogAt(eLogWarning, u"Unsupported event '%s'.", event);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        SDL_Event event;
        // SDL_Event is a union and each case fills in only a few fields. Clearing it first makes
        // the remaining ones 0, where they would otherwise hold leftover stack contents.
        SDL_zero(event);
        switch (m_iKind) {
        case eCreateAxisMouseMove:
        case eCreateAxisCharacterMove: {
            // The control is fetched directly and not through RunningControl, so a stick move
            // without a running game logs no warning.
            TGameControl* control = GetGameControl();
            TGameController* controller = control ? control->GetGameController() : nullptr;
            // The cursor stick takes position, threshold and acceleration; the walk stick has no
            // use for the acceleration. With no controller both calls are skipped.
            if (controller && m_iKind == eCreateAxisMouseMove)
                controller->SetCursorStick(m_position.x, m_position.y, m_iThreshold, m_iAcceleration);
            else if (controller)
                controller->SetWalkStick(m_position.x, m_position.y, m_iThreshold);
            // This branch pushes nothing, so it gives its own result and leaves before
            // SDL_PushEvent. The script gets true whether or not a controller took the values.
            ReturnBool(true);
            return true;
        }
        case eCreateLeftDown:
        case eCreateMiddleDown:
        case eCreateRightDown:
        case eCreateLeftUp:
        case eCreateMiddleUp:
        case eCreateRightUp: {
            const bool down = m_iKind == eCreateLeftDown || m_iKind == eCreateMiddleDown || m_iKind == eCreateRightDown;
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            // Each comparison covers a down and up pair. eCreateMiddleDown is 2: it is above
            // eCreateLeftUp (1) but not above eCreateMiddleUp (3), so it gives the middle button.
            // Whatever is left, 4 or 5, is the right button.
            event.button.button = m_iKind <= eCreateLeftUp     ? SDL_BUTTON_LEFT
                                  : m_iKind <= eCreateMiddleUp ? SDL_BUTTON_MIDDLE
                                                               : SDL_BUTTON_RIGHT;
            break;
        }
        case eCreateWheelDown:
        case eCreateWheelUp:
            event.type = SDL_MOUSEWHEEL;
            // SDL counts wheel movement away from the user as positive, so up is 1 and down is -1,
            // one step for each call.
            event.wheel.y = m_iKind == eCreateWheelUp ? 1 : -1;
            break;
        case eCreateKeyDown:
        case eCreateKeyUp:
            event.type = m_iKind == eCreateKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            // For key events the threshold argument carries the SDL key code and the acceleration
            // argument the modifier bits, of which the low 16 fit the field.
            event.key.keysym.sym = m_iThreshold;
            event.key.keysym.mod = static_cast<Uint16>(m_iAcceleration & 0xFFFF);
            break;
        case eCreateControllerKeyDown:
        case eCreateControllerKeyUp:
            event.type = m_iKind == eCreateControllerKeyDown ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
            // Here the threshold argument is the button number and the acceleration argument the
            // controller's instance id. Only the low 8 bits of the button are kept, so 260 would
            // arrive as 4.
            event.cbutton.button = static_cast<Uint8>(m_iThreshold & 0xFF);
            event.cbutton.which = m_iAcceleration;
            break;
        // Only eCreateControllerAxis gets here, because Do refuses unknown names and the other
        // kinds have cases. The threshold argument is the axis number and the acceleration
        // argument the controller's id.
        default:
            event.type = SDL_CONTROLLERAXISMOTION;
            event.caxis.axis = static_cast<Uint8>(m_iThreshold & 0xFF);
            // One axis has a single value, so only x is used and y is ignored. The field is a
            // signed 16-bit number, which limits useful values to -32768 to 32767.
            event.caxis.value = static_cast<Sint16>(m_position.x);
            event.caxis.which = m_iAcceleration;
            break;
        }
        bool pushed = true;
        // SDL copies the event into its queue, so the local may go out of scope afterwards. Only a
        // negative return is an error; 0 means that an event filter dropped the event, and the
        // script still gets true for it.
        if (SDL_PushEvent(&event) < 0) {
            LogAt(eLogWarning, u"Event can't be pushed: %s", FromUTF8(SDL_GetError()));
            pushed = false;
        }
        // A failed push is told to the script through the result value while the command itself
        // succeeds. Only an unknown event name makes the command fail.
        ReturnBool(pushed);
        return true;
    }

  private:
    int m_iKind = -1;
    // The stick position for the two axis moves; for eCreateControllerAxis its x is the axis
    // value. The button, wheel and key events do not read it.
    wxPoint m_position;
    // The threshold of a stick move, but a key code, controller button or axis number for the SDL
    // events that use it.
    int m_iThreshold = 0;
    // The acceleration of the cursor stick, but the modifiers of a key event or the controller id
    // of a controller event.
    int m_iAcceleration = 0;
};

// The order of the AddArgument calls gives the indices used in Do: 0 is the event, 1 the handler,
// 2 the flags. The flags are the only argument declared with false, and Do fills in a default list
// when they are missing.
void DefineRegisterEventHandler(TArgSyntax& syntax)
{
    syntax.SetVersion(u"3.6");
    syntax.SetDescription(u"Registers an event handler function for a specific event.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"event", u"The event which triggers the event handler to be called. Currently supported "
                                    u"events: \"mainLoop\", \"mouseEvent\", \"keyEvent\", \"animationStarted\", "
                                    u"\"animationStopped\", \"textStarted\", \"textStopped\"");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"eventHandler",
                          u"The name of the lua function which is called when the event occurs. \"mainLoop\": no "
                          u"arguments; \"animationStarted\", \"animationStopped\", \"textStarted\", \"textStopped\": "
                          u"the affected object; \"mouseEvent\": mouse event and position; \"keyEvent\": eventType, "
                          u"character, keycode and modifiers, returning true when the key event is not handled by "
                          u"the engine.");
    syntax.AddArgument(A_INTLIST, false);
    syntax.AddArgumentDoc(u"eventFlags",
                          u"Can only be specified for \"mouseEvent\": a list of mouse events where the event handler "
                          u"is called (eEvtMouseMove to eEvtMouseWheelDown). Without it the handler is registered "
                          u"for all mouse events.");
    syntax.AddExample(u"mainLoop", u"function onMainLoop()\nend\nregisterEventHandler(\"mainLoop\", \"onMainLoop\")");
    syntax.AddExample(u"mouseEvent", u"function onWheel(event, position)\nend\n"
                                     u"registerEventHandler(\"mouseEvent\", \"onWheel\", {eEvtMouseWheelUp, "
                                     u"eEvtMouseWheelDown})");
    syntax.AddExample(u"keyEvent", u"function onKey(eventType, character, keycode, modifiers)\n  return keycode == "
                                   u"eKeyEscape\nend\nregisterEventHandler(\"keyEvent\", \"onKey\")");
}

// Two arguments in the same order as for registering, without flags: a mouse handler is removed by
// its name, not by single event codes.
void DefineUnregisterEventHandler(TArgSyntax& syntax)
{
    syntax.SetVersion(u"4.0");
    syntax.SetDescription(u"Unregisters an event handler function for a specific event.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"event", u"The event which triggers the event handler to be called. Currently supported "
                                    u"events: \"mainLoop\", \"mouseEvent\"");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"eventHandler", u"The name of the lua function which is called when the event occurs. ");
    syntax.AddExample(u"mainLoop", u"registerEventHandler(\"mainLoop\", \"onMainLoop\")\n"
                                   u"unregisterEventHandler(\"mainLoop\", \"onMainLoop\")");
}

// Argument 0 is the hook and 1 the function, as Do reads them. Both are declared with true, since
// a registration needs the pair.
void DefineRegisterHookFunction(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Registers a hook function for a specific operation.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"hook", u"The operation for which the hook function should be called. \"setTextPosition\": "
                                   u"placing a text; \"getActionText\": the action text; \"getWalkAnimationIndex\": the "
                                   u"walk animation of a character.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"hookFunction",
                          u"The name of the lua function which is called when the hook is executed. "
                          u"\"setTextPosition\": the text object, returning true when the script placed the text; "
                          u"\"getActionText\": the mouse position, returning the action text; "
                          u"\"getCharacterAnimationIndex\": the character, the animation type and the direction, "
                          u"returning the walk animation index.");
    syntax.AddExample(u"setTextPosition", u"function placeText(text)\n  -- 10 pixels below the character\n  return "
                                          u"true\nend\nregisterHookFunction(\"setTextPosition\", \"placeText\")");
    syntax.AddExample(u"getActionText", u"function actionText(position)\n  return \"\"\nend\n"
                                        u"registerHookFunction(\"getActionText\", \"actionText\")");
}

// The last three arguments carry the names of their stick use, though key and controller events
// reuse them. In the example {x=modifiers, y=0}, 19, 9 becomes position, threshold 19 and
// acceleration 9 of the cursor stick.
void DefineCreateEvent(TArgSyntax& syntax)
{
    syntax.SetVersion(u"4.3");
    syntax.SetDescription(u"Create the requested event.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"event", u"Create requested event. Currently supported properties: eEvtMouseLeftButtonDown, "
                                    u"eEvtMouseLeftButtonUp, eEvtMouseMiddleButtonDown, eEvtMouseMiddleButtonUp, "
                                    u"eEvtMouseRightButtonDown, eEvtMouseRightButtonUp, eEvtMouseWheelDown, "
                                    u"eEvtMouseWheelUp, eEvtControllerAxisMouseMove, eEvtControllerAxisCharacterMove");
    syntax.AddArgument(A_POINT, false);
    syntax.AddArgumentDoc(u"controllerAxisPos",
                          u"Controller axis position. controller axis position for controller events.");
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"controllerAxisThreshold", u"Controller axis threshold. controller axis threshold.");
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"controllerAxisMouseAcceleration",
                          u"Controller axis mouse move acceleration. controller axis mouse acceleration.");
    syntax.AddResult(u"success", u"True if the value was set successfully, false if the operation failed.");
    syntax.AddExample(u"function onKey(eventType, character, keycode, modifiers)",
                      u"function onKey(eventType, character, keycode, modifiers)\n"
                      u"  if eventType == eEvtControllerKeyDown and character == \"A\" then\n"
                      u"    createEvent(\"eEvtMouseLeftButtonDown\")\n"
                      u"  elseif eventType == eEvtControllerKeyUp and character == \"A\" then\n"
                      u"    createEvent(\"eEvtMouseLeftButtonUp\")\n"
                      u"  elseif eventType == eEvtControllerAxis and character == \"RIGHTX\" then\n"
                      u"    createEvent(\"eEvtControllerAxisMouseMove\", {x=modifiers, y=0}, 19, 9)\n"
                      u"  elseif eventType == eEvtControllerAxis and character == \"LEFTX\" then\n"
                      u"    createEvent(\"eEvtControllerAxisCharacterMove\", {x=modifiers, y=0}, 25)\n"
                      u"  end\n  return false\nend");
}

} // namespace

int GetScriptEventKind(const wxString& event)
{
    // The index is the kind itself, so kEventNames must keep the order of eScriptEventKind:
    // "mainLoop" stands at index 4, the value of eScriptEventMainLoop. Since savegames use these
    // numbers too, new events belong at the end of both.
    return IndexOfName(kEventNames, event);
}

// Ties three things together for this Lua state: the class that runs the command, the name scripts
// call it by, and the function that declares its arguments. The other registrations below follow
// the same pattern.
void RegisterRegisterEventHandler(lua_State* L)
{
    RegisterCommandClass<CmdRegisterEventHandler, &kRegisterEventHandlerName>(L, &DefineRegisterEventHandler,
                                                                               kPlayerCommandGroup);
}

void RegisterUnregisterEventHandler(lua_State* L)
{
    RegisterCommandClass<CmdUnregisterEventHandler, &kUnregisterEventHandlerName>(L, &DefineUnregisterEventHandler,
                                                                                   kPlayerCommandGroup);
}

void RegisterRegisterHookFunction(lua_State* L)
{
    RegisterCommandClass<CmdRegisterHookFunction, &kRegisterHookFunctionName>(L, &DefineRegisterHookFunction,
                                                                               kPlayerCommandGroup);
}

void RegisterCreateEvent(lua_State* L)
{
    RegisterCommandClass<CmdCreateEvent, &kCreateEventName>(L, &DefineCreateEvent, kPlayerCommandGroup);
}
