#pragma once
// The script host started on the sample game for one test (Lighthouse (4,1),
// Cellar door (6,1), Keeper (0,1)), shut down at its end; the stack height at
// the start is kept so that each test can check that nothing was left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/log.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/zorLua.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/samplegame.h"

class TScriptingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        TLogCapture quiet(eLogError);
        StartScripting(&m_sample.Game(), u"", u"");
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        m_iTop = lua_gettop(L);
    }
    void TearDown() override { ShutdownScripting(); }

    std::vector<std::string> Run(const std::string& code) { return RunLua(L, code); }
    /// The object a path or id text names; empty when none.
    TZorObjRef Object(const wxString& path)
    {
        TZorObjRef object;
        TLogCapture quiet(eLogError);
        ResolveObjectPath(path, object, false);
        return object;
    }

    TSampleGame m_sample;
    lua_State* L = nullptr;
    int m_iTop = 0;
};
