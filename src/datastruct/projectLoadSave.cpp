// The file side of the project: reading project files and savegames into the
// tables (and what follows every read), writing the project as XML into a file
// or a string, as a binary project file, or as a savegame image into a buffer.

#include "datastruct/gloamcrest.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/stopwatch.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/binaryProjectWriter.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"

namespace
{

/// The table order of files written while the XML-order switch is on: the game, then the tables
/// by index.
constexpr std::array<int, 37> kTableWriteOrder = [] {
    std::array<int, 37> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i) - 1;
    return order;
}();

int WritePosition(int index)
{
    const auto it = std::find(kTableWriteOrder.begin(), kTableWriteOrder.end(), index);
    return it == kTableWriteOrder.end() ? -1 : static_cast<int>(it - kTableWriteOrder.begin());
}

/// An XML file writer whose Finish tells whether every byte reached the file, so that a save never
/// puts a broken file in the place of a good one. It writes the text in one piece at the end.
class TCheckedXMLFileWriter : public TXMLFileWriter
{
  public:
    using TXMLFileWriter::TXMLFileWriter;

    bool Finish() override
    {
        // Saves never scramble; a scrambled text goes the plain way and is checked by its size.
        if (IsScrambled()) {
            const uint32_t length = m_text.GetLength();
            const wxString path = GetPath();
            TXMLFileWriter::Finish();
            TFileStat stat;
            return GetFileStat(path, stat) && stat.m_size == static_cast<int64_t>(length);
        }
        bool written = IsOpened() && WriteBuffer(m_text, false);
        written = written && GetFile().Flush();
        Close();
        m_text.Free();
        return written;
    }
};

/// Puts the file written at written in the place of target, keeping target as backup. False when
/// written could not take target's place; target then holds the old file again where possible.
bool ReplaceKeepingBackup(const wxString& target, const wxString& written, const wxString& backup)
{
    if (FileExists(backup))
        RemoveFile(backup);
    RenameFile(target, backup);
    const bool backedUp = !FileExists(target) && FileExists(backup);
    RenameFile(written, target);
    if (!FileExists(written))
        return true;
    // The new file stays at its temporary name; the old one goes back where it was.
    if (backedUp && !FileExists(target))
        RenameFile(backup, target);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Loading

bool TGloamcrest::LoadFile(const wxString& fileName, const wxString& password, int gameType, int loadingType,
                           int* dataVersionOut, TSignalSlot* loadingProgress, EventHandler* target)
{
    const bool knownGame = gameType == t_DATAGAME || gameType == t_SAVEGAME;
    Assert(knownGame, "gameType == t_DATAGAME || gameType == t_SAVEGAME", __FILE__, __LINE__);
    const bool savegameLoad = gameType != t_SAVEGAME || loadingType == eLoadingTypeLoad;
    Assert(savegameLoad, "gameType != t_SAVEGAME || loadingType == eLoadingTypeLoad", __FILE__, __LINE__);
    if (!knownGame || !savegameLoad || loadingType < eLoadingTypePreload || loadingType > eLoadingTypeLoad)
        return false;

    SetFileName(fileName);
    TStopWatch watch;
    if (loadingType == eLoadingTypePreload || loadingType == eLoadingTypeLoad) {
        if (gameType == t_SAVEGAME) {
            ClearSavegameTables();
        } else {
            // The game object's reset covers every one of its fields, whatever was selected last:
            // first the links a savegame holds, as a game replaced in a running player must not
            // keep ids of the played game's rows (its dialog action's would name another row of
            // the new game); its run-time settings (scroll margins, text speed) carry over as a
            // project file leaves them. Then the project's fields.
            if (m_pMainObject && m_pMainObject->GetDataGroup() &&
                m_pMainObject->GetDataGroup()->GetTypeGroup()) {
                TTypeGroup* types = m_pMainObject->GetDataGroup()->GetTypeGroup();
                types->CollectFields(true, true, false);
                m_pMainObject->GetDataGroup()->Clear();
                types->CollectFields(false, false, false);
            }
            PrepareLoad();
        }
    }
    const bool hasGame = m_pMainObject && !m_pMainObject->IsEmpty();
    Assert(hasGame, "!MainObject->IsEmpty()", __FILE__, __LINE__);
    if (!hasGame)
        return false;

    TKroFile file;
    if (!OpenFile(file, fileName))
        return false;
    file.ReadMagic();
    file.SetFlag(gameType == t_SAVEGAME ? 1 : 0);
    SetSortedLinkCount(static_cast<int>(m_linkRefs.size()));

    int fileVersion = -1;
    bool read = false;
    if (file.IsBinary()) {
        read = ReadBinaryProject(*this, file, loadingType, loadingProgress, &fileVersion, target);
    } else {
        TXMLProjectReader reader(this);
        read =
            reader.ReadXMLProject(file, password, gameType == t_SAVEGAME ? kXMLRootSaveGame : kXMLRootProject,
                                  loadingType, &fileVersion, loadingProgress, target, GetTableCount());
    }
    if (dataVersionOut && fileVersion != -1)
        *dataVersionOut = fileVersion;
    // The readers fill link lists and orders directly.
    BumpListRevision();
    if (!read) {
        LogAt(eLogError, u"Failed to load kro file %s", wxFileName(fileName).GetName());
        // Parent links of a broken read must not reach the parents of the next one.
        m_tempParentLinkRefs.clear();
        SortLinks();
        // The reader laid the schema out for an older file's version; no migration follows a
        // failed read, so the project goes on with its own layout and without the old values.
        if (fileVersion != -1 && fileVersion != m_iDataVersion) {
            DefineTypes(m_iDataVersion);
            FreeTempData();
        }
        return false;
    }
    LogAt(eLogInfo, u"Serialization finished. Needed time: %ld ms", static_cast<long>(watch.Time()));
    watch.Start();

    if (loadingType != eLoadingTypePreload) {
        SetupParents();
        LogAt(eLogInfo, u"SetupParents finished. Needed time: %ld ms", static_cast<long>(watch.Time()));
        watch.Start();
        SortLinks();
        LogAt(eLogInfo, u"SortLinks finished. Needed time: %ld ms", static_cast<long>(watch.Time()));
        watch.Start();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool TGloamcrest::WriteObjects(TProjectFileWriter& writer, EventHandler* target, bool forceXml)
{
    LoadSaveProgressEvent event(u"ProgressSave%s", kGameTable, 1);
    const bool savegame = writer.GetFlag() != 0;
    if (savegame && !forceXml)
        return WriteBinary(*this, wxString(), target, 1, &writer);

    const int root = savegame ? kXMLRootSaveGame : kXMLRootProject;
    writer.BeginElement(root);
    if (!savegame) {
        writer.WriteInt(kXmlProjectType, m_iProjectType);
        writer.WriteInt(kXmlRevision, m_iRevision);
    }
    DefineTypes(m_iDataVersion);
    if (GetXMLTableOrder())
        SortTablesForWriting();
    writer.SetVersions(m_iDataVersion, m_iDataVersion);
    writer.WriteInt(kXmlVersion, m_iDataVersion);
    writer.EndStartTag(true);

    const bool hasGame = m_pMainObject && !m_pMainObject->IsEmpty();
    Assert(hasGame, "MainObject->IsEmpty() == false", __FILE__, __LINE__);
    TDataGroup* gameData = hasGame ? m_pMainObject->GetDataGroup() : nullptr;
    TTypeGroup* gameGroup = gameData ? gameData->GetTypeGroup() : nullptr;
    if (!gameGroup) {
        QJ_ASSERT(false);
        return false;
    }
    PostEvent(target, event);
    gameGroup->CollectFields(savegame, false, true);
    if (!gameData->Write(writer)) {
        QJ_ASSERT(false);
        return false;
    }

    for (TTable* table : m_tablesInAddOrder) {
        event.m_iTable = table->GetIndex();
        PostEvent(target, event);
        TTypeGroup* group = table->GetTypeGroup();
        if (!group) {
            QJ_ASSERT(false);
            continue;
        }
        group->CollectFields(savegame, false, true);
        table->Write(writer);
    }
    writer.CloseElement(root);
    return true;
}

void TGloamcrest::SortTablesForWriting()
{
    if (!GetXMLTableOrder())
        return;
    std::stable_sort(
        m_tablesInAddOrder.begin(), m_tablesInAddOrder.end(), [](const TTable* a, const TTable* b) {
            const int newPosT1 = WritePosition(a->GetIndex());
            const int newPosT2 = WritePosition(b->GetIndex());
            Assert(newPosT1 != -1 && newPosT2 != -1, "newPosT1 != -1 && newPosT2 != -1", __FILE__, __LINE__);
            return newPosT1 < newPosT2;
        });
    for (const auto& table : m_tables)
        if (table && table->GetTypeGroup())
            table->GetTypeGroup()->ShuffleFields(table->GetXmlId());
}

bool TGloamcrest::SaveFile(const wxString& fileName, EventHandler* target)
{
    const wxString path = NormalizedPath(fileName);
    const bool existed = !path.empty() && FileExists(path);
    // An existing file is replaced only by a completely written one. The temporary name keeps the
    // whole name and adds ".tmp", also for names without an extension.
    const wxString written = existed ? wxString(path + u".tmp") : path;
    const wxString backup(path + u".bak");

    if (wxFileName(fileName).GetExt() == u"krb") {
        if (!WriteBinary(*this, written, target, 0, nullptr))
            return false;
        return !existed || ReplaceKeepingBackup(path, written, backup);
    }

    if (target)
        PostEvent(target, LoadSaveProgressEvent(u"ProgressSave", kGameTable, 0));
    if (!path.empty())
        SetFileName(path);
    if (!PrepareSave())
        return false;

    TCheckedXMLFileWriter writer(written);
    if (!writer.IsOpened()) {
        LogAt(eLogError, u"failed to open file '%s' for saving", DisplayPath(written));
        return false;
    }
    writer.SetFlag(0);
    const bool wroteObjects = WriteObjects(writer, target, false);
    const bool finished = writer.Finish();
    if (!wroteObjects || !finished) {
        if (!finished)
            LogAt(eLogError, u"failed to write file '%s' for saving", DisplayPath(written));
        return false;
    }
    if (existed && !ReplaceKeepingBackup(path, written, backup))
        return false;
    SetWorkingDirectoryToPath(wxFileName(written));
    m_bModified = false;
    return true;
}

bool TGloamcrest::WriteSavegame(TProjectFileWriter& writer)
{
    writer.SetFlag(1);
    if (!WriteObjects(writer, nullptr, false))
        return false;
    return writer.Finish();
}

wxString TGloamcrest::WriteToString()
{
    if (!PrepareSave())
        return wxString();
    TXMLStringWriter writer;
    writer.SetFlag(0);
    if (!WriteObjects(writer, nullptr, false) || !writer.Finish())
        return wxString();
    const TMemoryBuffer& text = writer.GetBufferConst();
    return FromUTF8(std::string_view(reinterpret_cast<const char*>(text.GetData()), text.GetLength()));
}
