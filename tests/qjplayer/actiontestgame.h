#pragma once
// A test game for running actions: actions built from tables of parts, values to count what
// ran, a fake game control and a hand-driven clock. Every running action is deleted when a
// test ends.

#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/scripthost.h"
#include "baselib/xmlWriter.h"
#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/traceFlags.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/fakegamecontrol.h"
#include "support/logcapture.h"
#include "support/manualclock.h"

/// Writes the game's savegame tables into the file; false when that fails.
inline bool WriteSavegameFile(TGloamcrestGame& game, const std::string& path)
{
    TXMLStringWriter writer;
    if (!game.WriteSavegame(writer))
        return false;
    const TMemoryBuffer& image = writer.GetBufferConst();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.GetData()), static_cast<std::streamsize>(image.GetLength()));
    return out.good();
}

/// One action part: command, ActionPartInt, ActionPartAltInt, ActionPartAltInt2, the two links
/// and the string.
struct TPartSpec {
    TPartSpec(int command_, int i_ = 0, int ai_ = 0, int ai2_ = 0, const TZorObjRef& link_ = TZorObjRef(),
              const TZorObjRef& altLink_ = TZorObjRef(), const char* text_ = nullptr)
        : command(command_), i(i_), ai(ai_), ai2(ai2_), link(link_), altLink(altLink_), text(text_)
    {
    }
    int command;
    int i;
    int ai;
    int ai2;
    TZorObjRef link;
    TZorObjRef altLink;
    const char* text;
};

/// A script host that records the chunks it is given and the objects stored into globals.
class TRecordingScriptHost : public TScriptHostHooks, public TLuaObjectBinding
{
  public:
    TRecordingScriptHost()
        : m_pPreviousHooks(GetScriptHostHooks()), m_pPreviousBinding(GetLuaObjectBinding())
    {
        SetScriptHostHooks(this);
        SetLuaObjectBinding(this);
    }
    ~TRecordingScriptHost() override
    {
        SetScriptHostHooks(m_pPreviousHooks);
        SetLuaObjectBinding(m_pPreviousBinding);
    }
    void ReleaseScriptObjectRef(const TObjId&, int) override {}
    void ClearLuaLinkCache(const TObjId&, int) override {}
    bool RunLuaScript(const char* code, const char* chunkName) override
    {
        events.push_back(std::string("run ") + chunkName + ": " + code);
        if (onRun)
            onRun();
        return true;
    }
    bool LuaReadSprite(TSprite&, int) override { return false; }
    void PushLuaObject(const TZorObjRef& object) override { m_pushed = object; }
    void StoreGlobal(const char* name) override
    {
        events.push_back(std::string("global ") + name + " = " +
                         (m_pushed.IsEmpty() ? std::string("empty") : std::to_string(m_pushed.GetId().GetNumber())));
    }

    std::vector<std::string> events;
    std::function<void()> onRun;

  private:
    TScriptHostHooks* m_pPreviousHooks;
    TLuaObjectBinding* m_pPreviousBinding;
    TZorObjRef m_pushed;
};

/// A script host that records the hooks called with an object: the hook's name and the object's
/// name, in the order they came.
class TObjectHookRecorder : public TRecordingScriptHost
{
  public:
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        hooks.push_back(std::string(name) + " " + object.GetName().ToString().ToUTF8());
        return true;
    }
    std::vector<std::string> hooks;
};

class ActionGameTest : public ::testing::Test
{
  protected:
    ActionGameTest() : m_control(&m_game)
    {
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
        MenuStopWatch().Start();
        m_counter = MakeValue("counter", 0);
    }
    ~ActionGameTest() override
    {
        DeleteAllActions();
        SetTraceFlags(0);
        SetPlayerMode(m_bPlayerMode);
    }

    /// Starts the game's scripts (their start-up lines kept out of the log); the Lua state.
    lua_State* StartGameScripting()
    {
        TLogCapture quiet(eLogError);
        StartScripting(&m_game, u"", u"");
        return GetLuaState();
    }
    TZorObjRef MakeValue(const char* name, int value)
    {
        TZorObjRef row = m_game.CreateObject(eValues, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.SetInt(XmlId::ValueInt, value, 0);
        return row;
    }
    /// An Actions row with the parts in order.
    TZorObjRef MakeAction(const char* name, std::initializer_list<TPartSpec> parts)
    {
        TZorObjRef action = m_game.CreateObject(eActions, TZorObjRef(), -1);
        action.SetName(TUTF8String(name));
        for (const TPartSpec& spec : parts)
            AddPart(action, spec);
        return action;
    }
    TZorObjRef AddPart(const TZorObjRef& action, const TPartSpec& spec)
    {
        TZorObjRef part = m_game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
        part.SetInt(XmlId::ActionPartCommand, spec.command, 0);
        part.SetInt(XmlId::ActionPartInt, spec.i, 0);
        part.SetInt(XmlId::ActionPartAltInt, spec.ai, 0);
        part.SetInt(XmlId::ActionPartAltInt2, spec.ai2, 0);
        if (!spec.link.IsEmpty())
            part.AddLink(XmlId::ActionPartLink, spec.link, false);
        if (!spec.altLink.IsEmpty())
            part.AddLink(XmlId::ActionPartAltLink, spec.altLink, false);
        if (spec.text)
            part.SetString(XmlId::ActionPartString, FromUTF8(spec.text), 0);
        return part;
    }
    /// The part at index of the action, in list order.
    static TZorObjRef PartAt(const TZorObjRef& action, size_t index)
    {
        TZorObjList parts;
        action.GetLinksSorted(XmlId::ActionActionParts, parts);
        return index < parts.size() ? TZorObjRef(parts[index]) : TZorObjRef();
    }

    /// Adds amount to the counter.
    TPartSpec Add(int amount) const { return {ActionCommand::SET_VALUE, 1, amount, 0, m_counter}; }
    /// An IF_VALUE that holds (or not): the counter's value is compared with itself.
    TPartSpec If(bool holds) const { return {ActionCommand::IF_VALUE, holds ? 0 : 1, 0, 0, m_counter, m_counter}; }
    static TPartSpec Part(int command, int i = 0, int ai = 0, int ai2 = 0) { return {command, i, ai, ai2}; }

    int Counter() const { return m_counter.GetInt(XmlId::ValueInt); }
    static int Index(const TGAction* action) { return action->GetInt(XmlId::ActionActionPartIndex); }
    static int Depth(const TGAction* action) { return action->GetInt(XmlId::ActionContinueWaitForEndIfElse); }
    TZorObjRef GameRow() const { return m_game.GetMainObject(); }
    int ActiveRowCount() const { return m_game.GetTableObjectCount(eActiveActions); }

    /// One UPDATE's share: the run and the removal pass.
    static void Frame()
    {
        RunActions(false);
        RemoveFinishedActions();
    }
    /// Adds the action and runs one frame; the running action (null once it was removed).
    THAction* Start(const TZorObjRef& action)
    {
        THAction* running = AddAction(action);
        Frame();
        for (const auto& entry : GetRunningActionList())
            if (entry.get() == running)
                return running;
        return nullptr;
    }

    TManualClock m_clock;
    TGloamcrestGame m_game;
    TFakeGameControl m_control;
    TZorObjRef m_counter;
    bool m_bPlayerMode = false;
};
