#pragma once
// Where the current user's files live: the home folder, the XDG configuration
// and data folders (standing in for the roaming and local application-data
// folders), the user's name and a private per-user runtime folder.

#include <string>

/// $HOME when it is an absolute path, else the password database's home; empty when neither.
std::string PlatformHomeFolder();
/// $XDG_CONFIG_HOME when absolute, else home + "/.config"; empty without a home.
std::string PlatformConfigHome();
/// $XDG_DATA_HOME when absolute, else home + "/.local/share"; empty without a home.
std::string PlatformDataHome();
/// The login name of the real user id; $USER when the database has none; else empty.
std::string PlatformUserName();
/// A folder only this user can enter: $XDG_RUNTIME_DIR when it is an absolute folder
/// owned by the user, else a folder of mode 0700 "qj-runtime-<uid>" below the temporary
/// folder, created when missing and refused when another user or a link holds the name.
/// Empty when neither is usable.
std::string PlatformUserRuntimeFolder();
