// The table of the action parts' own effects, written from each kind's rules (what the kind's
// case writes, and with what value for the part's numbers and links), and its judge.

#include "parteffects.h"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "baselib/wxstring.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace parteffects
{

namespace
{

using TKeyFn = std::string (*)(const TPartView&);
using TValueFn = std::string (*)(const TPartView&);

/// A key (or a glob of keys) the kind writes, and the value it writes; no value: any other than
/// the one before. A key the kind writes only in some states of the world may keep its value.
struct TWrite {
    // JudgePart calls this once for each part, after both snapshots are taken. The result may hold
    // several globs joined by '|'. A write that does not apply to the part returns "(none)", a
    // pattern meant to match no key, and must then also be marked as one that may not happen, or
    // JudgePart reports it as missing.
    TKeyFn key;
    // The function should take the old world from Before, since the rows it can reach through the
    // part's links are live and already show what the part did. JudgePart compares the text
    // exactly, so it has to be written the way the snapshot writes it.
    TValueFn value = nullptr;
    // This excuses only a key that did not change. If a matching key did change and the write has
    // a value, the value is still checked.
    bool may = false;
};

// One kind's full list of permitted changes. A changed key that none of the row's writes matches
// is a failure, so a row with no writes says that the part must leave the whole snapshot as it
// was.
struct TEffectRow {
    // Compared as text with the kind's name in the part view. RowOf takes the first row that
    // matches, so a second row of the same kind would have no effect.
    const char* kind;
    // Writes may overlap. A changed key is checked against every write whose glob matches it, so a
    // broad glob without a value can cover many keys while a narrower write beside it pins down
    // the value of one of them.
    std::vector<TWrite> writes;
    /// What the row leaves to later frames or does not see, when anything.
    const char* note = "";
    /// Where the product's effect departs from the kind's rules and the departure is not mended
    /// yet: printed as an OPEN line, the write it concerns left as one that may not happen.
    const char* open = "";
};

// The text "[empty]" stands for a link to nothing, and rows that expect a cleared link compare
// against the same text. A name is given in UTF-8, the form used for keys and values alike.
std::string Name(const TZorObjRef& row)
{
    return row.IsEmpty() ? std::string("[empty]") : std::string(row.GetName().ToString().ToUTF8());
}

// Reads the running game's own object, not a snapshot. Both pointers are followed unchecked, so a
// game has to be loaded before a row that needs this is judged.
TZorObjRef GameRow()
{
    return GetGameControl()->GetGame()->GetMainObject();
}

// This is the current character at the time of judging, after the part has run. A row for a kind
// that changes the current character has to name it through the part's link instead, as
// CHANGE_CHARACTER does.
TZorObjRef CurrentCharacter()
{
    return GameRow().GetLink(XmlId::GameCurrentCharacter);
}

/// The part's link, or the current character's row when it is empty.
TZorObjRef LinkOrCurrent(const TPartView& p)
{
    // Keys and values of the same row must both go through this helper, otherwise a part with an
    // empty link would have its key built for one character and its value read from another.
    return p.link.IsEmpty() ? CurrentCharacter() : p.link;
}
TZorObjRef AltLinkOrCurrent(const TPartView& p)
{
    // The same default for kinds whose second link names a character: the receiver in
    // GIVE_ALL_ITEMS, the owner in ADD_REMOVE_ITEM, the one who is moved in CHANGE_SCENE.
    return p.altLink.IsEmpty() ? CurrentCharacter() : p.altLink;
}
/// The part's link, or the shown scene's row when it is empty.
TZorObjRef LinkOrShownScene(const TPartView& p)
{
    // The shown scene is asked of the game control when the part is judged. The music, light map,
    // brightness and scrollable area rows use this default.
    return p.link.IsEmpty() ? GetGameControl()->GetCurrentSceneRow() : p.link;
}

// Builds the key of one field of a row. Snapshots are searched by the whole key text, so the
// prefix has to come from the snapshot's own function and not be put together by hand.
std::string Of(const TZorObjRef& row, const char* field)
{
    return SnapshotRowPrefix(row) + "." + field;
}

std::string Int(int value)
{
    return std::to_string(value);
}

// Spelled as the snapshot spells a flag, because expected and seen values are compared as strings.
// The player's own states use "yes" and "no" instead, and their rows write those words out.
std::string Bool(bool value)
{
    return value ? "true" : "false";
}

/// A point's text as the snapshot writes it.
std::string Point(int x, int y)
{
    return Int(x) + "," + Int(y);
}

// Returns true only when both numbers were read. The callers here ignore the result and set their
// variables to 0 first, so a key that is missing, and so reads "(none)", counts as the point 0,0.
bool ParsePoint(const std::string& text, int& x, int& y)
{
    return std::sscanf(text.c_str(), "%d,%d", &x, &y) == 2;
}

/// The direction from the character's place to the target, in whole degrees counterclockwise
/// from the right, the screen's y growing downwards; the factor is the rules' own.
int VectorAngle(int dx, int dy)
{
    // Straight up or down is settled first, since the slope below divides by dx. A target above
    // gives 90, one below gives 270, and a target on the very same spot also gives 270.
    if (dx == 0)
        return dy < 0 ? 90 : 270;
    // The cast cuts toward zero before the quadrant is added, and the factor is a hair below the
    // exact one, so both shape the result. For dx 10, dy -10 the product is just under 45 and the
    // angle becomes 44; with an exact factor or with rounding it would be 45.
    int angle = static_cast<int>(std::atan(-double(dy) / double(dx)) * (180 / 3.141592654));
    // The arctangent covers only the right half, from -90 to 90. Targets on the left get half a
    // turn: dx -10, dy -10 gives -44 + 180 = 136. Targets to the right and below get a full turn
    // to stay positive: dx 10, dy 10 gives -44 + 360 = 316.
    if (dx < 0)
        angle += 180;
    else if (dy >= 0)
        angle += 360;
    // Brings a target exactly to the right, which has just become 0 + 360, back to 0, so the
    // result lies between 0 and 359.
    return angle % 360;
}

/// The keys of the running and defined animations whose rows match the test (a character's
/// outfits' animations, the cursors'), as globs: what a character's or the cursor's handler
/// shows and hides when the part changes what it shows.
template <class TTest> std::string AnimationKeys(TTest test)
{
    // The list is read from the live game, so the patterns cover every defined animation that
    // passes the test, whether or not it was running in either snapshot.
    TZorObjList rows;
    GetGameControl()->GetGame()->GetObjects(eAnimations, rows, false);
    // Starting with a pattern meant to match nothing lets each row below add its globs with a
    // leading '|', and leaves a usable pattern when no animation passes the test.
    std::string keys = "(none)";
    for (TGloamcrestObject* row : rows)
        if (test(TZorObjRef(row).GetParent())) {
            // An animation shows up in three places: its running copies with any number after '#',
            // its own row, and the player's animation entries. All three are covered, because one
            // left out would be reported as a change foreign to the kind.
            const std::string name = Name(TZorObjRef(row));
            keys += "|eActiveAnimations/" + name + "#*|eAnimations/" + name + "#*|player.animation*." + name +
                    ".*";
        }
    return keys;
}

/// A character's animations, and its animation state, which its handler writes with them; as the
/// character object holds them, its animation, those layered on it, their kinds and its outfit.
std::string CharacterShows(const TZorObjRef& character)
{
    // The test receives the animation's parent. The table is checked as well as the owner, so that
    // only an animation belonging to an outfit counts, and only when that outfit belongs to this
    // character.
    return AnimationKeys([&character](const TZorObjRef& outfit) {
               return outfit.GetId().GetTable() == eOutfits && outfit.GetParent() == character;
           }) +
           "|" + Of(character, "CharacterAnimState") + "|player.character." + Name(character) +
           ".animation|player.character." + Name(character) + ".layered|player.character." + Name(character) +
           ".kinds|player.character." + Name(character) + ".outfit";
}

/// What the cursor shows: the running animations the cursor control makes of each cursor, its
/// active and its inactive one, named after the cursor.
std::string CursorShows()
{
    // Covers every cursor and not just the one being shown, as a change of cursor takes away one
    // cursor's animations and brings in another's.
    TZorObjList rows;
    GetGameControl()->GetGame()->GetObjects(eCursors, rows, false);
    std::string keys = "(none)";
    for (TGloamcrestObject* row : rows) {
        const std::string name = Name(TZorObjRef(row));
        // The parentheses are ordinary characters to the matcher and only the star inside them is
        // open. For a cursor named "arrow" this matches "eActiveAnimations/arrow
        // (x)#0.AnimationActive", whatever x is.
        keys += "|eActiveAnimations/" + name + " (*)#*|player.animation*." + name + " (*).*";
    }
    return keys;
}

/// What a scene shown anew changes: the view and its scroll, the music, the animations and
/// characters drawn, the actions the scene starts on being entered.
constexpr const char* kSceneShown =
    "Game.GameScroll*|Game.GameCurrentScene|player.scene|player.scroll*|player.viewSize|player.sceneSize|"
    "player.scrollArea|player.sound.*|eActiveAnimations/*|eAnimations/*.AnimationPosition|player.animation*|"
    "eActiveActions/*|player.action*|player.changingScene|eCharacters/*.CharacterAnimState|"
    "player.character.*.animation|player.character.*.layered|player.character.*.kinds";

/// The character's place as its walk's handler leaves it at once: the target, or, when the
/// target lies on another scene than the character's, where the character stands (no way leads
/// there, and the walk ends where it began).
std::string WalkTarget(const TPartView& p, const std::string& target, const TZorObjRef& targetScene)
{
    // The same default as in the destination key, so that the place read here belongs to the
    // character whose destination is judged.
    const TZorObjRef character = LinkOrCurrent(p);
    // The character's scene is taken from before the part and compared by name. A target without a
    // scene passes straight through. With the character in "hall" and the target in "yard", the
    // expected destination is the place where the character already stood.
    if (!targetScene.IsEmpty() && p.Before(Of(character, "CharacterScene")) != Name(targetScene))
        return p.Before(Of(character, "CharacterPosition"));
    return target;
}

/// The running action's keys.
std::string ActionField(const TPartView& p, const char* field)
{
    // The view's action text is the key prefix of one running copy of the action, including its
    // number after '#', so only the copy that ran the part is looked at.
    return p.action + "." + field;
}

/// The running action's name, as its row's keys hold it.
std::string ActionName(const TPartView& p)
{
    // Takes what lies between the first '/' and the last '#'. In "eActiveActions/open#0" they
    // stand at 14 and 19, so four characters from 15 give "open". Searching for '#' from the end
    // keeps a name whole that has a '#' of its own.
    const size_t slash = p.action.find('/');
    return p.action.substr(slash + 1, p.action.rfind('#') - slash - 1);
}

// The field in which the running action remembers that its present part has begun. The walks, the
// speech texts and a shown animation that is waited for all mark it.
const char* const kStarted = "ActionActionPartStarted";

/// Where an object's walk part sends the character: the object's place and offset.
std::string ObjectWalkTarget(const TPartView& p)
{
    // All four start at 0, so an object whose offset cannot be read is taken to have none. An
    // object at "100,200" with offset "5,-10" gives the target "105,190".
    int x = 0, y = 0, ox = 0, oy = 0;
    ParsePoint(p.Before(Of(p.altLink, "ObjectPosition")), x, y);
    ParsePoint(p.Before(Of(p.altLink, "ObjectOffset")), ox, oy);
    // The object's parent row is its scene, which WalkTarget needs to tell whether the character
    // can get there at all.
    return WalkTarget(p, Point(x + ox, y + oy), p.altLink.GetParent());
}

/// The scene's scrollable area with two edges moved, the left and right or the top and bottom,
/// to the part's two numbers; the other two kept.
template <bool kVertical> std::vector<TWrite> AreaEdges()
{
    // The four edges are kept in one field, so moving two of them rewrites the whole text, and the
    // other two have to be carried over from before the part.
    return {{[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneScrollableArea"); },
             [](const TPartView& p) {
                 // These are left, top, right and bottom, in the order of the text. They stay 0
                 // when the old area cannot be read.
                 int x = 0, y = 0, r = 0, b = 0;
                 std::sscanf(p.Before(Of(LinkOrShownScene(p), "SceneScrollableArea")).c_str(), "%d,%d-%d,%d",
                             &x, &y, &r, &b);
                 // From "0,0-800,600" with the numbers 100 and 500, the horizontal form expects
                 // "100,0-500,600" and the vertical one "0,100-800,500".
                 return kVertical ? Point(x, p.value) + "-" + Point(r, p.alt)
                                  : Point(p.value, y) + "-" + Point(p.alt, b);
             }}};
}

/// A text shown: one in the background (the choosing number not 0) counted among the background
/// texts, a speech text as the current one with its part marked started; either with its row.
template <int TPartView::*kBackground> std::vector<TWrite> TextShown()
{
    // The template argument says which of the part's numbers chooses the background: the first for
    // DISPLAY_TEXT, the third for DISPLAY_SPEAKER_TEXT. Key and value test the same number, so
    // they agree on which of the two player entries is meant.
    return {{[](const TPartView& p) {
                 return std::string(p.*kBackground != 0 ? "player.text.background" : "player.text.current");
             },
             [](const TPartView& p) {
                 // The count before the part has to be a number, since std::stoi throws on
                 // "(none)". With 2 background texts already shown, "3" is expected.
                 return p.*kBackground != 0 ? Int(std::stoi(p.Before("player.text.background")) + 1)
                                            : Name(p.link);
             }},
            {[](const TPartView& p) { return "eActiveTexts/" + Name(p.link) + "#*"; }, nullptr},
            {[](const TPartView& p) {
                 // A background text does not hold up its action, so for it this write is pointed
                 // at no key. It is marked as one that may not happen for that reason.
                 return p.*kBackground != 0 ? std::string("(none)") : ActionField(p, kStarted);
             },
             [](const TPartView&) { return Bool(true); }, true}};
}

// The table is built on the first call and kept, so the pointers RowOf hands out stay good. Its
// entries are plain function pointers, made from lambdas that capture nothing, and what a rule
// needs to know has to reach it through the part view or the live game.
const std::vector<TEffectRow>& Rows()
{
    // A test opens its block: a false one writes the skip depth 1, a true one nothing.
    static const TWrite kTestDepth{
        [](const TPartView& p) { return ActionField(p, "ActionContinueWaitForEndIfElse"); },
        [](const TPartView&) { return std::string("1"); }, true};
    // A waiting part marks its start; its later calls, which test the wait, are not judged.
    // (A part whose wait is over at once clears the mark again in the same call.)
    static const TWrite kStartedTrue{[](const TPartView& p) { return ActionField(p, kStarted); },
                                     [](const TPartView&) { return Bool(true); }, true};
    // A walk: the target in the destination, the waiting ones marked started; the walk itself
    // (its path, steps, animations) unfolds over the frames after.
    static const TWrite kWalkingState{
        [](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterState"); }, nullptr, true};
    // The player's own entry for the character, apart from the fields of its row. It may stay
    // unchanged, for example when the character was busy already or the walk ended at once.
    static const TWrite kBusy{
        [](const TPartView& p) { return "player.character." + Name(LinkOrCurrent(p)) + ".busy"; },
        [](const TPartView&) { return std::string("yes"); }, true};
    // The game's handler of the point, which it is always told of, starts the scroll.
    static const TWrite kScrollTo{[](const TPartView&) { return std::string("Game.GameScrollTo"); },
                                  [](const TPartView&) { return Bool(true); }, true};
    // What hiding or showing the interfaces changes in the view: its size, and the scroll the
    // scene keeps within it.
    static const TWrite kViewResized{
        [](const TPartView&) {
            // One write with five alternatives and no value: any of them may change, and none has
            // to.
            return std::string(
                "player.interfaces|player.viewSize|player.scroll|player.scrollExact|Game.GameScrollPosition");
        },
        nullptr, true};
    // The cursor the dialog or the command shows.
    static const TWrite kCursor{[](const TPartView&) { return CursorShows(); }, nullptr, true};
    // Kept as an array so that both savegame rows can be filled from the same range. The stars at
    // the front reach the field in any table's row. All are optional and without a value, so they
    // only permit changes.
    static const TWrite kSavedFields[] = {
        {[](const TPartView&) { return std::string("*.ActionPauseTime"); }, nullptr, true},
        {[](const TPartView&) { return std::string("*.AnimationCalledTime"); }, nullptr, true},
        {[](const TPartView&) { return std::string("*.TextTimeElapsed"); }, nullptr, true},
        {[](const TPartView&) { return std::string("Game.GameSaveGameName"); }, nullptr, true},
        {[](const TPartView&) { return std::string("Game.GameRegisteredEventHandlers"); }, nullptr, true},
        {[](const TPartView&) { return std::string("eScriptVariables/*"); }, nullptr, true},
    };
    // Makes the writes common to all walk kinds; the caller supplies only how the target is worked
    // out. The destination is the one write that has to happen, or to hold the target already.
    // This runs while the table is being built and is not needed afterwards.
    const auto destination = [](TValueFn value) {
        return std::vector<TWrite>{
            {[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterDestination"); }, value},
            kStartedTrue,
            kWalkingState,
            kBusy,
            // The walk's first step turns the character toward its target.
            {[](const TPartView& p) {
                 // Three groups of keys in one write: the row's direction, the player's copy of
                 // it, and the animations that change as the character turns. None of their values
                 // is judged.
                 return Of(LinkOrCurrent(p), "CharacterDirection") + "|player.character." +
                        Name(LinkOrCurrent(p)) + ".direction|" + CharacterShows(LinkOrCurrent(p));
             },
             nullptr, true}};
    };
    // After the kind and its writes comes the note and then the open text, by position, so a row
    // with only an open text needs an empty note before it. Notes such as "the same" point back to
    // the note of an earlier row, and their sense is lost if rows are moved apart. A new kind
    // needs a row here, or JudgePart fails it.
    static const std::vector<TEffectRow> rows = {
        // Conditions and values.
        {"ELSE",
         {{[](const TPartView& p) { return ActionField(p, "ActionContinueWaitForEndIfElse"); },
           [](const TPartView&) { return std::string("1"); }}}},
        {"END_IF", {}},
        {"IF_VALUE", {kTestDepth}},
        {"SET_VALUE",
         {{[](const TPartView& p) { return Of(p.link, "ValueInt"); },
           [](const TPartView& p) {
               // The old value has to come from the snapshot, as the row itself already holds the
               // result when the part is judged.
               const int v = std::stoi(p.Before(Of(p.link, "ValueInt")));
               // The second operand is the part's own number, unless a second value is linked, in
               // which case that value's number is used and the part's is ignored.
               const int w = p.altLink.IsEmpty() ? p.alt : p.altLink.GetInt(XmlId::ValueInt);
               // The first number picks the operation. With an old value of 7 and an operand of 2
               // the cases 0 to 4 expect 2, 9, 5, 14 and 3, and any other number leaves 7.
               switch (p.value) {
               case 0:
                   return Int(w);
               case 1:
                   return Int(v + w);
               case 2:
                   return Int(v - w);
               case 3:
                   // Multiplying as unsigned makes a product that is too large wrap around, where
                   // a signed overflow would be undefined. The low 32 bits are then read as a
                   // signed number again.
                   return Int(int(unsigned(v) * unsigned(w)));
               case 4:
                   // A divisor of 0 leaves the value alone. Otherwise the division cuts toward
                   // zero, so -7 by 2 gives -3.
                   return w ? Int(v / w) : Int(v);
               default:
                   return Int(v);
               }
           }},
          {[](const TPartView& p) { return Of(p.link, "ValueFloat"); }, nullptr, true}}},
        {"IF_CHARACTER", {kTestDepth}},
        {"SET_RANDOM_VALUE",
         {{[](const TPartView& p) { return Of(p.link, "ValueInt"); },
           [](const TPartView& p) { return Int(p.value); }},
          {[](const TPartView& p) { return Of(p.link, "ValueFloat"); }, nullptr, true}},
         "the oracles' game draws from a span of one value"},
        {"IF_CHARACTER_IN_SCENE", {kTestDepth}},
        {"IF_LANGUAGE", {kTestDepth}},
        {"IF_COMMAND", {kTestDepth}},
        {"IF_CURRENT_OBJECT", {kTestDepth}},
        {"IF_SAVEGAME_EXISTS", {kTestDepth}},
        {"SET_CONDITION",
         {{[](const TPartView& p) { return Of(p.link, "ConditionValue"); },
           [](const TPartView& p) {
               // Only the text "true" counts as set. A condition the snapshot does not hold reads
               // as "(none)" and so as false.
               const bool was = p.Before(Of(p.link, "ConditionValue")) == "true";
               // 0 sets the condition, 2 turns it round, and every other number clears it. Setting
               // one that is already true changes nothing, and JudgePart then writes a note
               // instead of a failure.
               return Bool(p.value == 0 ? true : p.value == 2 ? !was : false);
           }}}},
        {"IF_CONDITION", {kTestDepth}},
        {"IF_CHARACTER_DIRECTION", {kTestDepth}},
        // Action flow, scripts and game switches.
        {"END_ACTION",
         {{[](const TPartView& p) { return "player.action*." + ActionName(p) + ".state"; },
           [](const TPartView&) { return std::string("finished"); }}}},
        {"PAUSE",
         {{[](const TPartView& p) { return ActionField(p, "ActionTimerStarted"); },
           [](const TPartView&) { return Bool(true); }},
          {[](const TPartView&) { return std::string("player.action*.pauseTime"); }, nullptr}},
         "its first call starts the timer; the calls that wait and the one that ends it are not judged"},
        {"SET_LANGUAGE",
         {{[](const TPartView&) { return std::string("Game.GameStandardLanguage"); },
           [](const TPartView& p) { return Name(p.link); }}}},
        {"JUMP_TO_ACTION_PART",
         {{[](const TPartView& p) { return ActionField(p, "ActionActionPartIndex"); },
           [](const TPartView& p) { return Int(p.value != 0 ? p.alt - 1 : p.index + p.alt); }},
          {[](const TPartView& p) { return ActionField(p, "ActionContinueWaitForEndIfElse"); },
           [](const TPartView&) { return std::string("0"); }}}},
        {"SET_FADE_EFFECT",
         {{[](const TPartView&) { return std::string("Game.GameFadeEffect"); },
           [](const TPartView& p) { return Int(p.value); }},
          {[](const TPartView&) { return std::string("Game.GameFadeDelay"); },
           [](const TPartView& p) { return Int(p.alt); }}}},
        {"SET_TEXT_OUTPUT",
         {{[](const TPartView&) { return std::string("Game.GameTextOutput"); },
           [](const TPartView& p) { return Int(p.value); }}}},
        {"SET_TEXT_SPEED",
         {{[](const TPartView&) { return std::string("Game.GameTextSpeed"); },
           [](const TPartView& p) {
               // A linked value takes the place of the part's own number, and is read from the
               // live row.
               return Int(p.link.IsEmpty() ? p.value : p.link.GetInt(XmlId::ValueInt));
           }}}},
        {"EXECUTE_SCRIPT", {}, "the script's own effect, a Lua global, is not in the world snapshot"},
        {"EXECUTE_SCRIPT_CODE", {}, "the same"},
        {"HIDE_CURSOR",
         {{[](const TPartView&) { return std::string("Game.GameHideCursor"); },
           [](const TPartView& p) { return Bool(p.value == 1); }},
          {[](const TPartView&) { return std::string("player.cursorShown"); },
           [](const TPartView& p) { return std::string(p.value == 1 ? "no" : "yes"); }, true}}},
        {"HIDE_INTERFACES",
         {{[](const TPartView&) { return std::string("Game.GameHideInterfaces"); },
           [](const TPartView& p) { return Bool(p.value == 1); }},
          kViewResized}},
        {"EARTHQUAKE",
         {{[](const TPartView&) { return std::string("Game.GameQuake"); },
           [](const TPartView& p) { return Bool(p.value == 0 && p.alt >= 1); }},
          {[](const TPartView&) { return std::string("Game.GameQuakeForce"); },
           [](const TPartView& p) { return Int(p.alt); }},
          {[](const TPartView&) { return std::string("Game.GameQuakeSpeed"); },
           [](const TPartView& p) { return Int(p.alt2); }}}},
        {"CUTSCENE",
         {{[](const TPartView&) { return std::string("Game.GameHideCursor"); },
           [](const TPartView& p) { return Bool(p.value == 0); }},
          {[](const TPartView&) { return std::string("Game.GameHideInterfaces"); },
           [](const TPartView& p) { return Bool(p.value == 0); }},
          {[](const TPartView&) { return std::string("Game.GameCutsceneAction"); },
           [](const TPartView& p) { return p.value == 0 ? ActionName(p) : std::string("[empty]"); }},
          {[](const TPartView&) { return std::string("player.cursorShown"); },
           [](const TPartView& p) { return std::string(p.value == 0 ? "no" : "yes"); }, true},
          kViewResized}},
        {"CALL_ACTION",
         {{[](const TPartView& p) { return "player.action*." + Name(p.link) + ".state"; }, nullptr},
          {[](const TPartView& p) { return "eActiveActions/" + Name(p.link) + "#*"; }, nullptr}},
         "the called action runs later in the pass, or at once with the game's switch"},
        // Sound, music and video.
        {"PLAY_SOUND", {{[](const TPartView& p) { return "player.sound." + p.path + "#*"; }, nullptr}}},
        {"SET_SCENE_MUSIC",
         {{[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneBackgroundMusic"); },
           [](const TPartView& p) { return p.path; }},
          {[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneMusicVolume"); },
           [](const TPartView& p) { return Int(p.value); }},
          {[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneMusicBalance"); },
           [](const TPartView& p) { return Int(p.alt); }},
          {[](const TPartView&) { return std::string("player.sound.*"); }, nullptr, true}},
         "the scene's handler switches the music it plays"},
        {"PLAY_VIDEO",
         {{[](const TPartView& p) { return ActionField(p, "ActionActionPartIndex"); },
           [](const TPartView& p) { return Int(p.index + 1); }},
          {[](const TPartView&) { return std::string("player.moviePlaying"); },
           [](const TPartView&) { return std::string("yes"); }},
          {[](const TPartView&) { return std::string("player.sound.*"); }, nullptr, true}},
         "the movie's frames and its end are not judged"},
        {"PLAY_SOUND_LOOP", {{[](const TPartView& p) { return "player.sound." + p.path + "#*"; }, nullptr}}},
        {"STOP_SOUND", {{[](const TPartView& p) { return "player.sound." + p.path + "#*"; }, nullptr}}},
        {"SET_SOUND_PROPERTY",
         {{[](const TPartView& p) { return "player.sound." + p.path + "#*"; }, nullptr, true}},
         "the sound's volume and balance as the device reports them, not their values"},
        {"WAIT_FOR_SOUND", {}},
        {"SET_VOLUME",
         {{[](const TPartView& p) {
               // The position in this list is the part's number for the kind of volume. The value
               // function below has its own copy, and the two have to stay in the same order.
               static const char* const kinds[] = {"sound", "music", "speech", "movie", "global"};
               // A number outside 0 to 4 gives the key "player.volume.none". The value function
               // answers "(none)" for it, which is also what looking up a missing key gives, so
               // such a part ends in an "already" note and not in a failure.
               return std::string("player.volume.") + (p.value >= 0 && p.value < 5 ? kinds[p.value] : "none");
           },
           [](const TPartView& p) {
               static const char* const kinds[] = {"sound", "music", "speech", "movie", "global"};
               // This check has to come before the list is indexed and before std::stoi, which
               // would throw on the text of a missing key.
               if (p.value < 0 || p.value >= 5)
                   return std::string("(none)");
               // The volume before the part, needed when the part raises or lowers it.
               const int c = std::stoi(p.Before(std::string("player.volume.") + kinds[p.value]));
               // The second number picks the change and the third is its amount. From a volume of
               // 90 with an amount of 20, 0 gives 20, 1 gives 110, 2 gives 70, and any other
               // number keeps 90.
               const int v = p.alt == 0 ? p.alt2 : p.alt == 1 ? c + p.alt2 : p.alt == 2 ? c - p.alt2 : c;
               // The limits are applied after the sum, so the 110 of a raise by 20 from 90 is
               // expected as 100, and a lowering below 0 as 0.
               return Int(std::clamp(v, 0, 100));
           }},
          {[](const TPartView&) { return std::string("player.sound.*"); }, nullptr, true}}},
        // Texts.
        {"DISPLAY_TEXT", TextShown<&TPartView::value>(), "the text's showing and its end are not judged"},
        {"DISPLAY_SPEAKER_TEXT", TextShown<&TPartView::alt2>()},
        {"SKIP_TEXT",
         {{[](const TPartView&) { return std::string("player.text.current"); }, nullptr, true},
          {[](const TPartView&) { return std::string("eActiveTexts/*"); }, nullptr, true}},
         "skips the speech text when one is shown"},
        {"DISPLAY_OBJECT_TEXT",
         {{[](const TPartView&) { return std::string("player.text.objects"); },
           [](const TPartView& p) { return Int(std::stoi(p.Before("player.text.objects")) + 1); }},
          {[](const TPartView& p) { return "eActiveTexts/" + Name(p.link) + "#*"; }, nullptr}}},
        {"REMOVE_TEXT",
         {{[](const TPartView&) { return std::string("player.text.objects"); },
           [](const TPartView& p) { return Int(std::stoi(p.Before("player.text.objects")) - 1); }},
          {[](const TPartView&) { return std::string("eActiveTexts/*"); }, nullptr}}},
        {"WAIT_FOR_CHARACTER_TEXT", {}},
        // Animations.
        {"SHOW_HIDE_ANIMATION",
         {{[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#*"; }, nullptr},
          {[](const TPartView& p) { return "player.animation*." + Name(p.link) + ".*"; }, nullptr},
          {[](const TPartView& p) {
               // The action is marked only when the part shows the animation, with a first number
               // of 0, and is also told to wait for it by a third number other than 0. In other
               // cases the write points at no key.
               return p.alt2 != 0 && p.value == 0 ? ActionField(p, kStarted) : std::string("(none)");
           },
           [](const TPartView&) { return Bool(true); }, true}}},
        {"WAIT_FOR_ANIMATION", {}},
        {"SET_ANIMATION_FIRST_FRAME",
         {{[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#0.AnimationFirstFrame"; },
           [](const TPartView& p) { return Int(p.value); }, true}},
         "only a running animation's; in the oracles' game it has ended by then"},
        {"SET_ANIMATION_LAST_FRAME",
         {{[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#0.AnimationLastFrame"; },
           [](const TPartView& p) { return Int(p.value); }, true}},
         "the same"},
        // The running-animation list keeps a preloaded animation as a running row, preloaded and
        // not active (when it does not run already).
        {"PRELOAD_ANIMATION",
         {{[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#*"; }, nullptr, true},
          {[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#0.AnimationPreloaded"; },
           [](const TPartView& p) { return Bool(p.value == 0); }},
          {[](const TPartView& p) { return "eActiveAnimations/" + Name(p.link) + "#0.AnimationActive"; },
           [](const TPartView&) { return Bool(false); }},
          {[](const TPartView& p) { return "player.animation*." + Name(p.link) + ".state"; },
           [](const TPartView&) { return std::string("inactive"); }}},
         "the pictures loaded are not in the world snapshot"},
        {"MOVE_ANIMATION",
         {{[](const TPartView& p) {
               // Only the running copy numbered 0 is judged. This write is not optional, so the
               // animation has to be running when the part is carried out.
               return "eActiveAnimations/" + Name(p.link) + "#0.AnimationCurrentPosition";
           },
           [](const TPartView& p) {
               int x = 0, y = 0;
               // The start of a relative move is taken from before the part, because the running
               // row has already been moved.
               ParsePoint(p.Before("eActiveAnimations/" + Name(p.link) + "#0.AnimationCurrentPosition"), x,
                          y);
               // The third number picks how the other two are used. From "50,60" with 10 and 5, 0
               // expects "10,5", 1 expects "60,65", 2 expects "40,55", and any other number
               // expects no move.
               return p.alt2 == 0   ? Point(p.value, p.alt)
                      : p.alt2 == 1 ? Point(x + p.value, y + p.alt)
                      : p.alt2 == 2 ? Point(x - p.value, y - p.alt)
                                    : Point(x, y);
           }}}},
        {"SHOW_SNOOP_ANIMATIONS",
         {{[](const TPartView&) { return std::string("eActiveAnimations/*"); }, nullptr, true},
          {[](const TPartView&) { return std::string("player.animation*"); }, nullptr, true}},
         "the snoop display's state and opacity are not in the world snapshot"},
        {"PRELOAD_UNLOAD_CHARACTER", {}, "loads pictures, which the world snapshot does not hold"},
        // Characters.
        {"CHANGE_CHARACTER",
         {{[](const TPartView&) { return std::string("Game.GameCurrentCharacter"); },
           [](const TPartView& p) { return Name(p.link); }, true},
          {[](const TPartView&) { return std::string("Game.GameScrollCharacter"); },
           [](const TPartView& p) { return Name(p.link); }, true},
          {[](const TPartView&) { return std::string("player.currentCharacter"); },
           [](const TPartView& p) { return Name(p.link); }, true},
          {[](const TPartView&) { return std::string("player.scrollCharacter"); },
           [](const TPartView& p) { return Name(p.link); }, true}},
         "only while no speech text is shown and no dialog is open"},
        {"SEND_CHARACTER_TO_OBJECT", destination(&ObjectWalkTarget),
         "the walk unfolds over the frames after"},
        {"SEND_CHARACTER_TO_OBJECT_OLD", destination(&ObjectWalkTarget), "the same"},
        {"WAIT_FOR_CHARACTER", {}},
        {"SEND_CHARACTER_TO_POSITION", destination([](const TPartView& p) { return Point(p.value, p.alt); }),
         "the same"},
        {"SEND_CHARACTER_TO_POSITION_OLD",
         destination([](const TPartView& p) { return Point(p.value, p.alt); }), "the same"},
        // A direction of -1 (the part's, or the object's) keeps the character's; another scene's
        // object moves the character there.
        {"SET_CHARACTER_TO_OBJECT",
         {{[](const TPartView& p) { return Of(p.link, "CharacterPosition"); },
           [](const TPartView& p) { return p.Before(Of(p.altLink, "ObjectPosition")); }},
          {[](const TPartView& p) { return Of(p.link, "CharacterDirection"); },
           [](const TPartView& p) {
               // A part direction of -1 hands the choice to the object. The object's own direction
               // is read as text, so it can be compared below without being converted.
               const std::string d =
                   p.value == -1 ? p.Before(Of(p.altLink, "ObjectDirection")) : Int(p.value);
               // Only the object can still supply a "-1" here. With -1 in both the part and the
               // object, and a character facing 270 before the part, 270 is expected.
               return d == "-1" ? p.Before(Of(p.link, "CharacterDirection")) : d;
           }},
          {[](const TPartView& p) { return Of(p.link, "CharacterScene"); },
           [](const TPartView& p) { return Name(p.altLink.GetParent()); }},
          {[](const TPartView& p) { return Of(p.link, "CharacterDestination"); },
           [](const TPartView& p) { return p.Before(Of(p.altLink, "ObjectPosition")); }, true},
          {[](const TPartView& p) { return CharacterShows(p.link); }, nullptr, true}}},
        {"CHANGE_OUTFIT",
         {{[](const TPartView& p) { return Of(p.link.GetParent(), "CharacterCurrentOutfit"); },
           [](const TPartView& p) { return Name(p.link); }},
          {[](const TPartView& p) { return CharacterShows(p.link.GetParent()); }, nullptr, true}},
         "the character's animations follow the outfit in its handler"},
        {"SET_COMMENT_SET",
         {{[](const TPartView& p) { return Of(p.altLink, "CharacterCurrentCommentSet"); },
           [](const TPartView& p) {
               // With no set linked the character is expected to keep the one it had. The
               // unchanged key then equals the expected value and is reported as a note.
               return p.link.IsEmpty() ? p.Before(Of(p.altLink, "CharacterCurrentCommentSet")) : Name(p.link);
           }}}},
        {"SHOW_CHARACTER",
         {{[](const TPartView&) { return std::string(kSceneShown); }, nullptr, true},
          {[](const TPartView&) { return std::string("Game.GameCurrentScene|player.scene"); },
           [](const TPartView& p) { return p.Before(Of(LinkOrCurrent(p), "CharacterScene")); }, true}},
         "a scene shown anew, at once or over the frames after"},
        {"TURN_CHARACTER",
         {{[](const TPartView& p) { return Of(p.link, "CharacterDirection"); },
           [](const TPartView& p) {
               // The part turns only a character whose state is 2, the state the STOP_CHARACTER
               // row expects after its part. In any other state the old direction is expected to
               // stay.
               if (p.Before(Of(p.link, "CharacterState")) != "2")
                   return p.Before(Of(p.link, "CharacterDirection"));
               // Without an object the part's number is the direction itself, taken over as it
               // stands and not brought into the range 0 to 359.
               if (p.altLink.IsEmpty())
                   return Int(p.value);
               // The character's place, the object's place and the object's offset, in that order,
               // all starting at 0 in case a text cannot be read.
               int cx = 0, cy = 0, x = 0, y = 0, ox = 0, oy = 0;
               ParsePoint(p.Before(Of(p.link, "CharacterPosition")), cx, cy);
               ParsePoint(p.Before(Of(p.altLink, "ObjectPosition")), x, y);
               ParsePoint(p.Before(Of(p.altLink, "ObjectOffset")), ox, oy);
               // The character looks at the object's place plus its offset, the same point
               // ObjectWalkTarget walks to. A character at "100,100" and an object at "150,90"
               // with offset "0,10" give dx 50 and dy 0, so the expected direction is 0.
               return Int(VectorAngle(x + ox - cx, y + oy - cy));
           }},
          {[](const TPartView& p) { return "player.character." + Name(p.link) + ".direction"; }, nullptr,
           true}}},
        {"SET_SCROLL_CHARACTER",
         {{[](const TPartView&) { return std::string("Game.GameScrollCenterCharacter"); },
           [](const TPartView& p) { return Bool(p.value == 0); }},
          {[](const TPartView&) { return std::string("Game.GameScrollCharacter"); },
           [](const TPartView& p) { return Name(p.link); }},
          {[](const TPartView&) { return std::string("player.scrollCharacter"); },
           [](const TPartView& p) { return Name(p.link); }, true}}},
        {"SET_CHARACTER_SPEED",
         {{[](const TPartView& p) {
               // The speed belongs to the outfit and not to the character, so the key is that of
               // the outfit the character is wearing when the part is judged.
               return Of(LinkOrCurrent(p).GetLink(XmlId::CharacterCurrentOutfit), "OutfitCharacterSpeed");
           },
           [](const TPartView& p) { return Int(p.value); }}}},
        {"FOLLOW_CHARACTER",
         {{[](const TPartView& p) {
               // The first number decides who follows whom. With 1 the current character is the
               // follower; with any other number it is the linked one. All three writes have to
               // pick the follower by this same test.
               return Of(p.value != 1 ? LinkOrCurrent(p) : CurrentCharacter(),
                         "CharacterFollowReachDistance");
           },
           [](const TPartView& p) { return Int(p.alt); }},
          {[](const TPartView& p) {
               // The linked action is stored with the follower; with no action linked, "[empty]"
               // is expected.
               return Of(p.value != 1 ? LinkOrCurrent(p) : CurrentCharacter(), "CharacterFollowAction");
           },
           [](const TPartView& p) { return Name(p.altLink); }},
          {[](const TPartView& p) {
               // The value below turns the same choice round to name the one who is followed. With
               // 1 the current character follows the linked one, otherwise the linked one follows
               // the current.
               return Of(p.value != 1 ? LinkOrCurrent(p) : CurrentCharacter(), "CharacterFollowCharacter");
           },
           [](const TPartView& p) { return Name(p.value != 1 ? CurrentCharacter() : LinkOrCurrent(p)); }}},
         "the follow itself unfolds over the frames after"},
        {"STOP_FOLLOWING",
         {{[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterFollowCharacter"); },
           [](const TPartView&) { return std::string("[empty]"); }}}},
        {"STOP_CHARACTER",
         {{[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterState"); },
           [](const TPartView&) { return std::string("2"); }},
          {[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterDestination"); },
           [](const TPartView& p) { return p.Before(Of(LinkOrCurrent(p), "CharacterPosition")); }},
          {[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterDestinationObject"); },
           [](const TPartView&) { return std::string("[empty]"); }, true},
          {[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterActionCharacter"); },
           [](const TPartView&) { return std::string("[empty]"); }, true},
          {[](const TPartView& p) { return "player.character." + Name(LinkOrCurrent(p)) + ".busy"; },
           [](const TPartView&) { return std::string("no"); }, true},
          {[](const TPartView& p) { return "player.character." + Name(LinkOrCurrent(p)) + ".walkingSound"; },
           [](const TPartView&) { return std::string("no"); }, true},
          {[](const TPartView&) { return std::string("eActiveAnimations/*"); }, nullptr, true},
          {[](const TPartView&) { return std::string("player.animation*"); }, nullptr, true}},
         "the standing animation shown again"},
        {"SET_WALKING_SOUND",
         {{[](const TPartView& p) { return Of(p.link, "CharacterWalkingSound"); },
           [](const TPartView& p) { return p.path; }}}},
        {"SET_CHARACTER_FONT",
         {{[](const TPartView& p) { return Of(p.altLink, "CharacterFont"); },
           [](const TPartView& p) { return Name(p.link); }}}},
        {"SET_CHARACTER_ACTIVE",
         {{[](const TPartView& p) { return Of(p.link, "CharacterActive"); },
           [](const TPartView& p) { return Bool(p.value != 1); }}}},
        {"SEND_CHARACTER_TO_OBJECT_POSITION", destination([](const TPartView& p) {
             // The object's offset is left out here, unlike in ObjectWalkTarget. The rule for a
             // target on another scene is the same.
             return WalkTarget(p, p.Before(Of(p.altLink, "ObjectPosition")), p.altLink.GetParent());
         }),
         "the same walk"},
        {"SET_CHARACTER_ANIM_INDEX",
         {{[](const TPartView& p) { return Of(p.link, "CharacterAnimIndex"); },
           [](const TPartView& p) { return Int(p.value); }}}},
        {"SET_CHARACTER_TO_POSITION",
         {{[](const TPartView& p) { return Of(p.link, "CharacterPosition"); },
           [](const TPartView& p) { return Point(p.value, p.alt); }},
          {[](const TPartView& p) { return Of(p.link, "CharacterDirection"); },
           [](const TPartView& p) { return Int(p.alt2); }, true},
          {[](const TPartView& p) { return Of(p.link, "CharacterScene"); },
           [](const TPartView& p) {
               // With no scene linked the character is expected on the shown scene, even when it
               // stood elsewhere before the part.
               return Name(p.altLink.IsEmpty() ? GetGameControl()->GetCurrentSceneRow() : p.altLink);
           }},
          {[](const TPartView& p) { return Of(p.link, "CharacterDestination"); },
           [](const TPartView& p) { return Point(p.value, p.alt); }, true},
          {[](const TPartView& p) { return CharacterShows(p.link); }, nullptr, true}},
         "",
         "the direction AI2 is not written when the character moves to another scene: the scene's move "
         "(MoveCharacterToScene) takes no direction and places with -1, keeping the character's"},
        // Scenes, objects and fades.
        {"CHANGE_SCENE",
         {{[](const TPartView&) { return std::string(kSceneShown); }, nullptr, true},
          {[](const TPartView&) { return std::string("Game.GameCurrentScene|player.scene"); },
           [](const TPartView& p) { return Name(p.link.GetParent()); }, true},
          {[](const TPartView& p) { return Of(AltLinkOrCurrent(p), "CharacterPosition"); },
           [](const TPartView& p) { return p.Before(Of(p.link, "ObjectPosition")); }, true},
          {[](const TPartView& p) { return Of(AltLinkOrCurrent(p), "CharacterDestination"); },
           [](const TPartView& p) { return p.Before(Of(p.link, "ObjectPosition")); }, true},
          {[](const TPartView& p) { return Of(AltLinkOrCurrent(p), "CharacterScene"); },
           [](const TPartView& p) { return Name(p.link.GetParent()); }, true},
          {[](const TPartView& p) {
               // Two keys in one write, the row's field and the player's copy, since a change in
               // either belongs to the scene change.
               return Of(AltLinkOrCurrent(p), "CharacterDirection") + "|player.character." +
                      Name(AltLinkOrCurrent(p)) + ".direction";
           },
           nullptr, true}},
         "the scene change, at once or over the frames after; the direction derived from the object's is not "
         "judged"},
        {"SHOW_SCENE",
         {{[](const TPartView&) { return std::string(kSceneShown); }, nullptr, true},
          {[](const TPartView&) { return std::string("Game.GameCurrentScene|player.scene"); },
           [](const TPartView& p) { return Name(p.link); }, true}},
         "the same; nothing while a scene change runs"},
        {"SCROLL_TO_OBJECT",
         {{[](const TPartView&) { return std::string("Game.GameScrollToPoint"); },
           [](const TPartView& p) {
               // The object's place and the size of the view. The size is written as a pair like a
               // point, so the same reader serves for both.
               int x = 0, y = 0, w = 0, h = 0;
               ParsePoint(p.Before(Of(p.link, "ObjectPosition")), x, y);
               ParsePoint(p.Before("player.viewSize"), w, h);
               // Half the view is taken off so that the object comes to the middle. An object at
               // "500,300" in a view of "800,600" expects "100,0". The point is not held within
               // the scene: an object at "100,100" expects "-300,-200". An odd size loses its
               // half, 801 counting as 400.
               return Point(x - (w >> 1), y - (h >> 1));
           }},
          kScrollTo},
         "the scroll unfolds over the frames after"},
        {"SCROLL_TO_POSITION",
         {{[](const TPartView&) { return std::string("Game.GameScrollToPoint"); },
           [](const TPartView& p) { return Point(p.value, p.alt); }},
          kScrollTo},
         "the same"},
        {"FADE_OBJECT_VISIBILITY",
         {{[](const TPartView& p) { return Of(p.link, "ObjectDestVisibility"); },
           [](const TPartView& p) {
               // A linked value, read live, wins over the part's number. The time of the fade has
               // no such choice and comes from the part's second number.
               return Int(p.altLink.IsEmpty() ? p.value : p.altLink.GetInt(XmlId::ValueInt));
           }},
          {[](const TPartView& p) { return Of(p.link, "ObjectTimeToDestVisibility"); },
           [](const TPartView& p) { return Int(p.alt); }}},
         "the fade unfolds over the frames after"},
        {"FADE_INTERFACE",
         {{[](const TPartView&) { return std::string("eInterfaces/*.InterfaceDestVisibility"); },
           [](const TPartView& p) { return Int(p.value); }, true},
          {[](const TPartView&) { return std::string("eInterfaces/*.InterfaceTimeToDestVisibility"); },
           [](const TPartView& p) { return Int(p.alt); }, true}},
         "only the shown interfaces of the class; the fade unfolds over the frames after"},
        {"SET_LIGHT_MAP",
         {{[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneLightMap"); },
           [](const TPartView& p) { return p.path; }}}},
        {"SET_SCENE_BRIGHTNESS",
         {{[](const TPartView& p) { return Of(LinkOrShownScene(p), "SceneBrightness"); },
           [](const TPartView& p) { return Int(p.value); }}}},
        {"FADE_CHARACTER_VISIBILITY",
         {{[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterDestVisibility"); },
           [](const TPartView& p) {
               // The same choice as for an object's fade, but here an empty first link means the
               // current character.
               return Int(p.altLink.IsEmpty() ? p.value : p.altLink.GetInt(XmlId::ValueInt));
           }},
          {[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterTimeToDestVisibility"); },
           [](const TPartView& p) { return Int(p.alt); }}},
         "the fade unfolds over the frames after"},
        {"SET_SCROLLABLE_AREA_HORIZONTAL", AreaEdges<false>()},
        {"SET_SCROLLABLE_AREA_VERTICAL", AreaEdges<true>()},
        {"SET_WAY_SYSTEM",
         {{[](const TPartView& p) { return Of(p.link.GetParent(), "SceneCurrentWaySystem"); },
           [](const TPartView& p) { return Name(p.link); }}}},
        {"MOVE_OBJECT",
         {},
         "hands the game control a tween, which the world snapshot does not hold; the move unfolds "
         "over the frames after"},
        {"MOVE_OBJECT_TO", {}, "the same"},
        // Interfaces, commands, cursor and dialogs.
        {"START_DIALOG",
         {{[](const TPartView&) { return std::string("Game.GameDialog"); },
           [](const TPartView& p) { return Name(p.link); }},
          {[](const TPartView&) { return std::string("player.dialogOpen"); },
           [](const TPartView&) { return std::string("yes"); }},
          kCursor},
         "the dialog area's lines are drawn over the frames after"},
        {"END_DIALOG",
         {{[](const TPartView&) { return std::string("Game.GameDialog"); },
           [](const TPartView&) { return std::string("[empty]"); }},
          {[](const TPartView&) { return std::string("player.dialogOpen"); },
           [](const TPartView&) { return std::string("no"); }},
          kCursor}},
        {"SET_COMMAND",
         {{[](const TPartView&) { return std::string("Game.GameActiveCommand"); },
           [](const TPartView& p) { return Name(p.link); }}}},
        {"SHOW_HIDE_INTERFACE",
         {{[](const TPartView&) { return std::string("eInterfaces/*.InterfaceVisible"); },
           [](const TPartView& p) { return Bool(p.value == 0); }, true},
          {[](const TPartView&) { return std::string("player.interfaces"); }, nullptr, true}},
         "the current character's interfaces of the class"},
        {"SET_CHARACTER_INTERFACE",
         {{[](const TPartView&) { return Of(CurrentCharacter(), "CharacterInterfaces"); }, nullptr, true},
          {[](const TPartView& p) { return Of(p.link, "InterfaceItemsScrollPosition"); }, nullptr, true}},
         "the list's order is not judged"},
        {"SET_CURSOR", {kCursor}, "the cursor's animations, not which cursor they are"},
        {"HIGHLIGHT_BUTTON", {}, "a button's highlight is not in the world snapshot"},
        // Items and the saved object.
        {"REMOVE_ALL_ITEMS",
         {{[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterItems"); },
           [](const TPartView&) { return std::string(); }},
          {[](const TPartView&) { return std::string("Game.GameUsedItem"); },
           [](const TPartView&) { return std::string("[empty]"); }},
          {[](const TPartView&) { return std::string("Game.GameUsedItemPicked"); },
           [](const TPartView&) { return Bool(false); }}}},
        {"GIVE_ALL_ITEMS",
         {{[](const TPartView& p) { return Of(LinkOrCurrent(p), "CharacterItems"); },
           [](const TPartView&) { return std::string(); }},
          {[](const TPartView& p) { return Of(AltLinkOrCurrent(p), "CharacterItems"); },
           [](const TPartView& p) {
               // Both lists have to be read from before the part, since the giver's is expected to
               // be empty afterwards.
               const std::string to = p.Before(Of(AltLinkOrCurrent(p), "CharacterItems"));
               const std::string from = p.Before(Of(LinkOrCurrent(p), "CharacterItems"));
               // The receiver's items come first and the giver's are added behind them, in their
               // old order. The line break goes in only when both lists hold something: "key" and
               // "rope" give "key", a line break and "rope", while an empty list on either side
               // gives the other unchanged.
               return to.empty() ? from : from.empty() ? to : to + "\n" + from;
           }}}},
        {"SAVE_OBJECT",
         {{[](const TPartView&) { return std::string("Game.GameSavedObject"); }, nullptr, true}},
         "the action text's current object, which the world snapshot does not hold"},
        {"RESTORE_OBJECT",
         {{[](const TPartView&) { return std::string("Game.GameCurrentObject"); },
           [](const TPartView& p) { return p.Before("Game.GameSavedObject"); }, true}},
         "the action text's saved object, which the world snapshot does not hold"},
        {"CLEAR_SAVED_OBJECT",
         {{[](const TPartView&) { return std::string("Game.GameSavedObject"); },
           [](const TPartView&) { return std::string("[empty]"); }}}},
        {"SET_USED_ITEM",
         {{[](const TPartView&) { return std::string("Game.GameUsedItem"); },
           [](const TPartView& p) { return Name(p.link); }},
          {[](const TPartView&) { return std::string("Game.GameUsedItemPicked"); },
           [](const TPartView& p) { return Bool(p.value == 1 && !p.link.IsEmpty()); }}}},
        {"ADD_REMOVE_ITEM",
         {{[](const TPartView& p) { return Of(AltLinkOrCurrent(p), "CharacterItems"); },
           [](const TPartView& p) {
               // The owner is the second link or the current character, and the item is the first
               // link, the reverse of what most character parts do with their links.
               const std::string items = p.Before(Of(AltLinkOrCurrent(p), "CharacterItems"));
               const std::string item = Name(p.link);
               std::vector<std::string> list;
               // An empty text has to give an empty list and not one nameless item, hence the
               // second test. For "key", a line break and "lamp", the pieces are cut at 0 to 3 and
               // 4 to 8, and the start then moves to 9, past the size of 8, which ends the loop.
               for (size_t at = 0; at <= items.size() && !items.empty();) {
                   // When no further line break is found the search gives the largest possible
                   // size, which the minimum brings back to the end of the text.
                   const size_t end = std::min(items.find('\n', at), items.size());
                   list.push_back(items.substr(at, end - at));
                   at = end + 1;
               }
               // Items are matched by their whole name, so "key" is not found in a list that holds
               // only "key ring".
               const auto found = std::find(list.begin(), list.end(), item);
               // 0 adds and any other number removes. Adding an item the character has, or
               // removing one it lacks, leaves the list as it was, so nothing is listed twice and
               // JudgePart reports the list as already right.
               if (p.value == 0 && found == list.end())
                   list.push_back(item);
               else if (p.value != 0 && found != list.end())
                   list.erase(found);
               // The list is joined again with its order kept and a new item at the end. The order
               // matters, because the whole text is compared.
               std::string text;
               for (const std::string& entry : list)
                   text += (text.empty() ? "" : "\n") + entry;
               return text;
           }},
          {[](const TPartView&) { return std::string("eInterfaces/*.InterfaceItemsScrollPosition"); },
           nullptr, true}},
         "the scroll of the first inventory with item slots, when the new item lies beyond its slots"},
        // Savegames: a save writes the run-time state into the game data first.
        {"DELETE_SAVEGAME", {}, "deletes a file, which the world snapshot does not hold"},
        {"LOAD_SAVE_AUTOSAVE",
         {std::begin(kSavedFields), std::end(kSavedFields)},
         "the savegame's file is not judged; a save that keeps the action leaves its index where it was"},
        {"LOAD_SAVE_GAME", {std::begin(kSavedFields), std::end(kSavedFields)}, "the same"},
        {"SCROLL_SAVEGAMES",
         {{[](const TPartView&) { return std::string("player.*"); }, nullptr, true}},
         "the menu's slots, on a scene that is no menu: nothing"},
    };
    return rows;
}

// Gives a pointer into the static table, or null when the kind has no row. JudgePart and
// KindsWithoutRow both depend on that null.
const TEffectRow* RowOf(const std::string& kind)
{
    for (const TEffectRow& row : Rows())
        if (kind == row.kind)
            return &row;
    return nullptr;
}

/// Whether the key matches one of the globs, separated by '|'; a path's backslash is no escape.
bool Matches(const std::string& globs, const std::string& key)
{
    // The end of the text is included in the loop, so an empty text is still tried once, as an
    // empty pattern that matches only an empty key.
    for (size_t at = 0; at <= globs.size();) {
        // The last glob has no '|' after it; the minimum then makes it end with the text.
        const size_t end = std::min(globs.find('|', at), globs.size());
        // No path flag is given, so a star also runs across '/' and '.': "*.ActionPauseTime"
        // matches "eActiveActions/open#0.ActionPauseTime".
        if (fnmatch(globs.substr(at, end - at).c_str(), key.c_str(), FNM_NOESCAPE) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

// Tells a missing key, "(none)", from one that is there with an empty text, such as a character's
// empty item list. JudgePart uses the same word for keys that appear or vanish, so the two can be
// compared.
std::string TPartView::Before(const std::string& key) const
{
    const auto found = before->fields.find(key);
    return found == before->fields.end() ? std::string("(none)") : found->second;
}

// Gathers what the rows' functions may ask about one part. The action is expected as the key
// prefix of its running row, which ActionField and ActionName rely on.
TPartView ViewOf(const TZorObjRef& part, int index, const std::string& kind, const std::string& action,
                 const TWorldSnapshot& before, const TWorldSnapshot& after)
{
    TPartView view;
    view.index = index;
    view.kind = kind;
    // The links are live rows and not copies of the state before the part. What was in them before
    // has to be looked up through Before.
    view.link = part.GetLink(XmlId::ActionPartLink);
    view.altLink = part.GetLink(XmlId::ActionPartAltLink);
    // What the three numbers mean differs from kind to kind, and each row of the table reads them
    // by its own kind's rules.
    view.value = part.GetInt(XmlId::ActionPartInt);
    view.alt = part.GetInt(XmlId::ActionPartAltInt);
    view.alt2 = part.GetInt(XmlId::ActionPartAltInt2);
    // Sound keys are built from this text, so it can end up inside a glob. Matches turns escaping
    // off so that a backslash in it stays an ordinary character.
    view.path = part.GetPath(XmlId::ActionPartPath).ToUTF8();
    view.action = action;
    // Only the addresses are kept. Both snapshots have to live as long as the view does, so a
    // temporary must not be passed for either.
    view.before = &before;
    view.after = &after;
    return view;
}

// Works in three steps: collect every key that differs, hold each of the row's writes against
// them, then report the keys no write accounted for. The lines begin with "FAIL" or "note", and an
// empty result means the part did what its row says with nothing to remark.
std::vector<std::string> JudgePart(const TPartView& part)
{
    const std::string cell = "effects part " + std::to_string(part.index) + " " + part.kind + ": ";
    // A kind without a row fails straight away, with no comparison, so a new kind cannot pass
    // unnoticed.
    const TEffectRow* row = RowOf(part.kind);
    if (!row)
        return {"FAIL " + cell + "the kind has no row"};
    // The keys that differ, with both values.
    std::map<std::string, std::pair<std::string, std::string>> changed;
    // This pass finds the keys whose value changed and those that vanished, which get "(none)" as
    // their new value. Keys that are only in the later snapshot are left to the next loop.
    for (const auto& [key, value] : part.before->fields) {
        const auto found = part.after->fields.find(key);
        const std::string now = found == part.after->fields.end() ? "(none)" : found->second;
        if (now != value)
            changed[key] = {value, now};
    }
    // Keys that exist only after the part, such as the row of an animation just started, get
    // "(none)" as their old value.
    for (const auto& [key, value] : part.after->fields)
        if (!part.before->fields.count(key))
            changed[key] = {"(none)", value};
    std::vector<std::string> lines;
    // A part that changed nothing passes only rows whose writes all may not happen: worth a look.
    if (changed.empty())
        lines.push_back("note " + cell + "changed nothing");
    // The changed keys that at least one write matched. What is missing from it at the end is a
    // change the kind has no business making.
    std::set<std::string> named;
    for (const TWrite& write : row->writes) {
        // The key is worked out anew for each part, as it depends on the part's links and numbers
        // and on who the current character is.
        const std::string glob = write.key(part);
        // The expected value is worked out even if no key turns out to have changed, so a value
        // function has to cope with any part of its kind.
        const std::string want = write.value ? write.value(part) : std::string();
        bool hit = false;
        // All matching keys are gone through, not just the first, because one glob can stand for
        // many fields and each of them has to have the expected value.
        for (const auto& [key, values] : changed) {
            if (!Matches(glob, key))
                continue;
            // The key counts as accounted for even when its value is wrong, so a wrong value is
            // reported as such and not a second time as a foreign change.
            hit = true;
            named.insert(key);
            if (write.value && values.second != want)
                lines.push_back("FAIL " + cell + key + ": expected " + want + ", seen " + values.second +
                                " (was " + values.first + ")");
        }
        // From here on only a write that had to happen and left no trace is dealt with.
        if (hit || write.may)
            continue;
        // Only a plain key can be looked up in the earlier snapshot. The '|' counts as well as the
        // glob characters, since a list of alternatives is no single key.
        const bool exact = glob.find_first_of("*?[|") == std::string::npos;
        // A part that sets what is already set changes nothing, and that is no fault: with the
        // condition true beforehand, SET_CONDITION with 0 gives a note. A write without a value
        // demands a change, so for it an unchanged key is a failure.
        if (write.value && exact && part.Before(glob) == want)
            lines.push_back("note " + cell + glob + " already " + want + " before the part");
        else
            lines.push_back("FAIL " + cell + glob + ": expected " + (write.value ? want : "a change") +
                            ", unchanged (" + (exact ? part.Before(glob) : "no key changed") + ")");
    }
    // No key is left out: the world after is taken before the loop moves the part index on, and
    // no clock moves within the update, so nothing changes between the two but what the part did.
    for (const auto& [key, values] : changed)
        if (!named.count(key))
            lines.push_back("FAIL " + cell + key + ": changed, not the kind's: " + values.first + " -> " +
                            values.second);
    return lines;
}

// Lets a test check the whole list of kinds against the table without running a part. The result
// keeps the order of the list given, and is empty when every kind has a row.
std::vector<std::string> KindsWithoutRow(const std::vector<std::string>& kinds)
{
    std::vector<std::string> missing;
    for (const std::string& kind : kinds)
        if (!RowOf(kind))
            missing.push_back(kind);
    return missing;
}

namespace
{

/// A line for each row whose text of that member is not empty: the kind, then the text.
std::vector<std::string> RowTexts(const char* TEffectRow::*text)
{
    // The argument is a pointer to a member and picks the note or the open text, so both lists are
    // made by one loop. The texts default to "" and must not be null, since their first character
    // is read.
    std::vector<std::string> lines;
    for (const TEffectRow& row : Rows())
        if (*(row.*text))
            lines.push_back(std::string(row.kind) + ": " + row.*text);
    return lines;
}

} // namespace

// Says in words what a passing run leaves unproven. The lines follow the order of the table, which
// keeps a note of "the same" behind the one it refers to.
std::vector<std::string> NotJudged()
{
    return RowTexts(&TEffectRow::note);
}

// Lists the rows where the effect seen departs from the kind's rules. The
// SET_CHARACTER_TO_POSITION row has such a text, and the direction write it speaks of is marked as
// one that may not happen; once the departure is gone, the text and that mark belong out together.
std::vector<std::string> OpenFindings()
{
    return RowTexts(&TEffectRow::open);
}

} // namespace parteffects
