#pragma once
// The render back-end contract: the abstract device (`TGraphicsSubSystem`) and the
// device objects it hands out (textures, render targets, vertex and index buffers,
// shader programs). The renderer and every drawing caller reach the device only
// through these; the OpenGL implementation is subsystemGL.

#include <cstdint>
#include <string>

#include "graphicslib/matrices.h"

class TFramebuffer;
class TTexture;
class TBuffer;
class TShader;

/// One vertex stream: declared per attribute index and passed by value to the stream setters.
struct TVertexAttrib {
    int index = 0;
    intptr_t offset = 0; ///< byte offset into the bound vertex buffer, or a client address
    int stride = 0;      ///< bytes from one vertex to the next
    int components = 0;  ///< 1 to 4
    int componentBytes = 0; ///< 4: 32-bit float, 1: unsigned byte
    bool pending = false;   ///< declared since the last triangle draw
};

/// Blend factors in Direct3D's numbering, as they cross the back-end interface.
enum eBlendFactor : int {
    eBlendZero = 1,
    eBlendOne = 2,
    eBlendSrcColor = 3,
    eBlendInvSrcColor = 4,
    eBlendSrcAlpha = 5,
    eBlendInvSrcAlpha = 6,
    eBlendDestAlpha = 7,
    eBlendInvDestAlpha = 8,
    eBlendDestColor = 9,
    eBlendInvDestColor = 10,
    eBlendSrcAlphaSat = 11,
    eBlendAlphaAsColor = 18, ///< as source alpha: alpha blends with the colour factors
};

/// The abstract render back end; one process-wide instance, main thread only.
class TGraphicsSubSystem
{
  public:
    virtual ~TGraphicsSubSystem() = default;
    /// New device objects, owned by the caller; none is created on the device yet
    /// (a buffer has its name at once).
    virtual TFramebuffer* CreateFramebuffer() = 0;
    virtual TTexture* CreateTexture() = 0;
    virtual TShader* CreateShader() = 0;
    /// kind 0 vertex, 1 index.
    virtual TBuffer* CreateBuffer(int kind, bool dynamic, int byteSize) = 0;
    /// The bound render target, null for the window's default framebuffer.
    virtual TFramebuffer* GetCurrentFramebuffer() = 0;
    virtual int GetMaxTextureSize() = 0;
    virtual std::string GetInfoText() = 0;
    /// Needs a current context; false when the device is unusable (logged).
    virtual bool Init() = 0;
    virtual void BeginScene() = 0;
    virtual void Present() = 0;
    /// Declares attribute index for the next triangle draw.
    virtual void SetVertexAttribute(int index, int components, int stride, intptr_t offset, int componentBytes) = 0;
    /// Immediate stream setup: streams take indices 0 to n - 1.
    virtual void SetVertexStreams3(TVertexAttrib a, TVertexAttrib b, TVertexAttrib c) = 0;
    virtual void SetVertexStreams2(TVertexAttrib a, TVertexAttrib b) = 0;
    virtual void SetVertexStream(TVertexAttrib a) = 0;
    virtual void DrawTriangles(int first, int count) = 0;
    virtual void DrawLines(int first, int count) = 0;
    virtual void DrawLineLoop(int first, int count) = 0;
    /// 32-bit indices from the bound index buffer.
    virtual void DrawIndexedTriangles(int firstIndex, int count) = 0;
    virtual void DrawIndexedLines(int firstIndex, int count) = 0;
    virtual void BindDefaultFramebuffer() = 0;
    virtual void UnbindTexture(int unit) = 0;
    virtual void SetClearColor(float r, float g, float b, float a) = 0;
    virtual void Clear(bool withDepth) = 0;
    /// Factors in the numbering of eBlendFactor; stays until changed.
    virtual void SetBlendFunc(int srcColor, int dstColor, int srcAlpha, int dstAlpha) = 0;
    /// 3 bytes per pixel (R, G, B), tightly packed, bottom row first.
    virtual bool ReadPixels(int x, int y, int width, int height, uint8_t* destination) = 0;
    virtual void Resize(int width, int height, bool flag) = 0;
    virtual void EnableScissor(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual void SetDepthTest(bool on) = 0;
    virtual void SetCulling(bool on) = 0;
    /// UTF-8 description of the device.
    virtual std::string GetRendererInfo() = 0;

    int width = 0;  ///< render surface size in pixels, written by the renderer
    int height = 0;
    /// Render-target textures hold their first row at the top (Direct3D): callers flip the
    /// vertical texture coordinate of render-target textures. False for OpenGL.
    bool upsideDown = false;
};

/// The installed back end (start-up creates it before the renderer), or null. Main thread.
TGraphicsSubSystem* GetGraphicsSubSystem();
/// Installs the back end (null removes it); the caller keeps ownership.
void SetGraphicsSubSystem(TGraphicsSubSystem* backEnd);

/// A device texture: rows of R, G, B(, A) bytes, top row first as uploaded.
class TTexture
{
  public:
    virtual ~TTexture() = default;
    /// Storage without pixels, clamped to the edge; channels 3 or 4.
    virtual void Create(bool minNearest, bool magNearest, bool mipmaps, bool compressed, int channels, int width,
                        int height) = 0;
    virtual void CreateFloat(int width, int height) = 0;
    virtual void Bind(int unit) = 0;
    virtual void UpdateRect(int x, int y, int width, int height, const void* pixels) = 0;
    virtual void Upload(const void* pixels) = 0;
    virtual void SetMipmapFilter(bool nearestMip) = 0;
    virtual void GenerateMipmaps() = 0;
    virtual void SetRepeat() = 0;
    virtual bool IsValid() = 0;

    int width = 0;
    int height = 0;
};

/// An off-screen render target with a colour texture and optional depth.
class TFramebuffer
{
  public:
    /// A shader's sampler that shows the target forgets it (binds nothing afterwards).
    virtual ~TFramebuffer();
    virtual bool IsValid() = 0;
    /// 4 samples; resolved into a plain target with BlitTo.
    virtual void CreateMultisampled(bool nearest, bool withDepth, int width, int height) = 0;
    virtual void Create(bool nearest, bool withDepth, bool withDepthStencil, int width, int height) = 0;
    virtual void BindAsTarget() = 0;
    virtual void BindTexture(int unit) = 0;
    virtual void BindDepthTexture(int unit) = 0;
    /// Binds the colour texture on the unit, sampled nearest or with the filter it was created
    /// with. For a copy at exactly one texel per pixel, where both give the same pixels and
    /// nearest costs a software rasteriser less.
    virtual void BindTextureNearest(int unit, bool nearest) { (void)nearest; BindTexture(unit); }
    virtual void BlitTo(TFramebuffer* destination) = 0;
    virtual void GenerateMipmaps() = 0;

    int width = 0;
    int height = 0;
};

/// A vertex (kind 0) or index (kind 1) buffer; an upload replaces the content from its start.
class TBuffer
{
  public:
    explicit TBuffer(uint8_t bufferKind) : kind(bufferKind) {}
    virtual ~TBuffer() = default;
    virtual void Upload(int byteCount, const void* data) = 0;
    virtual void Upload(int byteCount, const float* data) = 0;
    virtual void Upload(int byteCount, const uint32_t* data) = 0;
    virtual void Bind() = 0;

    uint8_t kind;
};

/// A shader program with uniforms by name. Setting a uniform the program lacks is ignored.
class TShader
{
  public:
    virtual ~TShader() = default;
    /// Loads the binary of that name: built in, else the file of that name.
    virtual bool Load(const std::string& name) = 0;
    virtual bool LoadBinary(const std::string& content, const std::string& name) = 0;
    /// NUL-terminated sources; any may be null.
    virtual bool CompileSource(const char* fragmentSource, const char* vertexSource, const char* geometrySource,
                         const char* feedbackVarying) = 0;
    virtual void Use() = 0;
    virtual void BindTextures() = 0;
    virtual bool IsValid() = 0;
    virtual void SetInt(const std::string& name, int value) = 0;
    virtual void SetSampler(int location, int unit) = 0;
    virtual void SetFloat(const std::string& name, float x) = 0;
    virtual void SetVec2(const std::string& name, const float* values) = 0;
    virtual void SetVec2(const std::string& name, float x, float y) = 0;
    virtual void SetVec3(const std::string& name, const float* values) = 0;
    virtual void SetVec3(const std::string& name, float x, float y, float z) = 0;
    virtual void SetVec4(const std::string& name, const float* values) = 0;
    virtual void SetVec4(const std::string& name, float x, float y, float z, float w) = 0;
    /// The matrix's nine floats, which shaders read as column-major.
    virtual void SetMatrix3(const std::string& name, const TMatrix3& matrix) { SetMatrix3Values(name, matrix.m); }
    /// Nine or sixteen floats in column-major order.
    virtual void SetMatrix3Values(const std::string& name, const float* values) = 0;
    virtual void SetMatrix4(const std::string& name, const TMatrix4& matrix) { SetMatrix4Values(name, matrix.m); }
    virtual void SetMatrix4Array(const std::string& name, int count, const float* matrices) = 0;
    virtual void SetMatrix4Values(const std::string& name, const float* values) = 0;
    /// Gives sampler name (without its "_t_" prefix) the colour texture of a render target.
    virtual void SetTexture(const std::string& name, TFramebuffer* renderTarget) = 0;
    /// Gives sampler name the picture at a UTF-8 virtual or file path.
    virtual void SetTextureFile(const std::string& name, const std::string& path) = 0;
    virtual int GetUniformLocation(const std::string& name) = 0;
    virtual int GetAttributeLocation(const std::string& name) = 0;

    std::string m_name;   ///< kept for the other back ends; the OpenGL shader and
    std::string m_source; ///< the constant buffers leave both empty
};
