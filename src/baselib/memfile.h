#pragma once
// A whole file or container member held in one heap block. The loaders of
// pictures, sounds, fonts and models take their bytes from it; filling it is
// the container manager's job.

#include <cstdint>
#include <memory>

class TMemoryFile {
public:
    TMemoryFile() = default;
    ~TMemoryFile() = default;
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    /// Makes the block hold n bytes; a block of at least n bytes is kept as it is, size included.
    /// False (and emptied) when the memory cannot be had.
    bool Allocate(int32_t n);
    /// Makes the size exactly n, keeping the block when it can hold n bytes (a loader that fills
    /// one memory file again and again then allocates only for a larger member). False (and
    /// emptied) when the memory cannot be had.
    bool AllocateExact(int32_t n);
    /// Frees the block; size 0.
    void Free();
    /// The block; null (asserted and logged) when there is none.
    uint8_t* GetData();
    /// Size in bytes.
    int32_t GetSize() const { return m_iSize; }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    int32_t m_iSize = 0;
    /// Bytes the block holds (at least m_iSize).
    int32_t m_iCapacity = 0;
};
