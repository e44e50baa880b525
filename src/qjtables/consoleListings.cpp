/*
 * Turns the rows of a table into text lines for the console. Each listing fetches and sorts its
 * rows through one shared helper, then appends either a single line saying that the game has none,
 * or a heading followed by the lines of each row. Lines are only appended, so whatever the
 * caller's list already holds stays in front.
 */
#include "qjtables/consoleListings.h"

#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// The table's rows sorted by name; false when it has none.
bool SortedRows(const TGloamcrest& game, int table, TZorObjList& rows)
{
    game.GetObjects(table, rows, false);
    rows.Sort(CompareObjectsByName);
    return !rows.empty();
}

wxString NameOf(const TGloamcrestObject* row)
{
    return row->GetName().ToString();
}

int IdOf(const TGloamcrestObject* row)
{
    return row->GetId().GetNumber();
}

const char16_t* TrueOrFalse(bool value)
{
    return value ? u"True" : u"False";
}

} // namespace

// A strict comparison, as sorting needs: two rows with equal names give false both ways round.
bool CompareObjectsByName(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetName().Compare(b->GetName()) < 0;
}

// Also strict, so rows of equal order count as equivalent.
bool CompareObjectsByOrder(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetOrder() < b->GetOrder();
}

void ListScenes(std::vector<wxString>& lines, const TGloamcrest& game)
{
    TZorObjList scenes;
    if (!SortedRows(game, eScenes, scenes)) {
        lines.emplace_back(u"This Game Has No Scenes");
        return;
    }
    lines.emplace_back(u"All Scenes:");
    for (const TGloamcrestObject* scene : scenes) {
        // The doubled percent sign prints a single one: a brightness of 80 appears as 80%.
        lines.push_back(wxString::Format(u"Scene: \"%s\" (Id: %d), %s, Brightness: %d%%", NameOf(scene),
                                         IdOf(scene),
                                         scene->GetBool(XmlId::SceneIsMenu) ? u"Menu" : u"Playable Scene",
                                         scene->GetInt(XmlId::SceneBrightness)));
        lines.push_back(wxString::Format(u"Background Music: %s, Volume: %d, Balance: %d",
                                         scene->GetPath(XmlId::SceneBackgroundMusic),
                                         scene->GetInt(XmlId::SceneMusicVolume),
                                         scene->GetInt(XmlId::SceneMusicBalance)));
        // The separator follows the last scene too, so the listing ends with an empty line.
        lines.emplace_back();
    }
}

void ListConditions(std::vector<wxString>& lines, const TGloamcrest& game)
{
    TZorObjList conditions;
    if (!SortedRows(game, eConditions, conditions)) {
        lines.emplace_back(u"This Game Has No Conditions");
        return;
    }
    lines.emplace_back(u"All Conditions:");
    // ConditionValue is read directly and not through TSCondition::Evaluate, so the line of a
    // combined condition can differ from the value the game works with.
    for (const TGloamcrestObject* condition : conditions)
        lines.push_back(wxString::Format(u"Condition: \"%s\" (Id: %d), Value: %s", NameOf(condition),
                                         IdOf(condition), TrueOrFalse(condition->GetBool(XmlId::ConditionValue))));
}

void ListCharacters(std::vector<wxString>& lines, const TGloamcrest& game)
{
    TZorObjList characters;
    if (!SortedRows(game, eCharacters, characters)) {
        lines.emplace_back(u"This Game Has No Characters");
        return;
    }
    lines.emplace_back(u"All Characters:");
    for (const TGloamcrestObject* character : characters) {
        // A character may be in no scene. The null link is then shown as an empty name with id -1,
        // which keeps the line in the same form and avoids reading through a null pointer.
        const TGloamcrestObject* scene = character->GetLink(XmlId::CharacterScene);
        lines.push_back(wxString::Format(u"Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)",
                                         NameOf(character), IdOf(character),
                                         scene ? NameOf(scene) : wxString(), scene ? IdOf(scene) : -1));
        lines.push_back(wxString::Format(u"Active: %s, Visibility: %d%%",
                                         TrueOrFalse(character->GetBool(XmlId::CharacterActive)),
                                         character->GetInt(XmlId::CharacterVisibility)));
        lines.emplace_back();
    }
}

void ListValues(std::vector<wxString>& lines, const TGloamcrest& game)
{
    TZorObjList values;
    if (!SortedRows(game, eValues, values)) {
        lines.emplace_back(u"This Game Has No Values");
        return;
    }
    lines.emplace_back(u"All Values:");
    // One line per row without a separator, unlike scenes and characters, whose entries take two
    // lines each.
    for (const TGloamcrestObject* value : values)
        lines.push_back(wxString::Format(u"Value: \"%s\" (Id: %d), Value: %d", NameOf(value), IdOf(value),
                                         value->GetInt(XmlId::ValueInt)));
}
