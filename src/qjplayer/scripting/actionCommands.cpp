/*
 * Implements four script commands that start and stop actions and animations, and registers them
 * with Lua. In each command Do copies the call's arguments into members and then calls Execute,
 * which passes them to the runtime functions. The start commands hand the resulting row back to
 * the script, the stop commands return no object. The Define functions describe each command's
 * arguments, and their order has to match the positions Do reads.
 */
#include "qjplayer/scripting/actionCommands.h"

#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// The names are namespace-scope pointers because RegisterCommandClass takes their addresses as
// template arguments, where a string literal is not allowed.
constexpr const char* kStartActionName = "startAction";
constexpr const char* kStopActionName = "stopAction";
constexpr const char* kStartAnimationName = "startAnimation";
constexpr const char* kStopAnimationName = "stopAnimation";

/// A command whose first argument is the object it works on.
class TObjectCommand : public TCommand
{
  protected:
    // Without a first argument m_object keeps its value, which is a default-constructed reference
    // on a fresh command.
    void TakeObject()
    {
        if (const TArgument* object = Argument(0))
            m_object = object->GetObject();
    }
    TZorObjRef m_object;
};

class CmdStartAction final : public TObjectCommand
{
  public:
    bool Do() override
    {
        TakeObject();
        return Execute();
    }
    // Works from the members alone, so it must run after m_object has been set, as Do does.
    bool Execute() override
    {
        const THAction* running = AddAction(m_object);
        // Both branches need the same type, hence the cast to the row reference. When no action
        // comes back, the script gets an empty reference and the command still returns true.
        ReturnObject(running ? static_cast<const TZorObjRef&>(*running) : TZorObjRef());
        return true;
    }
};

class CmdStopAction final : public TObjectCommand
{
  public:
    bool Do() override
    {
        TakeObject();
        return Execute();
    }
    bool Execute() override
    {
        // Only the row a start returned matches; a definition stops nothing.
        StopAction(m_object, false);
        return true;
    }
};

class CmdStartAnimation final : public TObjectCommand
{
  public:
    bool Do() override
    {
        TakeObject();
        // Position 1 is the optional argument that DefineStartAnimation declares after the
        // animation. The flag is assigned on each Do, so leaving the argument out gives false even
        // if an earlier call on the same command had set it to true.
        const TArgument* reverse = Argument(1);
        m_bReverse = reverse && reverse->GetBool();
        return Execute();
    }
    bool Execute() override
    {
        const TGAnimation* running = StartAnimation(m_object, m_bReverse);
        // As with startAction, a null result becomes an empty reference and not a failed command.
        ReturnObject(running ? static_cast<const TZorObjRef&>(*running) : TZorObjRef());
        return true;
    }

  private:
    bool m_bReverse = false;
};

class CmdStopAnimation final : public TObjectCommand
{
  public:
    bool Do() override
    {
        TakeObject();
        return Execute();
    }
    bool Execute() override
    {
        // Nothing is reported back to the script about whether an animation was hidden; the
        // command returns true either way.
        HideActionAnimation(m_object);
        return true;
    }
};

// Shared by startAction and stopAction. It has to be the first argument added, because TakeObject
// reads the object from position 0.
void DefineActionArgument(TArgSyntax& syntax)
{
    syntax.AddArgument(A_OBJECT, true);
    syntax.AddArgumentDoc(u"action", u"Gloamcrest object which specifies an action.");
}

void DefineAnimationArgument(TArgSyntax& syntax)
{
    syntax.AddArgument(A_OBJECT, true);
    syntax.AddArgumentDoc(u"animation", u"Gloamcrest object which specifies an animation.");
}

void DefineStartAction(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Starts an action. If the action is already running a new active action for the action "
                          u"data object is started.");
    DefineActionArgument(syntax);
    syntax.AddResult(u"gloamcrestObject", u"The gloamcrest object representing the active action.");
    syntax.AddExample(u"", u"startAction(\"Scenes[scene_name].SceneObjects[object_name].SceneActions[action_name]\")");
    syntax.AddExample(u"", u"startAction(getObject(\"Actions[action_name]\"))");
}

void DefineStopAction(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Stops a running action. If the action is not found (because it is not running) nothing "
                          u"happens.");
    DefineActionArgument(syntax);
    syntax.AddExample(u"", u"stopAction(\"Scenes[scene_name].SceneObjects[object_name].SceneActions[action_name]\")");
    syntax.AddExample(u"", u"stopAction(getObject(\"Actions[action_name]\"))");
}

void DefineStartAnimation(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Starts an animation. If the animation is already running the existing animation is "
                          u"returned.");
    // The animation is added before the flag so that it takes position 0 and reverse takes
    // position 1.
    DefineAnimationArgument(syntax);
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"reverse", u"If true the animation is played in reverse order. Default value is false.");
    syntax.AddResult(u"gloamcrestObject", u"The gloamcrest object representing the active animation.");
    syntax.AddExample(
        u"", u"startAnimation(\"Scenes[scene_name].SceneObjects[object_name].ObjectAnimations[animation_name]\")");
    syntax.AddExample(u"", u"startAnimation(getObject(\"Animations[animation_name]\"))");
}

void DefineStopAnimation(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Stops a running animation. If the animation is preloaded but not active or not active "
                          u"at all then nothing happens.");
    DefineAnimationArgument(syntax);
    syntax.AddExample(
        u"", u"stopAnimation(\"Scenes[scene_name].SceneObjects[object_name].ObjectAnimations[animation_name]\")");
    syntax.AddExample(u"", u"stopAnimation(getObject(\"Animations[animation_name]\"))");
}

} // namespace

// Ties the command class, its script name and the function that describes its syntax together in
// one registration; the other three Register functions follow the same pattern.
void RegisterStartAction(lua_State* L)
{
    RegisterCommandClass<CmdStartAction, &kStartActionName>(L, &DefineStartAction, kPlayerCommandGroup);
}

void RegisterStopAction(lua_State* L)
{
    RegisterCommandClass<CmdStopAction, &kStopActionName>(L, &DefineStopAction, kPlayerCommandGroup);
}

void RegisterStartAnimation(lua_State* L)
{
    RegisterCommandClass<CmdStartAnimation, &kStartAnimationName>(L, &DefineStartAnimation, kPlayerCommandGroup);
}

void RegisterStopAnimation(lua_State* L)
{
    RegisterCommandClass<CmdStopAnimation, &kStopAnimationName>(L, &DefineStopAnimation, kPlayerCommandGroup);
}
