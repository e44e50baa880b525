/*
 * Keeps shader constants in one byte block per stage, vertex and pixel, and marks a block dirty
 * when a write changes it. The setters look a name up in each stage's table and write at the byte
 * offset found there; a name a stage lacks is passed over silently. Textures take another path:
 * their pixel-stage table entry chooses a slot in m_slots, and BindTextures later binds what the
 * slots hold. Source compilation is refused here.
 */
#include "graphicslib/shaderConstantBuffer.h"

#include <cstring>

#include "baselib/log.h"

namespace {

/// Column-major n x n to row by row.
void Transpose(const float* in, float* out, int n)
{
    // For n = 4, in[12], in[13] and in[14] land in out[3], out[7] and out[11]. The two arrays must
    // not overlap, as elements are read after others were written.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            out[r * n + c] = in[c * n + r];
}

} // namespace

TShaderConstantBuffer::TShaderConstantBuffer() = default;
TShaderConstantBuffer::~TShaderConstantBuffer() = default;

bool TShaderConstantBuffer::CompileSource(const char*, const char*, const char*, const char*)
{
    LogMessage(u"SubSystem doesn't support runtime shaders");
    return false;
}

void TShaderConstantBuffer::BindTextures()
{
    // Slots without a picture are skipped; the slot number doubles as the bind location.
    m_slots.ForEach([](int location, TSlotPicture* picture) {
        if (picture)
            picture->BindOn(location);
    });
}

void TShaderConstantBuffer::WriteFloats(TStage& stage, const std::string& name, const float* values, int count)
{
    // Offsets are bytes here. With a 64-byte block, 4 floats at offset 48 end at 64 and fit; at 52
    // they would end at 68, and none of the four is written.
    const int* offset = stage.table.FindPtr(name);
    if (!offset || stage.data.empty() || *offset < 0)
        return;
    // A constant reaching past the block (a bad binary) writes nothing.
    if (static_cast<size_t>(*offset) + static_cast<size_t>(count) * 4 > stage.data.size())
        return;
    uint8_t* at = stage.data.data() + *offset;
    for (int k = 0; k < count; ++k, at += 4) {
        // Goes through memcpy because the block is plain bytes, which may not be read as floats
        // through a cast pointer.
        float old;
        std::memcpy(&old, at, 4);
        // A float comparison: a NaN always counts as a change.
        if (!(old == values[k])) {
            std::memcpy(at, &values[k], 4);
            stage.dirty = true;
        }
    }
}

void TShaderConstantBuffer::WriteAll(const std::string& name, const float* values, int count)
{
    WriteFloats(m_vertex, name, values, count);
    WriteFloats(m_pixel, name, values, count);
}

void TShaderConstantBuffer::SetInt(const std::string& name, int value)
{
    // Each stage is checked on its own, so a constant present in just one of them is still set
    // there. The value is not converted: 1 is stored as 0x00000001, not as the 0x3F800000 of 1.0f.
    for (TStage* stage : {&m_vertex, &m_pixel}) {
        const int* offset = stage->table.FindPtr(name);
        if (!offset || *offset < 0 || static_cast<size_t>(*offset) + 4 > stage->data.size())
            continue;
        // The integer's bits go in unchanged, compared bit for bit.
        if (std::memcmp(stage->data.data() + *offset, &value, 4) != 0) {
            std::memcpy(stage->data.data() + *offset, &value, 4);
            stage->dirty = true;
        }
    }
}

void TShaderConstantBuffer::SetFloat(const std::string& name, float x)
{
    WriteAll(name, &x, 1);
}

void TShaderConstantBuffer::SetVec2(const std::string& name, const float* values)
{
    SetVec2(name, values[0], values[1]);
}

void TShaderConstantBuffer::SetVec2(const std::string& name, float x, float y)
{
    const float v[] = {x, y};
    WriteAll(name, v, 2);
}

void TShaderConstantBuffer::SetVec3(const std::string& name, const float* values)
{
    WriteAll(name, values, 3);
}

void TShaderConstantBuffer::SetVec3(const std::string& name, float x, float y, float z)
{
    const float v[] = {x, y, z};
    WriteAll(name, v, 3);
}

void TShaderConstantBuffer::SetVec4(const std::string& name, const float* values)
{
    WriteAll(name, values, 4);
}

void TShaderConstantBuffer::SetVec4(const std::string& name, float x, float y, float z, float w)
{
    const float v[] = {x, y, z, w};
    WriteAll(name, v, 4);
}

void TShaderConstantBuffer::SetMatrix3Values(const std::string& name, const float* values)
{
    float rows[9];
    // Callers pass column-major values; the block holds them row by row.
    Transpose(values, rows, 3);
    WriteAll(name, rows, 9);
}

void TShaderConstantBuffer::SetMatrix4Values(const std::string& name, const float* values)
{
    float rows[16];
    Transpose(values, rows, 4);
    WriteAll(name, rows, 16);
}

void TShaderConstantBuffer::SetMatrix4Array(const std::string& name, int count, const float* matrices)
{
    if (count <= 0)
        return;
    std::vector<float> rows(static_cast<size_t>(count) * 16);
    for (int i = 0; i < count; ++i)
        Transpose(matrices + i * 16, rows.data() + i * 16, 4);
    // The table lists an array under its first element's name, and only the vertex stage receives
    // it. Two matrices make 32 floats, or 128 bytes; an array that overruns the block is dropped
    // whole, not shortened.
    WriteFloats(m_vertex, name + "[0]", rows.data(), count * 16);
}

void TShaderConstantBuffer::SetTexture(const std::string& name, TFramebuffer* renderTarget)
{
    // Textures are listed under the prefix "_t_". The entry is divided by 4 to get the slot, so 8
    // means slot 2; a name the pixel stage lacks changes nothing.
    const int location = GetUniformLocation("_t_" + name);
    if (location != -1)
        m_slots.SetTarget(location / 4, renderTarget);
}

void TShaderConstantBuffer::SetTextureFile(const std::string& name, const std::string& path)
{
    const int location = GetUniformLocation("_t_" + name);
    if (location != -1)
        m_slots.SetFile(location / 4, path);
}

int TShaderConstantBuffer::GetUniformLocation(const std::string& name)
{
    // Only the pixel table is searched, so a constant known to the vertex stage alone gives -1.
    const int* offset = m_pixel.table.FindPtr(name);
    return offset ? *offset : -1;
}
