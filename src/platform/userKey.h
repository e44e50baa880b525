#pragma once
// A per-user secret kept in one file only its owner may read: random bytes from the
// kernel, made on first use. What the key signs and how failures are reported is the
// caller's business.

#include <array>
#include <cstdint>
#include <string>

/// Bytes of a user key.
constexpr size_t kUserKeyBytes = 32;
using TUserKey = std::array<uint8_t, kUserKeyBytes>;

/// The key file of the savegame signatures: "<XDG config folder>/GloamcrestStudio/savegame.key";
/// empty without a configuration folder.
std::string PlatformSavegameKeyPath();

/// Reads the key at path: a regular file of this user, of kUserKeyBytes bytes, that no one
/// else may read or write. With create a missing file (and its folder, mode 0700) is made
/// with fresh random bytes (getrandom), mode 0600; two processes creating it at once end
/// with the same key. False with a reason in error otherwise.
bool PlatformUserKey(const std::string& path, bool create, TUserKey& key, std::string& error);
