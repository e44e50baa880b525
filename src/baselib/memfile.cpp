/*
 * Manages one heap block whose usable size can be smaller than its capacity, so that it can be
 * filled repeatedly.
 */
#include "baselib/memfile.h"

#include <new>

#include "baselib/log.h"

bool TMemoryFile::Allocate(int32_t n)
{
    if (n < 0) {
        QJ_ASSERT(n >= 0);
        Free();
        return false;
    }
    // A smaller request leaves the size alone: after 100 bytes, Allocate(40) still reports 100.
    if (m_pData && n <= m_iSize)
        return true;
    Free();
    // A zero-byte file still gets a block, so that GetData has something to hand out.
    m_pData.reset(new (std::nothrow) uint8_t[n ? size_t(n) : 1]);
    if (!m_pData)
        return false;
    m_iSize = n;
    m_iCapacity = n;
    return true;
}

bool TMemoryFile::AllocateExact(int32_t n)
{
    // Compares with the capacity, since an earlier call may have lowered m_iSize.
    if (n >= 0 && m_pData && n <= m_iCapacity) {
        m_iSize = n;
        return true;
    }
    Free();
    return Allocate(n);
}

void TMemoryFile::Free()
{
    m_pData.reset();
    m_iSize = 0;
    m_iCapacity = 0;
}

uint8_t* TMemoryFile::GetData()
{
    if (!m_pData) {
        Assert(false, "m_pData", "memfile", __LINE__);
        LogAt(eLogError, u"Accessing buffer of memory file but buffer does not exist");
    }
    return m_pData.get();
}
