#pragma once
// The numbers sweep's readers. A reader gives the sweep's game what some fields' reading sites
// need (a menu with savegames in its slots, a particle container, an action of every part kind...)
// and plays those sites in the frames after each value; the sweep's child checks at its start that
// each reader reaches what it is for. A reader plays after the values of the tables it names only,
// so that its frames cost nothing where its sites read no swept value.

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"

class TWindowPlay;

struct TSweepReader {
    /// The name in the fixture's failure lines.
    const char* name;
    /// The tables after whose values the reader plays; empty: after every table's.
    std::vector<int> tables;
    /// Adds to the sample game what the reader needs before it becomes the sweep's base game; a
    /// line for each thing it could not make.
    std::vector<std::string> (*setUp)();
    /// The frames after a value.
    void (*play)(TWindowPlay& play);
    /// Plays with the base game's values; a line for each thing not reached.
    std::vector<std::string> (*check)(TWindowPlay& play);
};

namespace sweepreach
{

/// The table's rows of the running game (the game object itself for eGame).
TZorObjList Rows(int table);
/// The table's row of that name; empty when none.
TZorObjRef RowNamed(int table, const char* name);
/// The table whose values the frames now follow (eGame at the child's start, when the readers'
/// checks run): a reader may play less after the tables that only some of its sites read.
int PlayingTable();

/// An action part of a fixture action: its code, int, link, alternative link, the two
/// alternative ints, and the path and script text it names, if any.
struct TFixturePart {
    int code;
    int value;
    TZorObjRef link;
    TZorObjRef altLink;
    int alt = 0;
    int alt2 = 0;
    wxString path = {};
    std::string script = {};
};
/// Adds to owner (an object) an action that only the sweep starts, with the parts given.
bool AddFixtureAction(const TZorObjRef& owner, const char* name, const std::vector<TFixturePart>& parts);

/// A kind of action part, by its name in the command enum, and the parts its own action holds in
/// the action parts reader.
struct TKindParts {
    std::string kind;
    int code;
    std::vector<TFixturePart> parts;
};
/// The action parts reader's own rows that the kinds' parts name (an object of the first scene
/// with an animation, a value, a condition, a script, the counting actions of an action area and
/// of the scene, END_ACTION's action that CALL_ACTION calls), made in the running game; a line
/// for each thing not made.
std::vector<std::string> AddKindRows();
/// The Lua counter's value (0 before its first rise).
double CounterValue(const char* counter);
/// Every kind of the command enum in its order, with the parts the reader gives its action, their
/// links naming the running game's rows (AddKindRows' among them).
std::vector<TKindParts> EveryKindParts();

/// The folder of the game the child plays, where a reader's set-up writes the files its rows name.
std::filesystem::path GameFolder();

/// Ends a movie that plays (a reader's part may start one), with the key that ends a movie.
void EndMovie(TWindowPlay& play);

/// Types the line into the developer's console, opened, and enters it as the player's keys do;
/// the console stays open. The console's output lines for it.
std::vector<wxString> EnterConsoleLine(const wxString& line);

/// The sample game unpacked into folder: its project and, linked, the files the packer packs,
/// and the wide scene picture.
bool LayOutSampleGame(const std::filesystem::path& folder);
/// The wide scene picture, twice as wide as the window, that the sweep's first scene shows.
constexpr const char* kWidePicture = "sweep-wide.png";
constexpr int kWideWidth = 1280;
constexpr int kWideHeight = 360;

/// The object in the first scene that owns the fixture's actions and animation.
constexpr const char* kAnimatedObject = "Keeper start";

} // namespace sweepreach

// The readers, each in a file of its own; numbersweep_test.cpp lists them.
/// Walks, the object's animation, speech and the dialog (after every table's values).
TSweepReader WalkAndTalkReader();
/// A dialog line chosen, a walk by the gamepad's stick, the scene's music set again and the window
/// resized.
TSweepReader ChoiceStickAndMusicReader();
/// The mouse over a button, an object, a character and the floor, every kind of click the game's
/// click behaviours tell apart, the scroll margins and the action text in each of its places
/// (after the values of the game's fields these read).
TSweepReader InputReader();
/// The pointer on a command, an object or a character, with a click, or in the scroll margins:
/// each after the values of the tables its hit test or the edge scrolling reads.
TSweepReader CommandPointerReader();
TSweepReader ObjectPointerReader();
TSweepReader CharacterPointerReader();
TSweepReader EdgeScrollReader();
/// A middle click sends the current character to an object, where it turns to the object's
/// direction; a cutscene's skip finishes such a walk; a script sends the character to another
/// scene and the start scene, set as the player's option sets it, brings it back; the character
/// talks while it walks (after the values of the click behaviour, the object's and the
/// character's fields these read).
TSweepReader ObjectWalkReader();
/// The inventory bar with more items than slots, paged by its scroll buttons, an item clicked with
/// a command that the keeper comments on, an animation on a button, and interfaces placed at the
/// right edge, absolutely and at the mouse (after the values of the interfaces and buttons).
TSweepReader InventoryReader();
/// The savegame menu with named savegames, scrolled, a slot picked and saved into.
TSweepReader MenuReader();
/// A movie with a subtitle track, a few of its frames and its end by the player's key.
TSweepReader MovieReader();
/// The snoop animation of an object of the first scene.
TSweepReader SnoopReader();
/// An action of every action part kind, its links naming rows of the game (after the values of
/// the tables the parts read).
TSweepReader ActionPartsReader();
/// The console's reports of the running actions and animations and its value setting, and the
/// current character's arrival at the object it was sent to (after the values each reads).
TSweepReader ActionReportsReader();
/// Particles at a scene and an object, animations with frame sounds, random orders and waits,
/// a following character's turns and random animation, the mix bus.
TSweepReader AnimationReader();
