#pragma once
// Savegame slots and savegame files. A slot is the runtime object behind one numbered
// savegame or bookmark: it knows its file, reads the savegame's name and game file, and
// writes and deletes the container. A savegame file is a container of the savegame kind
// scrambled with the savegame password: member 0 the savegame tables, member 1 (savegames
// only) the snapshot as WebP at the slot's picture size, member 2 (only when the tables hold
// saved Lua functions) their signatures, one line each; readers of members 0 and 1 never open it.
// A bookmark with signatures gets an empty member 1 to keep the numbering.

#include <string>
#include <vector>

#include "baselib/membuffer.h"
#include "baselib/wxstring.h"
#include "datastruct/objid.h"
#include "graphicslib/picture.h"
#include "qjplayer/runtime/managedObject.h"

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
/// The text after the last "/" or "\": a savegame names its game file, never a folder.
wxString BareFileName(const wxString& path);
/// False for a path a savegame may have set that leaves the game's folder: an absolute path
/// (a leading separator or a drive) or one with a ".." part.
bool IsSavedPathAllowed(const wxString& path);

class TMSavegame : public TManagedObject
{
  public:
    TMSavegame(bool bookmark, int number, int pictureWidth, int pictureHeight, TGloamcrestGame* game);
    /// Drops the thumbnail's sprite-cache entry.
    ~TMSavegame() override;

    /// A slot runs no actions.
    void HandleEvent(const TObjectEvent& event) override { (void)event; }
    void GetActions(TZorObjList& out) const override { (void)out; }
    /// Loads (name, game file and scene from member 0 when the current scene has a savegame
    /// font; the thumbnail in any case) or unloads the display information; bookmarks and
    /// unchanged states do nothing.
    void SetActive(bool on) override;
    /// Draws the thumbnail, loading it first (the empty password is tried after the savegame
    /// password); a container that opens with neither marks the picture missing and the slot
    /// unreadable.
    void Render() override;
    /// Draws the name in the current scene's savegame font at the name position.
    void DrawName();
    /// Places the thumbnail at the rectangle's top-left corner, the name below it, centred.
    void SetRect(const wxRect& rect);
    bool IsInfoActive() const { return m_bInfoActive; }
    bool IsPictureMissing() const { return m_bPictureMissing; }
    const TObjId& GetSceneId() const { return m_sceneId; }
    const wxPoint& GetNamePosition() const { return m_namePosition; }
    TPictureIO& GetThumbnail() { return m_thumbnail; }

    /// The savegame folder + "/savegame" or "/bookmark" + the number (two digits at least) + ".dat".
    wxString GetPath() const;
    int GetNumber() const { return m_number; }
    bool IsBookmark() const { return m_bBookmark; }
    const wxString& GetSaveName() const { return m_name; }
    /// The file name (no folder) of the savegame's game file, once read.
    const wxString& GetGameFile() const { return m_gameFile; }
    bool Exists() const;
    /// True once the slot's file was found damaged (its container does not open): the line
    /// that says why was logged then, and no later use of the slot opens it again.
    bool IsUnreadable() const { return m_bUnreadable; }
    /// Deletes the file; the result of the deletion.
    bool Delete();
    /// Reads member 0 into a temporary game and takes its name and game file; false when the
    /// container or the member cannot be read.
    bool LoadInfo();
    /// Writes the container: member 0 the savegame tables (name and data as given), member 1
    /// the snapshot for savegames, member 2 the function signatures when there are any. A failed
    /// write leaves an existing file untouched.
    bool Write(const wxString& memberName, TMemoryBuffer& data, const std::string& functionSignatures = {});
    /// The function signatures of the savegame container read last (InitSavegameComposedFile);
    /// empty when it has none.
    static std::string ReadFunctionSignatures();
    /// The renderer's screen picture scaled to the slot's picture size, upright, as WebP; on
    /// failure reason (when given) says why.
    bool SaveSnapshot(const wxString& path, wxString* reason = nullptr);

    /// The virtual path of member 0, 1 or 2 of the number's container.
    static wxString MemberPath(int number, int member);

  private:
    /// Drops the thumbnail's sprite-cache entry and releases its texture.
    void ForgetThumbnail();
    /// Opens the slot's file as the savegame container with the savegame password or, when only
    /// the empty one reads its directory and emptyPasswordToo, with that. False without a line
    /// for a slot without a file or one of the empty password not asked for; a damaged file logs
    /// its fault once and makes the slot unreadable.
    bool OpenContainer(bool emptyPasswordToo);

    TPictureIO m_thumbnail;
    bool m_bPictureMissing = false;
    bool m_bUnreadable = false;
    TObjId m_sceneId;
    int m_nameOffset = 0;
    wxPoint m_namePosition{0, 0};
    bool m_bInfoActive = false;
    bool m_bBookmark;
    int m_number;
    int m_pictureWidth;
    int m_pictureHeight;
    [[maybe_unused]] TGloamcrestGame* m_pGame; // nothing reads it yet
    wxString m_name;
    wxString m_gameFile;
};

/// The rectangle of a menu scene in which one savegame slot is shown.
class TMSavegameArea : public TManagedObject
{
  public:
    explicit TMSavegameArea(const wxRect& rect);
    void HandleEvent(const TObjectEvent& event) override { (void)event; }
    void GetActions(TZorObjList& out) const override { (void)out; }
    /// Inside the rectangle while the area is active.
    bool ContainsPoint(wxPoint p) override;
};
