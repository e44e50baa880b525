/*
 * Turns two script calls into tweens that the game control runs. Each command's Do reads its
 * arguments by index into members, refuses unusable ones with a logged warning, and then calls
 * Execute, which builds the Tween values from the members alone and hands them to the game
 * control. The Define functions declare the same arguments in the same order, so an index in Do
 * and its declaration must change together. Without a game control the call still counts as done,
 * and the tween is dropped.
 */
#include "qjplayer/scripting/tweenCommands.h"

#include <string>

#include "baselib/log.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/tweens.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/scripting/commandArguments.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// RegisterCommandClass takes the address of this pointer as a template argument, so it has to stay
// a namespace-scope object; a local variable or a bare string literal would not compile there.
constexpr const char* kStartTweenName = "startTween";
constexpr const char* kStartObjectTweenName = "startObjectTween";

/// The easing of the argument at index; false (logged) outside the catalogue.
bool TakeTweenEasing(const TArgParser& parser, unsigned index, TEasingPointer& easing)
{
    // A missing easing reads as -1 and takes the same path as a wrong number: FindEasing's null
    // decides, so the range of valid numbers is not repeated here.
    const int32_t number = IntArgumentOr(parser, index, -1);
    easing = FindEasing(number);
    if (!easing) {
        LogAt(eLogWarning, u"Unsupported property '%d'.", number);
        return false;
    }
    return true;
}

// The preset is returned only when GivenArgument yields null; a given 0 is kept as 0.
float FloatArgumentOr(const TArgParser& parser, unsigned index, float preset)
{
    const TArgument* argument = GivenArgument(parser, index);
    return argument ? argument->GetFloat() : preset;
}

// Tweens a Lua variable that is known to the game control by name only; the start value comes from
// the script's argument, not from reading the variable.
class CmdStartTween final : public TCommand
{
  public:
    bool Do() override
    {
        m_name = StringArgumentOr(m_parser, 0).ToUTF8();
        m_fFrom = FloatArgumentOr(m_parser, 1, 0.0f);
        m_fTo = FloatArgumentOr(m_parser, 2, 0.0f);
        m_fDuration = FloatArgumentOr(m_parser, 3, 0.0f);
        m_bRepeat = BoolArgumentOr(m_parser, 5, false);
        m_bReverse = BoolArgumentOr(m_parser, 6, false);
        // Kept with the call; nothing runs it when the tween ends.
        m_onFinish = StringArgumentOr(m_parser, 7).ToUTF8();
        // The easing is checked last, and a refused one stops before Execute, so no tween with a
        // null easing function is added.
        return TakeTweenEasing(m_parser, 4, m_easing) && Execute();
    }
    bool Execute() override
    {
        // A missing game control is not an error for the script: nothing is added and the command
        // reports success.
        if (TGameControl* control = GetGameControl())
            control->AddVariableTween(Tween(m_fFrom, m_fTo, m_fDuration, m_easing, m_bRepeat, m_bReverse), m_name);
        return true;
    }

  private:
    std::string m_name;
    float m_fFrom = 0.0f;
    float m_fTo = 0.0f;
    float m_fDuration = 0.0f;
    TEasingPointer m_easing = nullptr;
    bool m_bRepeat = false;
    bool m_bReverse = false;
    std::string m_onFinish;
};

/// The start or end of an object tween: a number or a point.
struct TTweenEnd {
    // Tells which of the next two fields holds the value: at when true, number when false. The
    // other field keeps its default and must not be read.
    bool point = false;
    float number = 0.0f;
    wxPoint at{0, 0};

    /// False for a value of neither form.
    bool Take(const TArgument* argument)
    {
        if (!argument)
            return false;
        // Both number types end up as float, so a script may mix them: from 0 to 2.5 gives two
        // ends of the same form.
        if (argument->GetType() == A_FLOAT || argument->GetType() == A_INT) {
            point = false;
            number = argument->GetType() == A_INT ? static_cast<float>(argument->GetInt()) : argument->GetFloat();
            return true;
        }
        if (argument->GetType() == A_POINT) {
            point = true;
            at = argument->GetPoint();
            return true;
        }
        // Any other type leaves the fields as they were, so the caller has to drop the end rather
        // than use it.
        return false;
    }
};

// Tweens a field of an engine object. The form of the two ends, not the type of the field, decides
// whether one or two value tracks are built.
class CmdStartObjectTween final : public TCommand
{
  public:
    bool Do() override
    {
        // Without a target argument the reference stays default-constructed, and Execute passes it
        // on as it is.
        if (const TArgument* target = Argument(0))
            m_target = target->GetObject();
        m_iField = IntArgumentOr(m_parser, 1, 0);
        // A value of neither form, or two of different forms, would leave the tween nothing to read.
        if (!m_from.Take(Argument(2)) || !m_to.Take(Argument(3)) || m_from.point != m_to.point) {
            // Reached for a missing end, for an end of another type, and for a mix such as from 0
            // to {x=100,y=0}. Both Take calls come before the comparison, since point means
            // nothing until they have succeeded.
            LogAt(eLogWarning, u"startObjectTween needs a number or a point as both start and end value.");
            return false;
        }
        m_fDuration = FloatArgumentOr(m_parser, 4, 0.0f);
        m_bRepeat = BoolArgumentOr(m_parser, 6, false);
        m_bReverse = BoolArgumentOr(m_parser, 7, false);
        return TakeTweenEasing(m_parser, 5, m_easing) && Execute();
    }
    bool Execute() override
    {
        TGameControl* control = GetGameControl();
        if (!control)
            return true;
        // Do has made sure both ends share one form, so looking at the start value is enough.
        if (m_from.point) {
            // Each axis gets its own tween with the same duration, easing and flags, which keeps
            // the two in step. From {x=0,y=50} to {x=100,y=0}, y runs 50 to 0 while x runs 0 to
            // 100.
            const Tween y(m_from.at.y, m_to.at.y, m_fDuration, m_easing, m_bRepeat, m_bReverse);
            const Tween x(m_from.at.x, m_to.at.x, m_fDuration, m_easing, m_bRepeat, m_bReverse);
            control->AddObjectTween(ObjectTween(x, m_target, m_iField, y));
            return true;
        }
        const Tween x(m_from.number, m_to.number, m_fDuration, m_easing, m_bRepeat, m_bReverse);
        // A number needs one track, but the ObjectTween is built from two. This constant 0 to 0
        // fills the second place, with a real easing function rather than null.
        const Tween placeholder(0.0, 0.0, 0.0, FindEasing(easeNoneIn), false, false);
        control->AddObjectTween(ObjectTween(x, m_target, m_iField, placeholder));
        return true;
    }

  private:
    TZorObjRef m_target;
    int32_t m_iField = 0;
    TTweenEnd m_from;
    TTweenEnd m_to;
    float m_fDuration = 0.0f;
    TEasingPointer m_easing = nullptr;
    bool m_bRepeat = false;
    bool m_bReverse = false;
};

// Declaration order sets the indexes that Do reads: 0 target, 1 from, 2 to, 3 duration, 4 easing,
// 5 repeat, 6 reverse, 7 on finish. An argument inserted in the middle shifts the later ones.
void DefineStartTween(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Start tween on lua variable, easing functions: ");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"target", u"variable target");
    syntax.AddArgument(A_FLOAT, true);
    syntax.AddArgumentDoc(u"from", u"");
    syntax.AddArgument(A_FLOAT, true);
    syntax.AddArgumentDoc(u"to", u"");
    syntax.AddArgument(A_FLOAT, true);
    syntax.AddArgumentDoc(u"duration", u"");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"easing type", u"");
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"repeat", u"");
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"reverse repeat", u"");
    syntax.AddArgument(A_STRING, false);
    syntax.AddArgumentDoc(u"on finish", u"");
    syntax.AddExample(u"tween variable q to 3", u"startTween(\"q\", q, 3, 3000, easeBackInOut)");
}

void DefineStartObjectTween(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Start tween on data structure object");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_OBJECT, true);
    syntax.AddArgumentDoc(u"target", u"target object");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"targetfield", u"target field, supports int, float, point");
    // Declared as a variant because a number and a point are both welcome; TTweenEnd::Take does
    // the narrowing when the command runs.
    syntax.AddArgument(A_VARIANT, true);
    syntax.AddArgumentDoc(u"from", u"");
    syntax.AddArgument(A_VARIANT, true);
    syntax.AddArgumentDoc(u"to", u"");
    syntax.AddArgument(A_FLOAT, true);
    syntax.AddArgumentDoc(u"duration", u"");
    // The easing sits at index 5 here but at 4 in startTween, because the target takes two
    // arguments, object and field.
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"easing type", u"");
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"repeat", u"");
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"reverse repeat", u"");
    syntax.AddExample(u"scroll scene to 100,0", u"startObjectTween(game,QGameScrollPosition,game:getPoint("
                                                u"QGameScrollPosition),{x=100,y=0},3000,easeBackInOut)");
}

} // namespace

void RegisterStartTween(lua_State* L)
{
    RegisterCommandClass<CmdStartTween, &kStartTweenName>(L, &DefineStartTween, kPlayerCommandGroup);
}

void RegisterStartObjectTween(lua_State* L)
{
    RegisterCommandClass<CmdStartObjectTween, &kStartObjectTweenName>(L, &DefineStartObjectTween,
                                                                      kPlayerCommandGroup);
}
