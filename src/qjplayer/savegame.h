#pragma once
// Savegame slots and savegame files. A slot is the runtime object behind one numbered
// savegame or bookmark: it knows its file, reads the savegame's name and game file, and
// writes and deletes the container. A savegame file is a container of the savegame kind
// scrambled with the savegame password: member 0 the savegame tables, member 1 (savegames
// only) the snapshot as WebP at the slot's picture size.

#include <vector>

#include "baselib/membuffer.h"
#include "baselib/wxstring.h"
#include "qjplayer/managedObject.h"

class TGloamcrestGame;

/// Sets the savegame folder from the user's configuration folder ("Savegames"). Start-up.
void InitSavegameFolder();
/// The savegame folder (empty before InitSavegameFolder); tests may set their own.
wxString GetSavegameFolder();
void SetSavegameFolder(const wxString& folder);
/// The numbers of all savegames in the folder ("savegame<number>.*"), ascending.
void ListSavegameNumbers(std::vector<int>& numbers);
/// True when the folder holds an entry matching "savegame*.*".
bool AnySavegameExists();
/// False for a path a savegame may have set that leaves the game's folder: an absolute path
/// (a leading separator or a drive) or one with a ".." part.
bool IsSavedPathAllowed(const wxString& path);

class TMSavegame : public TManagedObject
{
  public:
    TMSavegame(bool bookmark, int number, int pictureWidth, int pictureHeight, TGloamcrestGame* game);
    ~TMSavegame() override = default;

    /// The savegame folder + "/savegame" or "/bookmark" + the number (two digits at least) + ".dat".
    wxString GetPath() const;
    int GetNumber() const { return m_number; }
    bool IsBookmark() const { return m_bBookmark; }
    const wxString& GetSaveName() const { return m_name; }
    /// The file name (no folder) of the savegame's game file, once read.
    const wxString& GetGameFile() const { return m_gameFile; }
    bool Exists() const;
    /// Deletes the file; the result of the deletion.
    bool Delete();
    /// Reads member 0 into a temporary game and takes its name and game file; false when the
    /// container or the member cannot be read.
    bool LoadInfo();
    /// Writes the container: member 0 the savegame tables (name and data as given), member 1
    /// the snapshot for savegames. A failed write leaves an existing file untouched.
    bool Write(const wxString& memberName, TMemoryBuffer& data);
    /// The renderer's screen picture scaled to the slot's picture size, upright, as WebP.
    bool SaveSnapshot(const wxString& path);

    /// The virtual path of member 0 or 1 of the number's container.
    static wxString MemberPath(int number, int member);

  private:
    bool m_bBookmark;
    int m_number;
    int m_pictureWidth;
    int m_pictureHeight;
    TGloamcrestGame* m_pGame;
    wxString m_name;
    wxString m_gameFile;
};
