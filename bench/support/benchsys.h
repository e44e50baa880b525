#pragma once
// The operating-system calls the benchmarks' baselines and measurements need
// (iconv, pread, the process's peak resident size, standard output to
// /dev/null, scratch folders), kept in this one file of the bench tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qjbench
{

/// A private scratch folder under the system's temporary folder, removed with its content.
class TScratchDir
{
  public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    /// The folder; empty when it could not be made.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    /// Leaves the folder in place when the object goes (to look at what a run wrote).
    void Keep() { m_bKeep = true; }

  private:
    std::string m_path;
    bool m_bKeep = false;
};

/// Points standard output at /dev/null until destroyed (the C stream is flushed both ways).
class TStdoutToNull
{
  public:
    TStdoutToNull();
    ~TStdoutToNull();
    TStdoutToNull(const TStdoutToNull&) = delete;
    TStdoutToNull& operator=(const TStdoutToNull&) = delete;

  private:
    int m_iSaved = -1;
};

/// A conversion descriptor of iconv; Convert returns the bytes written, or -1.
class TIconv
{
  public:
    TIconv(const char* to, const char* from);
    ~TIconv();
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool IsValid() const { return m_pHandle != nullptr; }
    int64_t Convert(const char* input, size_t inputBytes, char* output, size_t outputBytes);

  private:
    void* m_pHandle = nullptr;
};

/// A file opened for pread.
class TReadFile
{
  public:
    explicit TReadFile(const std::string& path);
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    bool IsOpen() const { return m_iFd >= 0; }
    /// Reads exactly n bytes at offset (looping over short reads); false on failure.
    bool ReadAt(void* buffer, size_t n, uint64_t offset) const;

  private:
    int m_iFd = -1;
};

/// Runs body in a child process (fork) and waits for it; its result is the child's exit
/// status, -1 when the child could not be started or did not exit normally. Call it while
/// the process has no other threads.
int RunInChildProcess(const std::function<int()>& body);
/// The process's peak resident size in bytes so far.
int64_t PeakResidentBytes();
/// The file's size in bytes, -1 when it cannot be read.
int64_t FileSize(const std::string& path);
/// Writes the bytes as a new file; false on failure.
bool WriteWholeFile(const std::string& path, const void* data, size_t n);
/// Reads a whole file into out; false on failure.
bool ReadWholeFile(const std::string& path, std::string& out);

} // namespace qjbench
