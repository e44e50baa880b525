#pragma once
// A second game control over the interaction test game that keeps its own action text and a
// cursor whose visibility a test sets, so that the real mouse reactions run; and a scene object
// that records the interactions it receives.

#include <string>
#include <vector>

#include "qjcommon/scripting/luaHooks.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/interactiontestgame.h"
#include "qjtables/text.h"

class TTestCursor : public TCursorControl
{
  public:
    wxPoint GetActionTextAnchor() const override { return GetScrollPosition(); }
    bool HasItemCursor() const override { return itemCursor; }
    void SetItemCursor(const TZorObjRef&) override { itemCursor = true; }
    void RemoveItemCursor() override { itemCursor = false; }
    bool itemCursor = false;
};

/// A scene object that records "name:kind" of every interaction.
class TRecordingObject : public TMObject
{
  public:
    TRecordingObject(const TZorObjRef& row, std::vector<std::string>& log) : TMObject(row, true), m_log(log) {}
    void HandleEvent(const TObjectEvent& event) override
    {
        m_log.push_back(GetName().ToUTF8() + ":" + std::to_string(event.kind));
        lastEvent = event;
    }
    TObjectEvent lastEvent;

  private:
    std::vector<std::string>& m_log;
};

/// A fake scene control whose scene change a test switches on.
class TChangingSceneControl : public TFakeSceneControl
{
  public:
    bool IsChangingScene() const override { return changing; }
    bool changing = false;
};

/// The interaction game control with a dialog area and a record of skipped texts.
class TMouseGameControl : public TInteractionGameControl
{
  public:
    using TInteractionGameControl::TInteractionGameControl;
    TSceneControl& GetSceneControl() override { return sceneControl; }
    /// The game control's own key handling, not the fake's record.
    void KeyEventHandler(int kind, const wxString& text, int key, int value) override
    {
        TGameControl::KeyEventHandler(kind, text, key, value);
    }
    TChangingSceneControl sceneControl;
    TDialogArea* GetDialogArea() override { return &dialogArea; }
    bool SkipCurrentText() override
    {
        calls.push_back("SkipCurrentText");
        return false;
    }
    TDialogArea dialogArea;
};

class MouseInteractionTest : public InteractionTest
{
  protected:
    MouseInteractionTest() : m_mouse(&m_game, CursorParts())
    {
        m_mouse.currentScene = m_scene;
        m_mouse.currentCharacter = m_hero;
        m_mouse.characters.push_back(m_character.get());
        m_mouse.GetCursorControl()->SetVisible(true);
    }
    ~MouseInteractionTest() override
    {
        Text().ClearCurrentObject();
        Text().SetSavedObject(nullptr);
    }
    static TMasterControlParts CursorParts()
    {
        TMasterControlParts parts = FixedFontParts();
        parts.m_pCursorControl = std::make_unique<TTestCursor>();
        return parts;
    }
    TGActionText& Text() { return static_cast<TGActionText&>(m_mouse.GetOwnActionText()); }
    TTestCursor& Cursor() { return static_cast<TTestCursor&>(*m_mouse.GetCursorControl()); }
    /// Writes the text of the current language into the text row linked by field (made when missing).
    void SetText(const TZorObjRef& row, int field, const char* text)
    {
        TZorObjRef textRow = row.GetLink(field);
        if (textRow.IsEmpty())
            textRow = m_game.CreateObject(eTexts, row, field);
        TSTextRef(textRow).GetOrAddEntry(GetCurrentTextLanguage()).entryText = TUTF8String(text);
    }
    void Move(const wxPoint& point) { m_mouse.TGameControl::MouseMove(point, 0); }
    void Click(const wxPoint& point, int code) { m_mouse.TGameControl::MouseClick(point, code); }

    TMouseGameControl m_mouse;
    std::vector<std::string> m_events;
};

/// The same with a run-time scene of the test game's scene as the current scene.
class SceneInteractionTest : public MouseInteractionTest
{
  protected:
    SceneInteractionTest()
    {
        m_sceneObject.Attach(m_scene);
        m_mouse.sceneControl.currentScene = &m_sceneObject;
        m_mouse.SetSceneControl(&m_mouse.sceneControl);
    }
    ~SceneInteractionTest() override
    {
        m_mouse.SetSceneControl(nullptr);
        m_sceneObject.Detach();
    }

    THScene m_sceneObject;
};
