/*
 * Wraps POSIX and C library calls in small owners and helper functions. Each class acquires its
 * resource in the constructor and releases it in the destructor; a failed acquisition throws
 * nothing but leaves an empty path, a null handle or a negative descriptor, which the destructor
 * then skips. The functions report failure through -1 or false.
 */
#include "support/benchsys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qjbench
{

TScratchDir::TScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qjbench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable string; m_path is set only on
    // success.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TScratchDir::~TScratchDir()
{
    // With an error code remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!m_path.empty() && !m_bKeep)
        std::filesystem::remove_all(m_path, ec);
}

TStdoutToNull::TStdoutToNull()
{
    // Text already buffered must reach the real output before the descriptor is switched.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0)
        return;
    m_iSaved = dup(STDOUT_FILENO);
    if (m_iSaved >= 0)
        dup2(null, STDOUT_FILENO);
    // Descriptor 1 now refers to /dev/null by itself, so this one is no longer needed.
    close(null);
}

TStdoutToNull::~TStdoutToNull()
{
    // Sends what was buffered meanwhile to /dev/null before the real output returns.
    std::fflush(stdout);
    if (m_iSaved < 0)
        return;
    dup2(m_iSaved, STDOUT_FILENO);
    close(m_iSaved);
}

TIconv::TIconv(const char* to, const char* from)
{
    const iconv_t handle = iconv_open(to, from);
    // iconv_open signals failure with -1, not null; it is turned into null here for IsValid.
    if (handle != reinterpret_cast<iconv_t>(-1))
        m_pHandle = handle;
}

TIconv::~TIconv()
{
    if (m_pHandle)
        iconv_close(static_cast<iconv_t>(m_pHandle));
}

int64_t TIconv::Convert(const char* input, size_t inputBytes, char* output, size_t outputBytes)
{
    if (!m_pHandle)
        return -1;
    // Resets the descriptor to its initial state, so an earlier or failed conversion does not
    // affect this one.
    iconv(static_cast<iconv_t>(m_pHandle), nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    char* out = output;
    size_t inLeft = inputBytes;
    size_t outLeft = outputBytes;
    if (iconv(static_cast<iconv_t>(m_pHandle), &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return -1;
    return static_cast<int64_t>(outputBytes - outLeft);
}

TReadFile::TReadFile(const std::string& path) : m_iFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

TReadFile::~TReadFile()
{
    if (m_iFd >= 0)
        close(m_iFd);
}

bool TReadFile::ReadAt(void* buffer, size_t n, uint64_t offset) const
{
    char* pos = static_cast<char*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(m_iFd, pos, n, static_cast<off_t>(offset));
        // 0 means end of file, so a range reaching past it fails even if part of it was read.
        if (got <= 0)
            return false;
        pos += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

int RunInChildProcess(const std::function<int()>& body)
{
    // Otherwise the child would inherit unwritten buffers and print them a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int status = body();
        // _exit skips exit handlers and stream flushing, so the child flushes by itself.
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // Only the low eight bits of body's result arrive: 3 stays 3, but -1 becomes 255.
    return WEXITSTATUS(status);
}

int64_t PeakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return static_cast<int64_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t n)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, n, file) == n;
    // fclose runs even after a short write, and its result counts because buffered bytes may only
    // be written then.
    return std::fclose(file) == 0 && ok;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    out.clear();
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        out.append(block, got);
    std::fclose(file);
    return true;
}

} // namespace qjbench
