#pragma once
// A small container writer and member decoder for tests. The writer follows
// the container's writing order with members from files or buffers (standing
// in for the builder); the decoder undoes every content flag, including the
// ones no reader of the player decodes (0x01, 0x04).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "baselib/wxstring.h"

struct TTestMember {
    wxString m_source;                  ///< file path, or the name of a buffer member
    TMemoryBuffer* m_pBuffer = nullptr; ///< borrowed; compressed and scrambled in place
    uint32_t m_iFlags = 0;
};

/// Writes the container; entries receive what the directory holds (relative offsets).
inline bool WriteTestContainer(const wxString& path, const wxString& password,
                               const std::vector<TTestMember>& members, std::vector<TComposedEntry>& entries)
{
    entries.clear();
    TFile out;
    if (!out.Create(path) || !WriteComposedHeader(out, uint32_t(members.size())))
        return false;
    for (const TTestMember& member : members) {
        TComposedEntry entry;
        entry.m_path = member.m_source;
        entry.m_pBuffer = member.m_pBuffer;
        entry.m_iFlags = member.m_iFlags;
        uint32_t original = 0;
        uint32_t stored = 0;
        bool ok;
        if (member.m_pBuffer) {
            original = member.m_pBuffer->GetLength();
            ok = out.PasteBuffer(*member.m_pBuffer, password, member.m_iFlags, stored);
        } else {
            TFile source;
            if (source.Open(member.m_source))
                original = uint32_t(source.GetLength());
            source.Close();
            const int64_t start = out.Tell();
            ok = out.PasteFile(member.m_source, password, member.m_iFlags, stored);
            if (ok && (member.m_iFlags & CONTENTFLAG_ENCRYPTED_PICTURE_HEADER))
                ok = ScramblePictureHeader(out, start, stored, member.m_source, entry.m_iFlags);
        }
        entry.m_iStoredSize = ok ? stored : 0;
        entry.m_iOriginalSize = ok ? original : 0;
        entries.push_back(entry);
    }
    const bool ok = WriteComposedDirectory(out, entries, password);
    out.Close();
    return ok;
}

/// Reads one member of a container read with ReadComposedDirectory and undoes its flags.
/// False when the member cannot be opened or decoded.
inline bool DecodeTestMember(const wxString& container, const wxString& password, const TComposedEntry& entry,
                             const wxString& virtualPath, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    TFile file;
    if (!file.OpenWindow(container, password, int64_t(entry.m_iOffset), entry.m_iStoredSize))
        return false;
    file.SetContentFlags(entry.m_iFlags);
    file.SetMemberSize(entry.m_iOriginalSize);
    file.SetVirtualPath(virtualPath);

    TMemoryBuffer data;
    if (file.IsChunked()) {
        if (!ReadChunkedData(file, password, file.IsScrambled(), data))
            return false;
    } else {
        file.ReadAll(data);
        if (file.IsScrambled()) {
            data.Scramble(password, nullptr, 0);
        } else if (entry.m_iFlags & CONTENTFLAG_ENCRYPTED_HEADER) {
            const uint32_t count = std::min<uint32_t>(data.GetLength(), kScrambledHeadLength);
            ScrambleBytes(std::span<uint8_t>(data.GetData(), count), password);
        }
        if (file.IsCompressed() && !data.Decompress(entry.m_iOriginalSize))
            return false;
    }
    bytes.assign(data.GetData(), data.GetData() + data.GetLength());
    if (file.HasScrambledPictureHeader())
        UnscramblePictureHeader(bytes, file.GetVirtualPath());
    return true;
}
