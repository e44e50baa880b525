#pragma once
// Virtual paths and the process-wide registry of container managers. A path
// whose extension ends in a container suffix ("scene.png#s#003#00012#") names a
// member by kind, container number and index; any other path is a plain file.
// OpenFile / OpenMemoryFile open either sort. Also the movie-archive helpers,
// the list of the engine's temporary files and the container passwords.

#include <cstdint>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/wxstring.h"

class TMemoryFile;
class TUTF8String;

/// What a virtual path names.
struct TVirtualPath {
    int32_t m_iIndex = 0;  ///< member index (0 for a listed movie)
    int32_t m_iNumber = 0; ///< container number
    int32_t m_iKind = 0;   ///< eComposedKind
};

/// The passwords of game containers, savegames and movie archives: settings of the application.
struct TContainerPasswords {
    wxString m_game;
    wxString m_savegame;
    wxString m_movie;
};
/// Stores the application's passwords (empty until then). Thread-safe.
void SetContainerPasswords(const TContainerPasswords& passwords);
TContainerPasswords GetContainerPasswords();

/// Containers become active when path is a container; the main manager reads it at once.
bool InitMainComposedFile(const wxString& path, const wxString& password);
/// Creates the part managers of every kind (only while containers are active). A count of 1
/// opens its one manager at once; larger counts number the parts 000, 001, ... and open on use.
/// Counts are limited to 1000 (three-digit numbers).
void InitContainers(const wxString& password, int32_t gameCount, const wxString& gamePath, int32_t sceneCount,
                    const wxString& scenePath, int32_t characterCount, const wxString& characterPath,
                    int32_t interfaceCount, const wxString& interfacePath, int32_t movieCount,
                    const wxString& moviePath);
/// One manager per listed path (only while containers are active), opened on first use.
void InitListedContainers(const wxString& password, const std::vector<TUTF8String>& paths);
/// The savegame manager reads path at once.
bool InitSavegameComposedFile(const wxString& path, const wxString& password);
/// True when the file starts with "ZOR3".
bool IsComposedFile(const wxString& path);
bool ContainersActive();
/// The main manager (always exists).
TComposedFile* GetMainComposedFile();
/// Destroys the scene, character and interface managers; their counts become 0.
void DeleteContainerArrays();
/// Destroys every manager and forgets the registry's settings (program end, tests).
void ResetContainerRegistry();

/// Parses the container suffix of path's extension; false for a plain path or an unknown letter.
bool ParseVirtualPath(const wxString& path, TVirtualPath& out);
/// A virtual path as log lines show it: a member's path relative to its container as it stands,
/// a plain file's and a rooted member path's (a container's project) in the native form
/// (DisplayPath).
wxString DisplayVirtualPath(const wxString& path);
/// The manager a parsed path names (borrowed, lives until its registry entry is replaced); null
/// when there is none (always for movie archives).
TComposedFile* FindContainer(const TVirtualPath& path);

/// Opens a virtual path as a member window or a plain path as a file; logs and false on failure.
bool OpenFile(TFile& file, const wxString& path);
/// Loads a member or a whole plain file into memory; logs and false on failure.
bool OpenMemoryFile(TMemoryFile& memory, const wxString& path);
/// While containers are active any path with "#" counts as existing; otherwise FileExists.
bool VirtualFileExists(const wxString& path);

/// The file holding a movie: a listed container (kind 8) or the movie base path with "qm%03ld".
/// archive (may be null) receives true for the latter: only a movie archive's head is ever
/// scrambled, a listed container is a plain movie file.
bool GetMovieContainerPath(const wxString& virtualPath, wxString& path, bool* archive = nullptr);
/// Toggles the scrambled head of a movie archive (kind 3); false for other paths or on failure.
bool ToggleMovieContainerHeader(const wxString& virtualPath, wxString& path, const wxString& password);
bool ToggleMovieContainerHeader(const wxString& virtualPath, const wxString& password);

/// A path in the engine's private temporary folder: the folder, name and extension joined as
/// they stand ("." is not inserted), remembered for DeleteTemporaryFiles. Empty (logged) when
/// name or extension holds a separator or ".." or the folder cannot be made. Thread-safe.
wxString MakeTemporaryFilePath(const wxString& name, const wxString& extension);
/// Removes every file MakeTemporaryFilePath named and forgets them. Thread-safe.
void DeleteTemporaryFiles();
/// Copies a member's stored bytes into a temporary file named after namePath's name and extension.
bool ExtractToTemporaryFile(const wxString& virtualPath, const wxString& namePath, wxString& path);
