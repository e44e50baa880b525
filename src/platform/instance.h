#pragma once
// The single-instance mark: an advisory lock on a file in the user's private
// runtime folder. The kernel drops the lock when its holder ends, however it
// ends, so a crashed instance never blocks the next one.

#include <string>
#include <string_view>

class TPlatformInstanceLock {
public:
    TPlatformInstanceLock() = default;
    ~TPlatformInstanceLock() { Release(); }
    TPlatformInstanceLock(const TPlatformInstanceLock&) = delete;
    TPlatformInstanceLock& operator=(const TPlatformInstanceLock&) = delete;

    /// Tries to take the mark of name (any text; hashed into the file name). False when
    /// the lock file cannot be made; otherwise true, with IsHeldElsewhere telling whether
    /// another holder (another process or another object) already had it.
    bool Acquire(std::string_view name);
    /// True when the last Acquire found the mark taken.
    bool IsHeldElsewhere() const { return m_bHeldElsewhere; }
    /// True while this object holds the mark.
    bool IsHeld() const { return m_fd >= 0; }
    /// Gives the mark up (the file stays; removing it would race with the next taker).
    void Release();

    /// The lock file's path for name, empty when no private folder is usable.
    static std::string LockFilePath(std::string_view name);

private:
    int m_fd = -1;
    bool m_bHeldElsewhere = false;
};
