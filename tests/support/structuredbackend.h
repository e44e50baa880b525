/*
 * Every object the factory methods hand out keeps a pointer back to its back end, and the calls
 * made on buffers, shaders and textures meet the draw calls in one list, calls, by way of Record.
 * That single list preserves the order between them, so a test can see which uniforms and bindings
 * came before a draw. Calls with an empty body, such as clears, scissor changes and line draws,
 * leave no entry. The queries give fixed or remembered answers, so no graphics device is needed.
 */
#pragma once
// A render back end for tests that records in structure: creates buffers, shaders and textures that only
// remember what they were given, and records every call that draws or changes
// drawing state, in order, so that tests can check what a drawing operation asked
// of the device. Installs itself as the process's back end while it lives.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/graphicsSubSystem.h"

class TStructuredBackEnd : public TGraphicsSubSystem
{
  public:
    /// One recorded call: its name and, per kind, the object, numbers and bytes involved.
    struct TCall {
        std::string name;
        // The address of the buffer, shader or texture concerned, or null for draws, streams and
        // blending. It owns nothing and can outlast the object, so compare it rather than follow
        // it.
        const void* object = nullptr;
        std::string key;           ///< uniform or attribute name
        // Integers are stored as float too, which is exact up to 16777216.
        std::vector<float> values; ///< numbers passed
        // Filled by the SetStreams calls alone; its size, 1 to 3, tells which of them was used.
        std::vector<TVertexAttrib> streams;
    };

    class TRecordedBuffer : public TBuffer
    {
      public:
        TRecordedBuffer(TStructuredBackEnd* owner, int bufferKind, int byteSize)
            : TBuffer(static_cast<uint8_t>(bufferKind)), size(byteSize), m_pOwner(owner)
        {
        }
        // Replaces the whole content, whatever its former length, while the call list notes just
        // the byte count: three floats give the value 12. The bytes are copied, so the caller may
        // reuse its memory afterwards.
        void Upload(int byteCount, const void* data) override
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            content.assign(bytes, bytes + byteCount);
            m_pOwner->Record({"Upload", this, {}, {float(byteCount)}, {}});
        }
        void Upload(int byteCount, const float* data) override
        {
            // The cast selects the untyped overload, which does the recording; without it this
            // method would call itself without end. The count is in bytes, not elements.
            Upload(byteCount, static_cast<const void*>(data));
        }
        void Upload(int byteCount, const uint32_t* data) override
        {
            Upload(byteCount, static_cast<const void*>(data));
        }
        void Bind() override { m_pOwner->Record({"BindBuffer", this, {}, {}, {}}); }
        // The size asked for at creation; Upload leaves it alone, so it can differ from
        // content.size().
        int size;
        std::vector<uint8_t> content;

      private:
        // Not owned. The back end must outlive every use of the buffer, since each call writes to
        // its list.
        TStructuredBackEnd* m_pOwner;
    };

    class TRecordedShader : public TShader
    {
      public:
        explicit TRecordedShader(TStructuredBackEnd* owner) : m_pOwner(owner) {}
        bool Load(const std::string& name) override
        {
            m_name = name;
            return true;
        }
        bool LoadBinary(const std::string&, const std::string& name) override { return Load(name); }
        bool Compile(const char*, const char*, const char*, const char*) override { return true; }
        void Use() override { m_pOwner->Record({"Use", this, {}, {}, {}}); }
        void BindTextures() override { m_pOwner->Record({"BindTextures", this, {}, {}, {}}); }
        bool IsValid() override { return true; }
        // Recorded like a float, so setting 3 here or 3.0 through SetFloat leaves the same entry.
        void SetInt(const std::string& name, int value) override { Set(name, {float(value)}); }
        void SetSampler(int, int) override {}
        void SetFloat(const std::string& name, float x) override { Set(name, {x}); }
        void SetVec2(const std::string& name, const float* v) override { Set(name, {v[0], v[1]}); }
        void SetVec2(const std::string& name, float x, float y) override { Set(name, {x, y}); }
        void SetVec3(const std::string& name, const float* v) override { Set(name, {v[0], v[1], v[2]}); }
        void SetVec3(const std::string& name, float x, float y, float z) override { Set(name, {x, y, z}); }
        void SetVec4(const std::string& name, const float* v) override
        {
            Set(name, {v[0], v[1], v[2], v[3]});
        }
        void SetVec4(const std::string& name, float x, float y, float z, float w) override
        {
            Set(name, {x, y, z, w});
        }
        // Two pointers in the braces form a range, so the vector receives the nine floats from v
        // on, not two elements.
        void SetMatrix3Values(const std::string& name, const float* v) override { Set(name, {v, v + 9}); }
        void SetMatrix4Array(const std::string& name, int count, const float* v) override
        {
            // Sixteen floats per matrix: a count of 2 records 32 values, all of which v must
            // provide.
            Set(name, {v, v + 16 * count});
        }
        void SetMatrix4Values(const std::string& name, const float* v) override { Set(name, {v, v + 16}); }
        void SetTexture(const std::string&, TFramebuffer*) override {}
        void SetTextureFile(const std::string&, const std::string&) override {}
        int GetUniformLocation(const std::string&) override { return -1; }
        /// Attributes get locations in the order they are first asked for.
        int GetAttribLocation(const std::string& name) override
        {
            const auto found = m_attribs.find(name);
            if (found != m_attribs.end())
                return found->second;
            // The size is read before the name is inserted, so the first name gets 0, the second
            // 1, and a repeated name returns above with its old number. Each shader counts on its
            // own.
            const int location = static_cast<int>(m_attribs.size());
            m_attribs[name] = location;
            return location;
        }

      private:
        // All the recorded uniform setters end here, under the one name "Set"; the uniform is told
        // apart by key and its shape by the number of values.
        void Set(const std::string& name, std::vector<float> values)
        {
            m_pOwner->Record({"Set", this, name, std::move(values), {}});
        }
        TStructuredBackEnd* m_pOwner;
        std::map<std::string, int> m_attribs;
    };

    class TRecordedTexture : public TTexture
    {
      public:
        explicit TRecordedTexture(TStructuredBackEnd* owner) : m_pOwner(owner) {}
        // Keeps just the dimensions and turns the texture valid; no pixel storage is made.
        void Create(bool, bool, bool, bool, int, int w, int h) override
        {
            width = w;
            height = h;
            valid = true;
        }
        void CreateFloatTarget(int w, int h) override { Create(false, false, false, false, 4, w, h); }
        void Bind(int unit) override { m_pOwner->Record({"BindTexture", this, {}, {float(unit)}, {}}); }
        void UpdateRect(int, int, int, int, const void*) override {}
        void Upload(const void*) override {}
        void SetMipmapFilter(bool) override {}
        void GenerateMipmaps() override {}
        void SetRepeat() override {}
        bool IsValid() override { return valid; }
        bool valid = false;

      private:
        TStructuredBackEnd* m_pOwner;
    };

    // The previous back end is fetched in the initialiser, before the body replaces it. Because
    // the destructor puts it back, nested instances must end in reverse order of their creation.
    TStructuredBackEnd() : m_pPrevious(GetGraphicsSubSystem()) { SetGraphicsSubSystem(this); }
    ~TStructuredBackEnd() override { SetGraphicsSubSystem(m_pPrevious); }

    TFramebuffer* CreateFramebuffer() override { return nullptr; }
    // The back end keeps no list of what it creates and never deletes it.
    TTexture* CreateTexture() override { return new TRecordedTexture(this); }
    TShader* CreateShader() override { return new TRecordedShader(this); }
    TBuffer* CreateBuffer(int kind, bool, int byteSize) override
    {
        ++createdBuffers;
        auto* buffer = new TRecordedBuffer(this, kind, byteSize);
        // Recorded once the buffer exists, so the entry carries its address and later Upload and
        // BindBuffer entries can be matched to it.
        Record({"CreateBuffer", buffer, {}, {float(kind), float(byteSize)}, {}});
        return buffer;
    }
    TFramebuffer* GetCurrentFramebuffer() override { return nullptr; }
    int GetMaxTextureSize() override { return 4096; }
    std::string GetInfoText() override { return {}; }
    bool Init() override { return true; }
    void BeginScene() override {}
    void Present() override {}
    void DeclareAttribute(int, int, int, intptr_t, int) override {}
    void SetStreams3(TVertexAttrib a, TVertexAttrib b, TVertexAttrib c) override
    {
        Record({"SetStreams", nullptr, {}, {}, {a, b, c}});
    }
    void SetStreams2(TVertexAttrib a, TVertexAttrib b) override
    {
        Record({"SetStreams", nullptr, {}, {}, {a, b}});
    }
    void SetStreams1(TVertexAttrib a) override { Record({"SetStreams", nullptr, {}, {}, {a}}); }
    void DrawTriangles(int first, int count) override
    {
        Record({"DrawTriangles", nullptr, {}, {float(first), float(count)}, {}});
    }
    void DrawLines(int, int) override {}
    void DrawLineLoop(int, int) override {}
    void DrawIndexedTriangles(int firstIndex, int count) override
    {
        Record({"DrawIndexedTriangles", nullptr, {}, {float(firstIndex), float(count)}, {}});
    }
    void DrawIndexedLines(int, int) override {}
    void BindDefaultFramebuffer() override {}
    void UnbindTexture(int) override {}
    void SetClearColor(float, float, float, float) override {}
    void Clear(bool) override {}
    void SetBlendFunc(int a, int b, int c, int d) override
    {
        Record({"SetBlendFunc", nullptr, {}, {float(a), float(b), float(c), float(d)}, {}});
    }
    // Reports failure and leaves the caller's memory untouched, as nothing is ever drawn.
    bool ReadPixels(int, int, int, int, uint8_t*) override { return false; }
    void Resize(int, int, bool) override {}
    void EnableScissor(int, int, int, int) override {}
    void DisableScissor() override {}
    void SetDepthTest(bool) override {}
    void SetCulling(bool) override {}
    std::string GetRendererInfo() override { return "recording"; }

    // Appends without comparing to earlier entries, so setting the same state twice gives two.
    void Record(TCall call) { calls.push_back(std::move(call)); }
    /// The recorded calls of one name, in order.
    std::vector<TCall> Calls(const std::string& name) const
    {
        // Copies, so the result stays usable when calls grows or is cleared; order relative to
        // other names is visible in calls alone.
        std::vector<TCall> out;
        for (const TCall& call : calls)
            if (call.name == name)
                out.push_back(call);
        return out;
    }

    std::vector<TCall> calls;
    int createdBuffers = 0;

  private:
    TGraphicsSubSystem* m_pPrevious;
};
