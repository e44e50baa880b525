#pragma once
// A game project laid out for an older data version, as the readers leave it before the
// migration: the schema defined for that version together with the current one, old-version
// values in temporary blocks. Built in memory row by row, or read from an XML fixture.
// The destructor frees the temporary blocks and lays the schema out for the current version
// again, so that later tests of the process see the usual schema.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "baselib/wxstring.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/rows.h"
#include "qjtables/tables.h"

class TOldGame
{
  public:
    /// An empty game of dataVersion (no rows; the game object with cleared values). playerMode as
    /// the player runs (no back-link index), or as the editor does.
    explicit TOldGame(int dataVersion, bool playerMode = true) : m_playerMode(playerMode), m_iVersion(dataVersion)
    {
        Empty();
        if (dataVersion != kGameDataVersion) {
            m_pGame->DefineTypes(dataVersion);
            m_pGame->GetMainObject().GetPtr()->GetDataGroup()->AllocTempData();
        }
    }
    /// A game read from the XML fixture file (relative to QJ_TEST_DATA) of dataVersion; Loaded() says
    /// whether the read succeeded.
    TOldGame(int dataVersion, const char* fixture, bool playerMode = true)
        : m_playerMode(playerMode), m_iVersion(dataVersion)
    {
        Empty();
        const std::string path = TestDataDir() + "/" + fixture;
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        if (!file || text.str().empty()) {
            ADD_FAILURE() << "cannot read fixture " << path;
            return;
        }
        TXMLProjectReader reader(m_pGame.get());
        m_bLoaded = reader.ReadXMLClipboard(FromUTF8(text.str()));
        m_pGame->SetupParents();
        m_pGame->SortLinks();
    }
    ~TOldGame()
    {
        m_pGame->FreeTempData();
        m_pGame->DefineTypes(kGameDataVersion);
    }
    TOldGame(const TOldGame&) = delete;
    TOldGame& operator=(const TOldGame&) = delete;

    bool Loaded() const { return m_bLoaded; }
    TGloamcrestGame& Game() { return *m_pGame; }
    TZorObjRef Main() const { return m_pGame->GetMainObject(); }
    int Version() const { return m_iVersion; }

    /// A new row of table under parent's parentField, with initial values only, as a reader
    /// leaves it (no init callback, so no default child rows).
    TZorObjRef Create(int table, const TZorObjRef& parent, int parentField)
    {
        TTable* rows = m_pGame->GetTable(table);
        TZorObjRef row(rows ? rows->CreateObject(parent.GetPtr(), parentField, false) : nullptr);
        EXPECT_FALSE(row.IsEmpty());
        return row;
    }
    /// The same with a name.
    TZorObjRef Create(int table, const TZorObjRef& parent, int parentField, const char* name)
    {
        TZorObjRef row = Create(table, parent, parentField);
        row.SetName(TUTF8String(name));
        return row;
    }
    /// The row of table with number; empty when none.
    TZorObjRef Row(int table, int number) const
    {
        TZorObjRef row;
        m_pGame->GetObject(TObjId(number, table), row, false);
        return row;
    }
    /// The row of table with that name; empty when none.
    TZorObjRef Named(int table, const char16_t* name) const
    {
        TZorObjRef row;
        m_pGame->FindObjectByName(wxString(name), table, row);
        return row;
    }

    void Run111To114()
    {
        TMigrationContext ctx{*m_pGame, m_pGame->GetMainObject(), m_iVersion};
        MigrateSteps111To114(ctx);
    }
    void Run115To173()
    {
        TMigrationContext ctx{*m_pGame, m_pGame->GetMainObject(), m_iVersion};
        MigrateSteps115To173(ctx);
    }

    /// QJ_TEST_DATA, else the data folder beside this file's folder.
    static std::string TestDataDir()
    {
        if (const char* root = std::getenv("QJ_TEST_DATA"); root && *root)
            return root;
        return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
    }

  private:
    /// No rows, and none of the new game's values in the game object: its links would name
    /// rows that the emptied tables hand out again.
    void Empty()
    {
        m_pGame->PrepareLoad();
        TDataGroup* data = m_pGame->GetMainObject().GetPtr()->GetDataGroup();
        data->GetTypeGroup()->CollectFields(false, false, false);
        data->Clear();
    }

    /// Sets the mode before the project exists and restores it after the project is gone.
    class TPlayerModeScope
    {
      public:
        explicit TPlayerModeScope(bool playerMode) : m_bPrevious(IsPlayerMode()) { SetPlayerMode(playerMode); }
        ~TPlayerModeScope() { SetPlayerMode(m_bPrevious); }
        TPlayerModeScope(const TPlayerModeScope&) = delete;
        TPlayerModeScope& operator=(const TPlayerModeScope&) = delete;

      private:
        bool m_bPrevious;
    };

    TPlayerModeScope m_playerMode;
    std::unique_ptr<TGloamcrestGame> m_pGame = std::make_unique<TGloamcrestGame>();
    int m_iVersion;
    bool m_bLoaded = false;
};

/// The targets of a link list in stored order (or by order).
inline TZorObjList LinksOf(const TZorObjRef& row, int field, bool byOrder = false)
{
    TZorObjList list;
    row.GetLinks(field, byOrder ? 1 : 0, list);
    return list;
}
