/*
 * Implements the common graphics interface with no device behind it: the factories hand out null,
 * the queries give zero or empty text, and drawing and state calls return at once. Init is the one
 * operation with its body outside the class, and it returns false on each of its paths. A caller
 * therefore has to test that result before it uses a texture, shader or buffer obtained here.
 */
#pragma once
// The Direct3D 9 back end as far as this system can have one: its device cannot
// be made because "d3d9.dll" never loads, so Init logs the missing module and
// fails; every other operation does nothing.

#include "graphicslib/graphicsSubSystem.h"

class TGraphicsSubSystemDX9 : public TGraphicsSubSystem
{
  public:
    // Set at construction, so the flag can be read before Init and keeps its value after Init
    // fails.
    TGraphicsSubSystemDX9() { upsideDown = true; }
    TFramebuffer* CreateFramebuffer() override { return nullptr; }
    TTexture* CreateTexture() override { return nullptr; }
    TShader* CreateShader() override { return nullptr; }
    TBuffer* CreateBuffer(int, bool, int) override { return nullptr; }
    TFramebuffer* GetCurrentFramebuffer() override { return nullptr; }
    int GetMaxTextureSize() override { return 0; }
    std::string GetInfoText() override { return {}; }
    bool Init() override;
    void BeginScene() override {}
    void Present() override {}
    void SetVertexAttribute(int, int, int, intptr_t, int) override {}
    void SetVertexStreams3(TVertexAttrib, TVertexAttrib, TVertexAttrib) override {}
    void SetVertexStreams2(TVertexAttrib, TVertexAttrib) override {}
    void SetVertexStream(TVertexAttrib) override {}
    void DrawTriangles(int, int) override {}
    void DrawLines(int, int) override {}
    void DrawLineLoop(int, int) override {}
    void DrawIndexedTriangles(int, int) override {}
    void DrawIndexedLines(int, int) override {}
    void BindDefaultFramebuffer() override {}
    void UnbindTexture(int) override {}
    void SetClearColor(float, float, float, float) override {}
    void Clear(bool) override {}
    void SetBlendFunc(int, int, int, int) override {}
    // False tells the caller that the destination buffer was not written.
    bool ReadPixels(int, int, int, int, uint8_t*) override { return false; }
    void Resize(int, int, bool) override {}
    void EnableScissor(int, int, int, int) override {}
    void DisableScissor() override {}
    void SetDepthTest(bool) override {}
    void SetCulling(bool) override {}
    std::string GetRendererInfo() override { return {}; }
};
