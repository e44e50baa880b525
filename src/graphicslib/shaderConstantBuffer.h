#pragma once
// By-name uniforms for back ends whose shaders keep their constants in one buffer
// per stage at offsets fixed at compile time: CPU-side shadow buffers laid out by
// a shader binary's constant records, with a dirty flag per stage that the back end
// clears when it copies a block to the device. Loading the binary is the subclass's.

#include <cstdint>
#include <vector>

#include "baselib/hashtable.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/shaderTextureSlot.h"

class TShaderConstantBuffer : public TShader
{
  public:
    TShaderConstantBuffer();
    ~TShaderConstantBuffer() override;

    /// Run-time compilation is not offered: logged and refused.
    bool CompileSource(const char* fragmentSource, const char* vertexSource, const char* geometrySource,
                 const char* feedbackVarying) override;
    void BindTextures() override;
    void SetInt(const std::string& name, int value) override;
    void SetSampler(int, int) override {}
    void SetFloat(const std::string& name, float x) override;
    void SetVec2(const std::string& name, const float* values) override;
    void SetVec2(const std::string& name, float x, float y) override;
    void SetVec3(const std::string& name, const float* values) override;
    void SetVec3(const std::string& name, float x, float y, float z) override;
    void SetVec4(const std::string& name, const float* values) override;
    void SetVec4(const std::string& name, float x, float y, float z, float w) override;
    /// Column-major input, stored transposed (row by row).
    void SetMatrix3Values(const std::string& name, const float* values) override;
    /// Looks up name + "[0]" in the vertex table only; count matrices 16 floats apart.
    void SetMatrix4Array(const std::string& name, int count, const float* matrices) override;
    void SetMatrix4Values(const std::string& name, const float* values) override;
    void SetTexture(const std::string& name, TFramebuffer* renderTarget) override;
    void SetTextureFile(const std::string& name, const std::string& path) override;
    /// The pixel table's byte offset of name, or -1.
    int GetUniformLocation(const std::string& name) override;
    int GetAttributeLocation(const std::string&) override { return 0; }

  protected:
    /// One stage's shadow buffer: name -> byte offset, the bytes, and the dirty flag.
    struct TStage {
        THashTable<int> table{512};
        std::vector<uint8_t> data; ///< empty until the subclass allocates it
        bool dirty = true;
    };

    TShaderTextureSlots m_slots;
    TStage m_vertex;
    TStage m_pixel;

  private:
    /// Writes count 32-bit values at name's offset in stage; raises the flag on a change.
    void WriteFloats(TStage& stage, const std::string& name, const float* values, int count);
    void WriteAll(const std::string& name, const float* values, int count);
};
