/*
 * Ties a uniquely named folder under the system's temporary directory to the lifetime of one
 * object.
 */
#pragma once
// A private scratch folder for one test, removed with everything in it.

#include <filesystem>
#include <string>

#include <stdlib.h>

class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qjtest-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the mutable string. If it fails,
        // m_path stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TTempDir()
    {
        std::error_code ec;
        // Passing ec keeps a failed removal from throwing out of the destructor.
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    // A copy would delete the same folder a second time, possibly while still in use.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
