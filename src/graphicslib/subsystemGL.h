#pragma once
// The OpenGL render back end: the device (`TGraphicsSubSystemGL`), its textures,
// render targets, buffers and shader programs. Binds go through caches shared by
// all these classes so that redundant binds cost no OpenGL call; the context and
// window are start-up's, and must be current on the main thread before Init.

#include <functional>
#include <memory>
#include <vector>

#include "baselib/hashtable.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/shaderTextureSlot.h"

struct SDL_Window;

class TGraphicsSubSystemGL : public TGraphicsSubSystem
{
  public:
    /// window (borrowed, may be null) is what Present swaps.
    explicit TGraphicsSubSystemGL(SDL_Window* window = nullptr);
    ~TGraphicsSubSystemGL() override;

    TFramebuffer* CreateFramebuffer() override;
    TTexture* CreateTexture() override;
    TShader* CreateShader() override;
    TBuffer* CreateBuffer(int kind, bool dynamic, int byteSize) override;
    TFramebuffer* GetCurrentFramebuffer() override { return m_pCurrentFramebuffer; }
    int GetMaxTextureSize() override;
    std::string GetInfoText() override { return {}; }
    /// Loads the entry points of the current context and resets the binding caches to
    /// that context's initial state.
    bool Init() override;
    void BeginScene() override {}
    void Present() override;
    void SetVertexAttribute(int index, int components, int stride, intptr_t offset, int componentBytes) override;
    void SetVertexStreams3(TVertexAttrib a, TVertexAttrib b, TVertexAttrib c) override;
    void SetVertexStreams2(TVertexAttrib a, TVertexAttrib b) override;
    void SetVertexStream(TVertexAttrib a) override;
    void DrawTriangles(int first, int count) override;
    void DrawLines(int first, int count) override;
    void DrawLineLoop(int first, int count) override;
    void DrawIndexedTriangles(int firstIndex, int count) override;
    void DrawIndexedLines(int firstIndex, int count) override;
    void BindDefaultFramebuffer() override;
    void UnbindTexture(int unit) override;
    void SetClearColor(float r, float g, float b, float a) override;
    void Clear(bool withDepth) override;
    void SetBlendFunc(int srcColor, int dstColor, int srcAlpha, int dstAlpha) override;
    bool ReadPixels(int x, int y, int width, int height, uint8_t* destination) override;
    void Resize(int, int, bool) override {}
    void EnableScissor(int x, int y, int width, int height) override;
    void DisableScissor() override;
    void SetDepthTest(bool on) override;
    void SetCulling(bool on) override;
    std::string GetRendererInfo() override;
    // OpenGL-only operations.
    void BindObject(TBuffer* object);
    void BindObject(TFramebuffer* object);
    void BindObjectSecond(TBuffer* object) { BindObject(object); }
    void BindObjectSecond(TFramebuffer* object) { BindObject(object); }
    void DrawTriangleFan(int first, int count);

    /// The window presented to (start-up makes it after the back end).
    void SetWindow(SDL_Window* window) { m_pWindow = window; }
    /// Set by TFramebufferGL::BindAsTarget, cleared by BindDefaultFramebuffer.
    void SetCurrentFramebuffer(TFramebuffer* framebuffer) { m_pCurrentFramebuffer = framebuffer; }

  private:
    void FlushDeclarations();
    /// Flushes pending declarations, draws, and ends the declarations' life.
    void DrawWithDeclarations(const std::function<void()>& draw);
    void SetStreams(const TVertexAttrib* streams, int count);
    void SetArrayEnabled(int index, bool enabled);

    SDL_Window* m_pWindow;
    TFramebuffer* m_pCurrentFramebuffer = nullptr;
    bool m_bPending = false;
    uint8_t m_enabledArrays = 0; ///< bit i: generic attribute array i enabled (0 to 6)
    std::vector<TVertexAttrib> m_declared;
};

/// value rounded up to the side of the 4 x 4 blocks of compressed textures.
int RoundUpTo4(int value);

class TTextureGL : public TTexture
{
  public:
    ~TTextureGL() override;
    void Create(bool minNearest, bool magNearest, bool mipmaps, bool compressed, int channels, int width,
                int height) override;
    void CreateFloat(int width, int height) override;
    void Bind(int unit) override;
    void UpdateRect(int x, int y, int width, int height, const void* pixels) override;
    void Upload(const void* pixels) override;
    void SetMipmapFilter(bool nearestMip) override;
    void GenerateMipmaps() override;
    void SetRepeat() override;
    bool IsValid() override { return m_name != -1; }

    int GetName() const { return m_name; }

  private:
    int m_name = -1;
    int m_iChannels = 4;
    bool m_bFloat = false;
};

class TFramebufferGL : public TFramebuffer
{
  public:
    /// owner (borrowed) is the back end whose current framebuffer BindAsTarget sets.
    explicit TFramebufferGL(TGraphicsSubSystemGL* owner) : m_pOwner(owner) {}
    ~TFramebufferGL() override;
    bool IsValid() override { return m_id != -1; }
    void CreateMultisampled(bool nearest, bool withDepth, int width, int height) override;
    void Create(bool nearest, bool withDepth, bool withDepthStencil, int width, int height) override;
    void BindAsTarget() override;
    void BindTexture(int unit) override;
    void BindDepthTexture(int unit) override;
    void BindTextureNearest(int unit, bool nearest) override;
    void BlitTo(TFramebuffer* destination) override;
    void GenerateMipmaps() override;

    int m_id = -1;
    int m_colourTexture = -1;
    int m_depthTexture = -1;
    int m_depthStencilTexture = -1;

  private:
    void DeleteObjects();
    /// The colour texture's filter as created, and as last set.
    bool m_bCreatedNearest = false;
    bool m_bSampledNearest = false;
    TGraphicsSubSystemGL* m_pOwner;
};

class TBufferGL : public TBuffer
{
  public:
    explicit TBufferGL(uint8_t bufferKind);
    ~TBufferGL() override;
    void Upload(int byteCount, const void* data) override;
    void Upload(int byteCount, const float* data) override { Upload(byteCount, static_cast<const void*>(data)); }
    void Upload(int byteCount, const uint32_t* data) override
    {
        Upload(byteCount, static_cast<const void*>(data));
    }
    void Bind() override;

  private:
    unsigned m_name = 0;
    uint8_t m_bIndex;
};

class GLShader : public TShader
{
  public:
    GLShader();
    ~GLShader() override;
    bool Load(const std::string& name) override;
    bool LoadBinary(const std::string& content, const std::string& name) override;
    /// False, with the driver's log at error level, when a stage fails to compile or the
    /// program fails to link; the program is then deleted.
    bool CompileSource(const char* fragmentSource, const char* vertexSource, const char* geometrySource,
                 const char* feedbackVarying) override;
    void Use() override;
    void BindTextures() override;
    bool IsValid() override { return m_program != -1; }
    void SetInt(const std::string& name, int value) override;
    void SetSampler(int location, int unit) override;
    void SetFloat(const std::string& name, float x) override;
    void SetVec2(const std::string& name, const float* values) override;
    void SetVec2(const std::string& name, float x, float y) override;
    void SetVec3(const std::string& name, const float* values) override;
    void SetVec3(const std::string& name, float x, float y, float z) override;
    void SetVec4(const std::string& name, const float* values) override;
    void SetVec4(const std::string& name, float x, float y, float z, float w) override;
    void SetMatrix3Values(const std::string& name, const float* values) override;
    void SetMatrix4Array(const std::string& name, int count, const float* matrices) override;
    void SetMatrix4Values(const std::string& name, const float* values) override;
    void SetTexture(const std::string& name, TFramebuffer* renderTarget) override;
    void SetTextureFile(const std::string& name, const std::string& path) override;
    int GetUniformLocation(const std::string& name) override;
    int GetAttributeLocation(const std::string& name) override;

  private:
    /// Use, then the location of name; -1 when the program lacks it.
    int UseLocation(const std::string& name);
    /// Compiles one stage; 0 without a source.
    int CompileStage(unsigned kind, const char* source, bool& ok);
    void DeleteObjects();

    int m_program = -1;
    int m_fragmentShader = -1;
    int m_vertexShader = -1;
    int m_geometryShader = -1;
    TShaderTextureSlots m_slots;
    THashTable<int> m_attribCache{32};
    THashTable<int> m_uniformCache{512};
};
