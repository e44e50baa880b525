// What a managed object does with one mouse interaction: the execution types the interaction
// may satisfy, matching the object's actions against them, starting a match at once or sending
// the character to the object first, and the closing step with the comment, the used item and
// the interface's active command.

#include <algorithm>

#include "qjcommon/geometry.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/itemGame.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjtables/action.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/xmlNames.h"

namespace
{

// Yields an empty row when there is no control or no game. The callers read settings and links
// from the result without checking it first.
TZorObjRef GameRowOf(TGameControl* control)
{
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    return game ? game->GetMainObject() : TZorObjRef();
}

// Without a control this answers false, so the event is treated as one in an ordinary scene.
bool IsInMenu(TGameControl* control)
{
    return control && control->GetCurrentSceneRow().GetBool(XmlId::SceneIsMenu);
}

bool IsCommandButton(const TZorObjRef& button)
{
    const int type = button.GetInt(XmlId::ButtonType);
    return type == kButtonTypeCommand || type == kButtonTypeCommandInGroup;
}

/// The action's command is the event's command, or a group holding it.
bool CommandMatches(const TZorObjRef& actionCommand, const TZorObjRef& command)
{
    // Equality alone is not enough: a button of another type does not match itself here and can
    // match only through its group link below.
    if (IsCommandButton(actionCommand) && actionCommand == command)
        return true;
    return !command.IsEmpty() && actionCommand.HasLinkTo(XmlId::ButtonGroup, command);
}

bool IsOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

// Derives from the event kind, the menu flag and the used item which types MatchActions may look
// for. It appends to types without clearing them, so a caller that builds twice must empty the
// list in between. Of the result it rewrites comment, itemPicked, walkToObject and atObject;
// matchedType, anyItemMatch and the match flags keep their values.
void TManagedObject::BuildExecutionTypes(const TObjectEvent& event, std::vector<int32_t>& types,
                                         TObjectEventResult& result)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef game = GameRowOf(control);
    const bool menu = IsInMenu(control);
    result.comment = false;
    result.itemPicked = false;
    result.walkToObject = false;
    // An object that needs no walk counts as reached even without a character. Otherwise an event
    // without a character is not at the object, and then only immediate matches can start.
    result.atObject = m_bNoWalk || (!event.character.IsEmpty() && IsCharacterAtObject(event.character));
    switch (event.kind) {
    case 1:
        // The immediate click type goes in before the menu check, because it is the only type a
        // click in a menu gets.
        types.push_back(eExecutionTypeLeftMouseClickIm);
        if (menu)
            break;
        result.walkToObject = true;
        // Comment and walk exclude each other for a click: a character at the object may comment,
        // one further away is sent there by FinishEvent.
        result.comment = result.atObject;
        // The used item picks one of three sets: no item gives the plain command types, a picked
        // item the dropped types, an item that is set but not picked the combined command types.
        if (event.item.IsEmpty()) {
            types.insert(types.end(), {eExecutionTypeCommandMouseClick, eExecutionTypeCommandMouseClickIm});
        } else if (event.itemPicked) {
            result.itemPicked = true;
            types.insert(types.end(), {eExecutionTypeFixtureDropped, eExecutionTypeFixtureDroppedBoth,
                                       eExecutionTypeFixtureDroppedIm, eExecutionTypeFixtureDroppedImBoth});
        } else {
            types.insert(types.end(),
                         {eExecutionTypeCombinedCommandMouseClick, eExecutionTypeActionCommandBoth,
                          eExecutionTypeCombinedCommandMouseClickIm, eExecutionTypeActionCommandImBoth});
        }
        break;
    case 2:
        if (!menu) {
            types.push_back(eExecutionTypeRightMouseClick);
            // The setting governs only the walk. With 0 a right click still matches its actions,
            // but an unmatched one sends nobody to the object.
            if (game.GetInt(XmlId::GameRightClickBehaviour) != 0)
                result.walkToObject = true;
        }
        types.push_back(eExecutionTypeRightMouseClickIm);
        break;
    case 3:
        if (!menu) {
            types.push_back(eExecutionTypeLeftMouseDblClick);
            result.walkToObject = true;
        }
        types.push_back(eExecutionTypeLeftMouseDblClickIm);
        break;
    case 4:
        if (!menu) {
            types.push_back(eExecutionTypeLeftMouseHold);
            if (game.GetInt(XmlId::GameLeftHoldBehaviour) != 0)
                result.walkToObject = true;
        }
        types.push_back(eExecutionTypeLeftMouseHoldIm);
        break;
    case 5:
        types.push_back(eExecutionTypeMouseEntersArea);
        result.comment = false;
        break;
    case 6:
        types.push_back(eExecutionTypeMouseLeavesArea);
        result.comment = false;
        break;
    case 7:
        if (!menu) {
            types.push_back(eExecutionTypeMiddleMouseClick);
            if (game.GetInt(XmlId::GameMiddleClickBehaviour) != 0)
                result.walkToObject = true;
        }
        types.push_back(eExecutionTypeMiddleMouseClickIm);
        break;
    case 8:
        types.push_back(eExecutionTypeMouseWheelUp);
        result.comment = false;
        break;
    case 9:
        types.push_back(eExecutionTypeMouseWheelDown);
        result.comment = false;
        break;
    default:
        break;
    }
    // Has to follow the switch, since a click has just set comment from atObject. Example: a click
    // at the object with a standard command and no item has comment true up to here and ends with
    // false, so nothing is said.
    if ((TSButton(event.command).IsStandardCommand() && event.item.IsEmpty()) || menu)
        result.comment = false;
}

// Walks the actions in list order and tries every type on each, so an earlier action wins over a
// later one whatever the order of the types. The first match ends the search, except an any-object
// match that still has to wait for the walk. The position and walk rules are those of the object
// it is called on, even when the actions belong to an item.
void TManagedObject::MatchActions(const TZorObjList& actions, const std::vector<int32_t>& types,
                                  const TObjectEvent& event, TObjectEventResult& result)
{
    TGameControl* control = GetGameControl();
    // Each call starts these two flags afresh, which lets HandleEvent call again after a failed
    // search. anyItemMatch and matchedType carry over from the earlier call.
    result.executed = false;
    result.walkFirstMatch = false;
    bool done = false;
    for (TGloamcrestObject* object : actions) {
        if (done)
            break;
        const TSAction action{TZorObjRef(object)};
        const int type = action.GetExecutionType();
        const TZorObjRef fixture = action.GetFixture();
        const TZorObjRef command = action.GetCommand();
        const bool fixtureAny = fixture.IsAnyObject();
        const bool fixtureEqual = fixture == event.item;
        // A bare command must not start an action that expects an item, so types 10 and 18 insist
        // on an empty fixture, while 11 and 19 want the event's item or the any-object.
        const bool noFixture = fixture.IsEmpty() && !fixtureAny;
        for (const int32_t t : types) {
            if (done)
                break;
            bool match = false;
            switch (t) {
            case 3:
            case 20:
            case 25:
            case 26:
            case 27:
            case 28:
                match = type == t && (fixtureEqual || fixtureAny);
                // Types 3 and 20 accept the any-object as well but leave the flag alone; only 25
                // to 28 set it here.
                if (match && t >= 25 && fixtureAny)
                    result.anyItemMatch = true;
                break;
            case 10:
                match = type == eExecutionTypeActionCommand && CommandMatches(command, event.command) &&
                        noFixture;
                break;
            case 18:
                match = type == eExecutionTypeActionCommandIm && CommandMatches(command, event.command) &&
                        noFixture;
                break;
            case 11:
                match = type == eExecutionTypeActionCommand && CommandMatches(command, event.command) &&
                        (fixtureEqual || fixtureAny);
                break;
            case 19:
                match = type == eExecutionTypeActionCommandIm && CommandMatches(command, event.command) &&
                        (fixtureEqual || fixtureAny);
                break;
            case 21:
            case 22:
            case 23:
            case 24:
                match = type == t && CommandMatches(command, event.command) && (fixtureEqual || fixtureAny);
                if (match && fixtureAny)
                    result.anyItemMatch = true;
                break;
            default:
                match = type == t;
                break;
            }
            if (!match)
                continue;
            // Recorded before it is known whether the action starts, so matchedType can name an
            // action that only waits for the walk.
            result.matchedType = type;
            done = true;
            // Example: with the character away from the object, an immediate type executes at
            // once, while another type with a specific fixture sets walkFirstMatch and ends the
            // search with nothing started.
            if (result.atObject || IsImmediateExecutionType(t))
                result.executed = true;
            else if (!fixtureAny)
                result.walkFirstMatch = true;
            else
                done = false; // The any-object waits for the walk; a specific action may still match.
            // For these types the character stops and faces the object from where it stands,
            // before the action is added. From (100, 200) to an object at (150, 200) the angle is
            // taken from the vector (50, 0). Objects that need no walk leave the direction
            // unchanged.
            if (!event.character.IsEmpty() && !m_bNoWalk &&
                GameRowOf(control).GetBool(XmlId::GameAlignCharacterOnImExecution) &&
                IsOneOf(t, {13, 15, 16, 18, 19, 20, 34})) {
                if (TGCharacter* character = control ? control->FindCharacter(event.character) : nullptr) {
                    character->StopWalking(true);
                    const wxPoint from = character->GetPosition();
                    const wxPoint to = GetPosition();
                    const int angle =
                        GetVectorAngle(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y));
                    event.character.SetInt(XmlId::CharacterDirection, angle, 1);
                }
            }
            if (result.executed)
                AddAction(action);
        }
    }
}

// Runs up to three searches with one shared result: the object's actions for the event, the same
// actions for a plain click, then the item's actions. A later search runs only if the ones before
// neither executed an action nor found one that needs the walk first. FinishEvent then acts on
// what the last search left.
void TManagedObject::HandleEvent(const TObjectEvent& event)
{
    // Comes before any matching, so the container acts first. A change it makes to the active
    // command is not counted as commandChanged, because the comparison value is read later.
    NotifyContainer(event);
    TObjectEventResult result;
    std::vector<int32_t> types;
    types.reserve(8);
    BuildExecutionTypes(event, types, result);
    // Entering and leaving with the mouse do not turn the character. The turn precedes the
    // matching, so it happens even if no action fits.
    if (event.kind != 5 && event.kind != 6 && !m_bNoWalk && !event.character.IsEmpty() &&
        IsCharacterAtObject(event.character))
        TurnCharacterTowards(event.character);
    TGameControl* control = GetGameControl();
    const TZorObjRef game = GameRowOf(control);
    const TZorObjRef commandBefore = game.GetLink(XmlId::GameActiveCommand);
    TZorObjList actions;
    GetActions(actions);
    MatchActions(actions, types, event, result);
    if (!result.executed && !result.walkFirstMatch && (event.kind == 3 || event.kind == 4)) {
        // A double click or a hold without its own action counts as a click.
        TObjectEvent click = event;
        // Only the copy becomes a click; FinishEvent still gets the original kind, and
        // SendCharacterHere records 3 or 4. The rebuild sets walkToObject outside menus, so an
        // unmatched hold can send the character even when GameLeftHoldBehaviour is 0.
        click.kind = 1;
        types.clear();
        BuildExecutionTypes(click, types, result);
        MatchActions(actions, types, click, result);
    }
    if (!result.executed && !result.walkFirstMatch && !event.item.IsEmpty() && m_bTryItem) {
        // The item's own actions of the other and both types fire with this object as fixture.
        std::vector<int32_t> itemTypes;
        // If the click fallback ran, these are the click's types. Types not listed here have no
        // counterpart on the item. Example: 3 in the list makes the item's actions be searched for
        // 27 and 25.
        for (const int32_t t : types) {
            switch (t) {
            case 3:
                itemTypes.insert(itemTypes.end(), {27, 25});
                break;
            case 20:
                itemTypes.insert(itemTypes.end(), {28, 26});
                break;
            case 11:
                itemTypes.insert(itemTypes.end(), {23, 21});
                break;
            case 19:
                itemTypes.insert(itemTypes.end(), {24, 22});
                break;
            default:
                break;
            }
        }
        if (!itemTypes.empty()) {
            TZorObjList itemActions;
            event.item.GetLinksSorted(XmlId::ObjectActions, itemActions);
            TObjectEvent onItem = event;
            // The roles swap: this object becomes the item the fixture is compared with. The call
            // stays on this object, so atObject and the facing still refer to it and not to the
            // item.
            onItem.item = *this;
            MatchActions(itemActions, itemTypes, onItem, result);
        }
    }
    // Read after all searches, so a command switched by a started action is noticed and
    // FinishEvent does not reset it.
    result.commandChanged = !(game.GetLink(XmlId::GameActiveCommand) == commandBefore);
    if (!m_bSkipFinish && !IsInMenu(control))
        FinishEvent(event, result);
}

// First gives the reaction to an unmatched event, a comment or the walk, then decides whether the
// used item and the active command are dropped.
void TManagedObject::FinishEvent(const TObjectEvent& event, TObjectEventResult& result)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef game = GameRowOf(control);
    if (!result.executed) {
        if (result.comment) {
            const bool give = event.command.GetInt(XmlId::ButtonCommandType) == 2 || result.itemPicked;
            // Giving, or using a picked item, is offered to HandleInterfaceEvent first, and the
            // character comments only if that declines. The base version declines every time.
            if (!(give && !event.item.IsEmpty() && HandleInterfaceEvent(event)) &&
                !event.character.IsEmpty()) {
                if (TGCharacter* character = control ? control->FindCharacter(event.character) : nullptr)
                    character->SpeakComment(event.command);
            }
        } else if (result.walkToObject && !result.atObject && !event.character.IsEmpty()) {
            SendCharacterHere(control ? control->FindCharacter(event.character) : nullptr, event.kind);
        }
    }
    const int behaviour = game.GetInt(XmlId::GameCommandBehaviour);
    // Goes on only after an executed event that allows the walk, or after an unmatched one that
    // allows a comment. A click that merely sends the character ends here, so the command and the
    // used item remain set while it walks.
    if (result.commandChanged ||
        !((result.executed && result.walkToObject) || (!result.executed && result.comment)))
        return;
    // An item that is not picked is released whatever the behaviour setting says; a picked one
    // goes only with the reset below.
    if (!event.itemPicked && !event.item.IsEmpty())
        game.ClearLink(XmlId::GameUsedItem, true);
    // Behaviour 0 resets after success and, barring an any-object match, after failure too.
    // Behaviour 2 resets only after success, so a failed try keeps the command. Other values keep
    // it in both cases.
    const bool reset = (result.executed && (behaviour == 0 || behaviour == 2)) ||
                       (!result.executed && !result.anyItemMatch && behaviour == 0);
    if (!reset)
        return;
    // The command's parent row holds the active command: it falls back to the standard command, or
    // to none if the interface has no standard one.
    const TZorObjRef interfaceRow = event.command.GetParent();
    if (!interfaceRow.IsEmpty()) {
        const TZorObjRef standard = interfaceRow.GetLink(XmlId::InterfaceStandardCommand);
        if (standard.IsEmpty())
            interfaceRow.ClearLink(XmlId::InterfaceActiveCommand, true);
        else
            interfaceRow.AddLink(XmlId::InterfaceActiveCommand, standard, true);
    }
    // The event says the item was picked when the click came. Passing true leaves the used item
    // alone if an action has put it out of the picked state since.
    if (event.itemPicked)
        ResetUsedItem(true);
}
