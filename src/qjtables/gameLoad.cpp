// Loading a game: the project file with its progress events and migration, and a savegame
// over the running game (TGloamcrestGame::Load and LoadSavegame, declared with the class).

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "datastruct/events.h"
#include "datastruct/type.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

void PostProgress(EventHandler* handler, const char16_t* step)
{
    if (handler)
        PostEvent(handler, LoadSaveProgressEvent(step, 0, 0));
}

/// The text after the last '\', or after the last '/' when there is no '\'; else the whole path.
wxString FileNamePart(const wxString& path)
{
    size_t cut = path.rfind(u'\\');
    if (cut == wxString::npos)
        cut = path.rfind(u'/');
    return cut == wxString::npos ? path : wxString(path.substr(cut + 1));
}

} // namespace

bool TGloamcrestGame::Load(const wxString& path, const wxString& password, int loadingType, bool changeFolder,
                           TSignalSlot* receiver, EventHandler* progressHandler)
{
    if (changeFolder) {
        if (!FileExists(path))
            return false;
        SetWorkingDirectory(path);
    }
    // Always read relative to the working directory: the file's own folder, or the preload's.
    const wxString fileName = FileNamePart(path);

    PostProgress(progressHandler, u"ProgressLoad");
    int dataVersion = -1;
    if (!LoadFile(fileName, password, t_DATAGAME, loadingType, &dataVersion, receiver, progressHandler))
        return false;

    PostProgress(progressHandler, u"ProgressUpdateVersion");
    const bool migrated = UpdateVersion(*this, dataVersion, loadingType == eLoadingTypeLoad);
    if (!migrated)
        QJ_ASSERT(false);

    PostProgress(progressHandler, u"ProgressLoadFinalizing");
    if (dataVersion != kGameDataVersion) {
        DefineTypes(kGameDataVersion);
        FreeTempData();
    }
    SetModified(false);
    return migrated;
}

bool TGloamcrestGame::LoadSavegame(const wxString& path, const wxString& password)
{
    // Savegames written before the quake was kept hold no quake field: they load calm, not shaking
    // on with the quake of the game they are read over.
    // One that cannot be read leaves the running game's quake as it was.
    const bool quaking = GetMainObject().GetBool(XmlId::GameQuake);
    GetMainObject().SetBool(XmlId::GameQuake, false, eWriteSilent);
    int dataVersion = -1;
    const bool read = LoadFile(path, password, t_SAVEGAME, eLoadingTypeLoad, &dataVersion, nullptr, nullptr);
    if (!read)
        GetMainObject().SetBool(XmlId::GameQuake, quaking, eWriteSilent);
    const bool result = read && UpdateSavegameVersion(*this, dataVersion);
    // The running game goes on with the current layout, also after a savegame that failed once
    // its version was read; the savegame's old values are spent.
    if (dataVersion != -1 && dataVersion != kGameDataVersion) {
        DefineTypes(kGameDataVersion);
        FreeTempData();
    }
    return result;
}
