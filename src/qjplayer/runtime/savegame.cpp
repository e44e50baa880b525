/*
 * Finds, reads and writes the numbered savegame and bookmark files, and shows a savegame's picture
 * and name on a scene. A file is one container whose members are addressed by index: 0 the game
 * data, 1 the picture, 2 the function signatures. A slot first opens its container through
 * OpenContainer and then loads members by virtual path, so reading a member relies on that earlier
 * open. Write builds a new container and, on success, clears the failure flags and switches the
 * slot off and on to show the new contents. Those flags otherwise keep a missing or unreadable
 * file from being tried again at each drawing.
 */
#include "qjplayer/runtime/savegame.h"

#include <algorithm>
#include <mutex>

#include "baselib/composedfile.h"
#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace
{

// Guards the folder string below. The getter returns a copy made under the lock, so a caller never
// holds a reference that a later SetSavegameFolder could change.
std::mutex g_folderLock;
wxString g_savegameFolder;

/// The current scene's Scenes row, or empty.
TZorObjRef CurrentSceneRow()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetCurrentSceneRow() : TZorObjRef();
}

TFontInterface* Fonts()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetFontManager() : nullptr;
}

} // namespace

// Cuts after the last separator of either kind: "a/b\c.dat" gives "c.dat". A path without a
// separator comes back whole, one that ends in a separator gives an empty string.
wxString BareFileName(const wxString& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == u'/' || path[i] == u'\\')
            start = i + 1;
    return path.Mid(start);
}

void InitSavegameFolder()
{
    SetSavegameFolder(TStandardPaths().GetSavegameDir());
}

wxString GetSavegameFolder()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_savegameFolder;
}

void SetSavegameFolder(const wxString& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_savegameFolder = folder;
}

// Fills numbers in ascending order; it is emptied first, so a missing or unreadable folder leaves
// it empty. Bookmarks do not match the pattern and are not listed.
void ListSavegameNumbers(std::vector<int>& numbers)
{
    numbers.clear();
    const wxString folder = GetSavegameFolder();
    wxDir dir;
    if (!DirExists(folder) || !dir.Open(folder))
        return;
    wxString name;
    for (bool more = dir.GetFirst(&name, u"savegame*.*"); more; more = dir.GetNext(&name)) {
        const int dot = name.Find(u'.');
        // The digits start at index 8, right behind "savegame", and end at the first dot: in
        // "savegame07.dat" the dot is at 10, so two characters, "07", are taken and give 7.
        // "savegame.dat" leaves nothing and is passed over.
        const wxString digits = name.Mid(8, dot < 0 ? -1 : dot - 8);
        if (digits.empty() || digits.size() > 9)
            continue;
        // At most nine decimal digits fit an int; any other character ends the reading.
        int number = 0;
        bool decimal = true;
        for (char16_t c : digits) {
            decimal = c >= u'0' && c <= u'9';
            if (!decimal)
                break;
            number = number * 10 + (c - u'0');
        }
        if (decimal)
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
}

// Only the name pattern counts here; unlike ListSavegameNumbers, it does not check that digits
// follow.
bool AnySavegameExists()
{
    wxDir dir;
    wxString name;
    const wxString folder = GetSavegameFolder();
    return DirExists(folder) && dir.Open(folder) && dir.GetFirst(&name, u"savegame*.*");
}

// Accepts an empty path and relative paths without a ".." component. A leading separator or a
// colon in second place, as in "C:x", is refused.
bool IsSavedPathAllowed(const wxString& path)
{
    if (path.empty())
        return true;
    if (path[0] == u'/' || path[0] == u'\\' || (path.size() >= 2 && path[1] == u':'))
        return false;
    size_t start = 0;
    // Runs one step past the end so that the last component is compared too. Whole components
    // count: "a/../b" and "a/.." are refused, "a..b/c" passes.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
            if (path.Mid(start, int(i - start)) == u"..")
                return false;
            start = i + 1;
        }
    }
    return true;
}

TMSavegame::TMSavegame(bool bookmark, int number, int pictureWidth, int pictureHeight, TGloamcrestGame* game)
    : TManagedObject(TZorObjRef()), m_bBookmark(bookmark), m_number(number), m_pictureWidth(pictureWidth),
      m_pictureHeight(pictureHeight), m_pGame(game)
{
    m_thumbnail.SetPath(TUTF8String(MemberPath(number, 1)));
}

TMSavegame::~TMSavegame()
{
    ForgetThumbnail();
}

void TMSavegame::ForgetThumbnail()
{
    // Every savegame of a number shares the member's name, so its cache entry goes with the slot.
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->RemoveCachedSprite(m_thumbnail.GetCacheKey());
    m_thumbnail.ReleaseTexture();
}

// Switching on reads the name, game file and scene id and loads the picture; switching off drops
// the picture. A bookmark has nothing to show and returns at once. The slot counts as active even
// when its container could not be opened.
void TMSavegame::SetActive(bool on)
{
    if (on == m_bInfoActive || m_bBookmark)
        return;
    if (on) {
        if (OpenContainer(false)) {
            const TZorObjRef scene = CurrentSceneRow();
            const TZorObjRef font = scene.GetLink(XmlId::SceneSavegameFont);
            if (!font.IsEmpty()) {
                TGloamcrestGame info;
                // Loaded into a local game, so the running game's tables are not the target; what
                // the slot needs is copied out before the local one goes.
                if (info.LoadSavegame(MemberPath(m_number, 0), GetContainerPasswords().m_savegame)) {
                    const TZorObjRef game = info.GetMainObject();
                    m_name = game.GetString(XmlId::GameSaveGameName);
                    m_gameFile = BareFileName(game.GetPath(XmlId::GameComposedFile));
                    m_sceneId = game.GetLink(XmlId::GameCurrentScene).GetId();
                }
                int width = 0;
                if (TFontInterface* fonts = Fonts()) {
                    fonts->SelectFont(font);
                    width = fonts->GetTextSize(m_name).x;
                }
                // Centres the name under the picture: a width of 200 and a text 60 wide give 100 -
                // 30 = 70. A name wider than the picture gives a negative offset. SetRect uses
                // this value, so it has to run after the slot is switched on.
                m_nameOffset = m_pictureWidth / 2 - width / 2;
            }
            if (m_thumbnail.GetSprite() == nullptr && !m_bPictureMissing)
                m_thumbnail.Load(MemberPath(m_number, 1), 0);
            m_thumbnail.WaitForPreload(false);
        }
    } else {
        // Forgotten before the path is emptied, because ForgetThumbnail asks the picture for its
        // cache key.
        ForgetThumbnail();
        m_thumbnail.SetPath(TUTF8String());
    }
    m_bInfoActive = on;
}

void TMSavegame::Render()
{
    if (m_thumbnail.GetSprite() == nullptr && !m_bPictureMissing) {
        // A slot without a file (a new slot, a save that failed) is empty, not broken.
        if (!Exists()) {
            m_bPictureMissing = true;
            return;
        }
        // Switching the slot off emptied the path, so it is set again before loading.
        m_thumbnail.SetPath(TUTF8String(MemberPath(m_number, 1)));
        // Savegames written under an empty password still show their picture.
        if (!OpenContainer(true)) {
            m_bPictureMissing = true;
            return;
        }
        m_thumbnail.Load(MemberPath(m_number, 1), 0);
    }
    if (m_thumbnail.GetSprite() != nullptr)
        m_thumbnail.Draw(1.0f, 0xFFFFFFFFu);
}

// Opens the slot's file as the savegame container, which the member paths then refer to. False
// means that no member may be loaded for this slot.
bool TMSavegame::OpenContainer(bool emptyPasswordToo)
{
    // A slot without a file is empty, not broken; a damaged one has said why once already.
    if (m_bUnreadable || !Exists())
        return false;
    const wxString path = GetPath();
    const wxString& password = GetContainerPasswords().m_savegame;
    // The password is chosen without a log line, so that the one open below is the only one
    // that can report the file's fault. A savegame written under an empty password is no fault.
    const bool emptyPassword = !password.empty() && !ComposedDirectoryReadsWith(path, password) &&
                               ComposedDirectoryReadsWith(path, wxString());
    // Returns without marking the file unreadable, so that Render, which does accept the empty
    // password, can still open it for the picture.
    if (emptyPassword && !emptyPasswordToo)
        return false;
    if (InitSavegameComposedFile(path, emptyPassword ? wxString() : password))
        return true;
    // Both flags stay set until Write succeeds, so the fault is reported once and not at every
    // drawing.
    m_bUnreadable = true;
    m_bPictureMissing = true;
    return false;
}

void TMSavegame::DrawName()
{
    const TZorObjRef font = CurrentSceneRow().GetLink(XmlId::SceneSavegameFont);
    TFontInterface* fonts = Fonts();
    if (font.IsEmpty() || !fonts || m_name.empty())
        return;
    fonts->SelectFont(font);
    fonts->DrawText(m_name, m_namePosition, nullptr, 1.0f);
}

void TMSavegame::SetRect(const wxRect& rect)
{
    m_thumbnail.SetPosition(rect.GetPosition(), 0.0f);
    // In 64 bits: the area is an author's rectangle; its name stays at the end it stands at.
    m_namePosition = wxPoint(ClampToInt(int64_t{rect.x} + m_nameOffset), rect.GetBottom());
}

// The last field is the member's index: number 7 and member 0 give
// "dwk_savedata7.xml#g#-01#00000#". Any member other than 0 and 2 yields the picture's path.
wxString TMSavegame::MemberPath(int number, int member)
{
    if (member == 2)
        return wxString::Format(u"dwk_savesig%d.txt#g#-01#00002#", number);
    return member == 0 ? wxString::Format(u"dwk_savedata%d.xml#g#-01#00000#", number)
                       : wxString::Format(u"dwk_savepic%d.webp#g#-01#00001#", number);
}

// Reads from the container opened last, so OpenContainer or its like must come first. A savegame
// with two members or fewer has no signatures and gives an empty string.
std::string TMSavegame::ReadFunctionSignatures()
{
    // Only the member's index counts; the number in the name is not read back.
    TComposedFile* container = FindContainer(TVirtualPath{2, -1, eComposedSavegame});
    if (!container || container->GetCount() <= 2)
        return {};
    TMemoryFile member;
    if (!OpenMemoryFile(member, MemberPath(0, 2)) || member.GetSize() <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(member.GetData()), static_cast<size_t>(member.GetSize()));
}

// The number is padded to at least two digits: 7 gives "/savegame07.dat", 123 gives
// "/savegame123.dat".
wxString TMSavegame::GetPath() const
{
    return GetSavegameFolder() + (m_bBookmark ? u"/bookmark" : u"/savegame") + wxString::Format(u"%02d", m_number) +
           u".dat";
}

bool TMSavegame::Exists() const
{
    return FileExists(GetPath());
}

bool TMSavegame::Delete()
{
    return RemoveFile(GetPath());
}

// Unlike SetActive, this also serves bookmarks and needs no scene font. On failure the name and
// game file keep their earlier values.
bool TMSavegame::LoadInfo()
{
    if (!OpenContainer(false))
        return false;
    TGloamcrestGame info;
    if (!info.LoadSavegame(MemberPath(m_number, 0), GetContainerPasswords().m_savegame))
        return false;
    const TZorObjRef game = info.GetMainObject();
    m_name = game.GetString(XmlId::GameSaveGameName);
    m_gameFile = BareFileName(game.GetPath(XmlId::GameComposedFile));
    return true;
}

// Scales the renderer's screen picture to the slot's picture size and writes it to path. On
// failure reason, which may be null, receives the cause for the caller's log line.
bool TMSavegame::SaveSnapshot(const wxString& path, wxString* reason)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    auto fail = [reason](const wxString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    TPictureMEM* screen = renderer ? renderer->GetScreenPicture() : nullptr;
    if (!screen || !screen->GetData() || screen->GetWidth() == 0 || screen->GetHeight() == 0)
        return fail(u"the renderer holds no screen picture");
    TPictureIO thumbnail;
    // The scaled rows keep the capture's order (lowest row first); the WebP writer reads them
    // by their logical order, so the stored picture is upright.
    if (!thumbnail.ScaleFrom(*screen, wxSize(m_pictureWidth, m_pictureHeight), screen->IsBottomUp()))
        return fail(wxString::Format(u"the screen picture could not be scaled to %dx%d", m_pictureWidth,
                                     m_pictureHeight));
    if (!thumbnail.SaveToFile(path, true))
        return fail(wxString::Format(u"'%s' could not be written", DisplayPath(path)));
    return true;
}

// Adds the members in the fixed order data, picture, signatures, since readers find them by index.
// A savegame whose snapshot fails is not written at all; a bookmark takes no snapshot.
bool TMSavegame::Write(const wxString& memberName, TMemoryBuffer& data, const std::string& functionSignatures)
{
    wxString picturePath;
    if (!m_bBookmark) {
        picturePath = MakeTemporaryFilePath(wxString::Format(u"dwk_savepic%d", m_number), u".webp");
        wxString reason = u"no temporary file for it";
        if (picturePath.empty() || !SaveSnapshot(picturePath, &reason)) {
            LogAt(eLogWarning, u"SaveGame: Saving snapshot failed: %s; '%s' is not written", reason,
                  DisplayPath(GetPath()));
            DeleteTemporaryFiles();
            return false;
        }
    }
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    wxString member;
    bool ok = builder.AddBuffer(data, memberName, member, 0);
    if (ok && !m_bBookmark) {
        TComposedPathMap map(4);
        ok = builder.AddFile(picturePath, member, map, 0);
    }
    // The signatures are member 2 in every savegame: a bookmark has an empty picture member.
    TMemoryBuffer noPicture;
    TMemoryBuffer signatures;
    if (ok && !functionSignatures.empty()) {
        // Without this empty placeholder a bookmark's signatures would land at index 1, where
        // ReadFunctionSignatures does not look.
        if (m_bBookmark)
            ok = builder.AddBuffer(noPicture, wxString::Format(u"dwk_savepic%d.none", m_number), member, 0);
        // A short append counts as a failure, so truncated signatures are never stored.
        ok = ok && signatures.Append(functionSignatures.data(), static_cast<uint32_t>(functionSignatures.size())) ==
                       functionSignatures.size();
        ok = ok && builder.AddBuffer(signatures, wxString::Format(u"dwk_savesig%d.txt", m_number), member, 0);
    }
    // The builder makes the folder and replaces an existing file only once the new one is complete.
    if (!ok)
        LogAt(eLogWarning, u"SaveGame: Write to disk failed: the savegame %s could not be put together.",
              DisplayPath(GetPath()));
    else if (!builder.Write(GetPath(), GetContainerPasswords().m_savegame, nullptr, nullptr)) {
        LogAt(eLogWarning, u"SaveGame: Write to disk failed: %s (%s). An earlier savegame there is kept.",
              DisplayPath(GetPath()), builder.GetWriteFailure());
        ok = false;
    }
    DeleteTemporaryFiles();
    if (ok) {
        // The slot shows the new savegame: its information and picture are read again.
        ForgetThumbnail();
        // Cleared before the slot is switched on, or OpenContainer would refuse the new file
        // because of the old one's fault.
        m_bPictureMissing = false;
        m_bUnreadable = false;
        // Off first, because SetActive(true) on an active slot returns without reading anything.
        // For a bookmark both calls do nothing.
        SetActive(false);
        SetActive(true);
    }
    return ok;
}

TMSavegameArea::TMSavegameArea(const wxRect& rect) : TManagedObject(TZorObjRef())
{
    m_rect = rect;
}

// An inactive area is never hit, whatever its rectangle.
bool TMSavegameArea::ContainsPoint(wxPoint p)
{
    return m_bActive && m_rect.Contains(p);
}
