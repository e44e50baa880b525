/*
 * Stands in for the graphics back end beneath TGraphicsOGL and turns what the renderer asks into
 * data a test can inspect. The nested texture, target, buffer and program classes each hold a
 * reference to the back end that made them and append to its public lists. The list calls is the
 * shared text log, while uniforms, uploads, streams, scissors and clear colours have typed lists
 * of their own. Order is kept within a list but not between two of them, except where one call
 * writes to both. MakeRecordedRenderer hands the back end to a renderer and leaves the test a
 * plain pointer for reading the lists.
 */
#pragma once
// A render back end for tests: keeps every call as a line of text, every buffer
// upload as floats, and every uniform a program is given, instead of drawing.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "support/testrenderer.h"

// MakeRecordedRenderer creates and initialises in one step, so a test that needs another
// initResult or maxTextureSize during Init passes a derived class whose constructor sets them.
// Resources refer back to this object and must not be used after it is gone.
class TRecordingBackEnd : public TGraphicsSubSystem
{
  public:
    // The length of values tells which kind of setter was used: 1 for an int or float, 2 to 4 for
    // vectors, 9 or 16 for matrices.
    struct TUniform {
        std::string program; ///< the file the program loaded
        std::string name;
        std::vector<float> values;
    };

    // Keeps only its size, never its pixels. CreateFloat leaves that size alone, so it does not
    // make a texture valid the way Create with a positive width does.
    class Texture : public TTexture
    {
      public:
        explicit Texture(TRecordingBackEnd& owner) : m_owner(owner) {}
        void Create(bool, bool, bool, bool, int channels, int w, int h) override
        {
            width = w;
            height = h;
            // A 64 by 32 texture with 4 channels gives "texture 64x32x4"; the four flags are not
            // recorded.
            m_owner.calls.push_back("texture " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                                    std::to_string(channels));
        }
        void CreateFloat(int, int) override {}
        void Bind(int unit) override { m_owner.calls.push_back("bind texture " + std::to_string(unit)); }
        void UpdateRect(int x, int y, int w, int h, const void*) override
        {
            // A 32 by 4 area at 8,16 gives "update 8,16 32x4".
            m_owner.calls.push_back("update " + std::to_string(x) + "," + std::to_string(y) + " " +
                                    std::to_string(w) + "x" + std::to_string(h));
        }
        void Upload(const void*) override {}
        void SetMipmapFilter(bool) override {}
        void GenerateMipmaps() override {}
        void SetRepeat() override {}
        bool IsValid() override { return width > 0; }

      private:
        TRecordingBackEnd& m_owner;
    };

    class Framebuffer : public TFramebuffer
    {
      public:
        explicit Framebuffer(TRecordingBackEnd& owner) : m_owner(owner) {}
        bool IsValid() override { return width > 0; }
        void CreateMultisampled(bool, bool, int, int) override {}
        // Adds one entry to targetNearest and one "target" line to calls, so the n-th flag belongs
        // to the n-th "target" line. CreateMultisampled adds neither.
        void Create(bool nearest, bool, bool, int w, int h) override
        {
            width = w;
            height = h;
            m_owner.targetNearest.push_back(nearest);
            m_owner.calls.push_back("target " + std::to_string(w) + "x" + std::to_string(h));
        }
        void BindAsTarget() override { m_owner.calls.push_back("bind target"); }
        // A bind without a filter choice counts as not nearest, so nearestBinds has one entry per
        // bind by either route. The texture unit is dropped.
        void BindTexture(int) override { m_owner.nearestBinds.push_back(false); }
        void BindTextureNearest(int, bool nearest) override { m_owner.nearestBinds.push_back(nearest); }
        void BindDepthTexture(int) override {}
        void BlitTo(TFramebuffer*) override {}
        void GenerateMipmaps() override {}

      private:
        TRecordingBackEnd& m_owner;
    };

    class Buffer : public TBuffer
    {
      public:
        Buffer(TRecordingBackEnd& owner, int bufferKind, int byteSize = 0)
            : TBuffer(uint8_t(bufferKind)), size(byteSize), m_owner(owner)
        {
        }
        // Raw bytes leave an empty entry in uploads, which keeps raw and float uploads numbered
        // together in one sequence. The data must hold byteCount readable bytes, since they are
        // copied into content in place of the previous upload. The entry in byteUploads points at
        // this buffer and may be followed only while the buffer lives.
        void Upload(int byteCount, const void* data) override
        {
            m_owner.uploads.push_back({});
            const auto* bytes = static_cast<const uint8_t*>(data);
            content.assign(bytes, bytes + byteCount);
            m_owner.byteUploads.push_back({this, byteCount});
        }
        void Upload(int byteCount, const float* data) override
        {
            // The count arrives in bytes and is divided into 4-byte floats: 48 bytes become 12
            // values. Neither content nor byteUploads changes here.
            m_owner.uploads.emplace_back(data, data + byteCount / 4);
        }
        // Leaves no entry in uploads or byteUploads, so positions in those lists do not count
        // uploads of this type.
        void Upload(int byteCount, const uint32_t*) override { (void)byteCount; }
        void Bind() override {}
        int size;                  ///< as created
        std::vector<uint8_t> content; ///< the last upload of raw bytes

      private:
        TRecordingBackEnd& m_owner;
    };

    class Shader : public TShader
    {
      public:
        explicit Shader(TRecordingBackEnd& owner) : m_owner(owner) {}
        // Opens no file: any name succeeds and becomes the label on later "use" lines and
        // uniforms. This is the one way to make a program valid, because LoadBinary and
        // CompileSource report failure.
        bool Load(const std::string& name) override
        {
            m_name = name;
            return m_valid = true;
        }
        bool LoadBinary(const std::string&, const std::string&) override { return false; }
        bool CompileSource(const char*, const char*, const char*, const char*) override { return false; }
        void Use() override { m_owner.calls.push_back("use " + m_name); }
        void BindTextures() override {}
        bool IsValid() override { return m_valid; }
        // Integers share the float list; whole numbers up to 16777216 in size convert exactly.
        void SetInt(const std::string& n, int v) override { Set(n, {float(v)}); }
        void SetSampler(int, int) override {}
        void SetFloat(const std::string& n, float x) override { Set(n, {x}); }
        void SetVec2(const std::string& n, const float* v) override { Set(n, {v[0], v[1]}); }
        void SetVec2(const std::string& n, float x, float y) override { Set(n, {x, y}); }
        void SetVec3(const std::string& n, const float* v) override { Set(n, {v[0], v[1], v[2]}); }
        void SetVec3(const std::string& n, float x, float y, float z) override { Set(n, {x, y, z}); }
        void SetVec4(const std::string& n, const float* v) override { Set(n, {v[0], v[1], v[2], v[3]}); }
        void SetVec4(const std::string& n, float x, float y, float z, float w) override { Set(n, {x, y, z, w}); }
        // The two pointers are taken as the start and end of a range, so nine floats are copied,
        // unlike the vector setters above, whose braces list the values themselves.
        void SetMatrix3Values(const std::string& n, const float* v) override { Set(n, {v, v + 9}); }
        void SetMatrix4Array(const std::string&, int, const float*) override {}
        void SetMatrix4Values(const std::string& n, const float* v) override { Set(n, {v, v + 16}); }
        void SetTexture(const std::string&, TFramebuffer*) override {}
        void SetTextureFile(const std::string&, const std::string&) override {}
        int GetUniformLocation(const std::string&) override { return 0; }
        // Gives "uv" a location of its own and every other name 0, so a caller that passes the
        // result to SetVertexAttribute produces lines that can be told apart by index.
        int GetAttributeLocation(const std::string& n) override { return n == "uv" ? 1 : 0; }

      private:
        // Appends instead of overwriting, so repeated sets of one uniform stay visible as a
        // history. The program name is copied at the time of the call.
        void Set(const std::string& n, std::vector<float> values)
        {
            m_owner.uniforms.push_back({m_name, n, std::move(values)});
        }
        TRecordingBackEnd& m_owner;
        bool m_valid = false;
    };

    // The Create methods return a new object tied to this back end and keep no pointer to it, so
    // nothing here deletes it.
    TFramebuffer* CreateFramebuffer() override { return new Framebuffer(*this); }
    TTexture* CreateTexture() override { return new Texture(*this); }
    TShader* CreateShader() override { return new Shader(*this); }
    TBuffer* CreateBuffer(int kind, bool, int byteSize) override
    {
        ++createdBuffers;
        return new Buffer(*this, kind, byteSize);
    }
    TFramebuffer* GetCurrentFramebuffer() override { return nullptr; }
    int GetMaxTextureSize() override { return maxTextureSize; }
    std::string GetInfoText() override { return {}; }
    bool Init() override { return initResult; }
    void BeginScene() override {}
    void Present() override { calls.push_back("present"); }
    // Index 1 with stride 16 and offset 8 gives "attribute 1 16 8"; the other two arguments are
    // dropped.
    void SetVertexAttribute(int index, int, int stride, intptr_t offset, int) override
    {
        calls.push_back("attribute " + std::to_string(index) + " " + std::to_string(stride) + " " +
                        std::to_string(offset));
    }
    // The three stream setters share one list, and the length of an entry (3, 2 or 1) shows which
    // of them was called.
    void SetVertexStreams3(TVertexAttrib a, TVertexAttrib b, TVertexAttrib c) override { streams.push_back({a, b, c}); }
    void SetVertexStreams2(TVertexAttrib a, TVertexAttrib b) override { streams.push_back({a, b}); }
    void SetVertexStream(TVertexAttrib a) override { streams.push_back({a}); }
    // Leaves no trace, like DrawLineLoop and DrawIndexedLines; a count of draws taken from calls
    // covers DrawLines and DrawIndexedTriangles alone.
    void DrawTriangles(int, int) override {}
    void DrawLines(int, int count) override { calls.push_back("lines " + std::to_string(count)); }
    void DrawLineLoop(int, int) override {}
    // Writes to both lists, so the n-th "triangles" line matches the n-th entry of indexedDraws.
    // The line places the draw among binds and blend changes; the entry adds the first index.
    void DrawIndexedTriangles(int first, int count) override
    {
        calls.push_back("triangles " + std::to_string(count));
        indexedDraws.push_back({first, count});
    }
    void DrawIndexedLines(int, int) override {}
    void BindDefaultFramebuffer() override {}
    void UnbindTexture(int) override {}
    void SetClearColor(float r, float g, float b, float a) override { clearColours.push_back({r, g, b, a}); }
    void Clear(bool) override { calls.push_back("clear"); }
    void SetBlendFunc(int a, int b, int c, int d) override
    {
        calls.push_back("blend " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                        std::to_string(d));
    }
    // Reports failure and leaves the caller's buffer untouched, as there are no pixels to read.
    bool ReadPixels(int, int, int, int, uint8_t*) override { return false; }
    void Resize(int, int, bool) override {}
    void EnableScissor(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
    // Goes into the same list as EnableScissor, so the order of switching on and off can be
    // checked.
    void DisableScissor() override { scissors.push_back({-1, -1, -1, -1}); }
    void SetDepthTest(bool) override {}
    void SetCulling(bool) override {}
    std::string GetRendererInfo() override { return {}; }

    /// The uniforms named name, in the order they were set.
    std::vector<TUniform> Uniforms(const std::string& name) const
    {
        // Collects from all programs. The result holds copies, so later sets do not disturb it.
        std::vector<TUniform> found;
        for (const auto& u : uniforms)
            if (u.name == name)
                found.push_back(u);
        return found;
    }

    /// The last value of a uniform set on the program loaded from file; empty when never set.
    std::vector<float> LastUniform(const std::string& program, const std::string& name) const
    {
        // Each match replaces the one before, so the scan has to run forward to the end: a uniform
        // set to 0.5 and then to 1 yields {1}.
        std::vector<float> found;
        for (const auto& u : uniforms)
            if (u.program == program && u.name == name)
                found = u.values;
        return found;
    }

    bool initResult = true;
    int maxTextureSize = 4096;
    // Can be cleared between two steps of a test to see only what the second one asks.
    std::vector<std::string> calls;
    std::vector<std::vector<float>> uploads;
    std::vector<TUniform> uniforms;
    std::vector<std::vector<float>> clearColours;
    /// Indexed triangle draws as (first index, index count).
    std::vector<std::pair<int, int>> indexedDraws;
    /// The attribute streams set for each draw, in order.
    std::vector<std::vector<TVertexAttrib>> streams;
    /// Uploads of raw bytes in order: the buffer and the byte count.
    std::vector<std::pair<const Buffer*, int>> byteUploads;
    int createdBuffers = 0;
    /// Every scissor switched on as {x, y, width, height}; {-1, -1, -1, -1} where it was switched off.
    std::vector<std::array<int, 4>> scissors;
    /// The nearest-filtering flag of every render target created, in order.
    std::vector<bool> targetNearest;
    /// Per bind of a target's colour texture: whether it was bound for nearest sampling.
    std::vector<bool> nearestBinds;
};

/// A renderer over a new recording back end (handed back in backEnd; the renderer owns it),
/// initialised for a game and a window of width x height and (unless install is false)
/// installed; null when that fails.
template <class TBackEnd = TRecordingBackEnd>
inline std::unique_ptr<TGraphicsOGL> MakeRecordedRenderer(TBackEnd*& backEnd, int width, int height,
                                                          bool install = true)
{
    // Written even when the function returns null, so check the result before using the pointer.
    backEnd = new TBackEnd;
    return InstallTestRenderer(std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings{}), width, height,
                               install);
}
