/*
 * Builds a small playable world in the fixture's constructor, so that a derived test can start
 * with a click. Rows created in m_game describe the world, and m_interaction is the control that
 * points at them and notes what is asked of it. Tests add buttons, objects and actions, pass in an
 * event, then read the recorded calls, the running actions or the counter. The scene and the
 * current character are held both as rows and in the control, so a test that changes one has to
 * keep the other in step.
 */
#pragma once
// A test game for mouse interactions: a current scene, an interface row with a standard and a
// second command, a current character standing in the scene, and helpers for buttons, objects,
// items and actions. The game control answers the run-time characters it is given.

#include <memory>
#include <vector>

#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjtables/action.h"
#include "support/fixedfonts.h"

// Each override replaces real work with a record. Texts go to calls in the order they happen,
// while mouse repeats are only counted and so do not disturb a comparison of that list.
class TInteractionGameControl : public TFakeGameControl
{
  public:
    using TFakeGameControl::TFakeGameControl;
    // Empty until a test fills shown. The list is copied but the pointers are not owned, so the
    // interfaces must outlive their use by the control.
    std::vector<TGInterface*> GetActiveInterfaces() const override { return shown; }
    void EndDialog() override { calls.push_back("EndDialog"); }
    void RepeatMouseMove() override { ++mouseRepeats; }
    void UpdateInterfacePositions(bool visibilityChanged, TGInterface*) override
    {
        // Only the flag is recorded; the interface passed along is ignored.
        calls.push_back(visibilityChanged ? "UpdateInterfacePositions visibility"
                                          : "UpdateInterfacePositions");
    }
    std::vector<TGInterface*> shown;
    int mouseRepeats = 0;
};

/// Master-control parts with the fixed-width fonts.
inline TMasterControlParts FixedFontParts()
{
    TMasterControlParts parts;
    parts.m_pFontManager = std::make_unique<TFixedWidthFonts>();
    return parts;
}

class InteractionTest : public ActionGameTest
{
  protected:
    // The control is built before the body runs, from the m_game of the base class and the
    // fixed-width fonts, so the body can already set its members.
    InteractionTest() : m_interaction(&m_game, FixedFontParts())
    {
        m_scene = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
        m_interaction.currentScene = m_scene;
        const TZorObjRef way = m_game.CreateObject(eWaySystems, m_scene, XmlId::SceneWaySystems);
        // The walkable square from 0 to 1000 holds both the hero at (100, 500) and the default
        // place of MakeObject, (400, 500).
        way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
        m_scene.AddLink(XmlId::SceneCurrentWaySystem, way, false);
        m_interaction.actionText.gameRow = GameRow();
        m_interface = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
        m_interface.SetBool(XmlId::InterfaceVisible, true, 2);
        // m_interface must be set by now, because AddButton falls back to it when no row is given.
        m_standard = AddButton(kButtonTypeCommand, "walk");
        m_use = AddButton(kButtonTypeCommand, "use");
        m_interface.AddLink(XmlId::InterfaceStandardCommand, m_standard, false);
        m_interface.AddLink(XmlId::InterfaceActiveCommand, m_use, false);
        GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);

        // The outfit has a speed but empty animation lists, and it is linked before THCharacter is
        // built on the hero's row.
        TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        outfit.SetInt(XmlId::OutfitCharacterSpeed, 300, 0);
        m_hero = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        m_hero.SetName(TUTF8String("hero"));
        m_hero.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
        m_hero.AddLink(XmlId::CharacterScene, m_scene, false);
        m_hero.SetPoint(XmlId::CharacterPosition, wxPoint(100, 500), 0);
        m_interaction.currentCharacter = m_hero;
        m_character = std::make_unique<THCharacter>(m_hero, m_scene);
        // The control gets a plain pointer; m_character keeps the ownership.
        m_interaction.characters.push_back(m_character.get());
        m_character->Reload();
        m_character->SetToScene(m_scene, wxPoint(100, 500), 270);
        m_character->UpdateSize();
    }
    ~InteractionTest() override
    {
        // Running actions and animations live in global lists and would otherwise reach the next
        // test. The actions go first, while the character still exists.
        DeleteAllActions();
        m_character.reset();
        DeleteAllAnimations();
    }

    TZorObjRef AddButton(int type, const char* name, const TZorObjRef& interfaceRow = TZorObjRef())
    {
        const TZorObjRef parent = interfaceRow.IsEmpty() ? m_interface : interfaceRow;
        TZorObjRef button = m_game.CreateObject(eButtons, parent, XmlId::InterfaceButtons);
        button.SetName(TUTF8String(name));
        button.SetInt(XmlId::ButtonType, type, 0);
        return button;
    }
    TZorObjRef MakeObject(const char* name, const wxPoint& position = wxPoint(400, 500))
    {
        // Created without a parent row, so the object belongs to no scene until the test links it.
        TZorObjRef object = m_game.CreateObject(eObjects, TZorObjRef(), -1);
        object.SetName(TUTF8String(name));
        object.SetPoint(XmlId::ObjectPosition, position, 2);
        return object;
    }
    /// An action of the row's list field that adds amount to the counter.
    TZorObjRef AddAction(const TZorObjRef& row, int field, int type, const TZorObjRef& command,
                         const TZorObjRef& fixture, int amount = 1)
    {
        // Different amounts show in the counter which actions ran: with 1 and 10, a sum of 11
        // means both. An empty command or fixture leaves that link unset.
        TZorObjRef action = m_game.CreateObject(eActions, row, field);
        action.SetInt(XmlId::ActionExecutionType, type, 0);
        if (!command.IsEmpty())
            action.AddLink(XmlId::ActionCommand, command, false);
        // The reference that stands for any object is asked for first, as it needs SetAnyLink and
        // not a link to a row.
        if (fixture.IsAnyObject())
            action.SetAnyLink(XmlId::ActionFixture, false);
        else if (!fixture.IsEmpty())
            action.AddLink(XmlId::ActionFixture, fixture, false);
        ActionGameTest::AddPart(action, Add(amount));
        return action;
    }
    /// A click of kind with the used command, the item and the current character.
    TObjectEvent Event(int kind, const TZorObjRef& command, const TZorObjRef& item = TZorObjRef(),
                       bool picked = false) const
    {
        TObjectEvent event;
        event.kind = kind;
        event.command = command;
        event.item = item;
        event.itemPicked = picked;
        // This is the fixture's hero, even if a test has given the control another current
        // character.
        event.character = m_hero;
        return event;
    }
    /// The definitions of the running actions, in order.
    static std::vector<TZorObjRef> RunningDefinitions()
    {
        // The list can hold empty entries; they are skipped, so the result may be shorter than the
        // list.
        std::vector<TZorObjRef> rows;
        for (const auto& running : GetRunningActionList())
            if (running)
                rows.push_back(running->GetAction());
        return rows;
    }
    // The cast holds because FixedFontParts put a TFixedWidthFonts into the control; it is not
    // checked at run time.
    TFixedWidthFonts& Fonts() { return static_cast<TFixedWidthFonts&>(*m_interaction.GetFontManager()); }

    TInteractionGameControl m_interaction;
    TZorObjRef m_scene;
    TZorObjRef m_interface;
    TZorObjRef m_standard;
    TZorObjRef m_use;
    TZorObjRef m_hero;
    std::unique_ptr<THCharacter> m_character;
};
