#pragma once
// The model cache the animations use: one TModel per model file, shared by every animation
// of that file through counted handles (one per animation index), imported on first use, read
// when a running animation is made, deleted with its last handle or when the game ends. A
// handle whose model could not be read, or outlived the cache's models, stays valid and shows
// nothing. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "baselib/wxstring.h"
#include "qjcommon/canimation.h"

class TModel;

/// One animation of a cached model, as the animations hold it.
class TCachedModelAnimation : public TModelAnimation
{
  public:
    /// Index -1 (with duration 0 and 15 ticks per second) when the scene lacks that animation.
    TCachedModelAnimation(TModel* model, int index);

    void Update(int direction) override;
    /// frameOut receives the animator's key index (the caller's value stays without an animator).
    void Draw(int timeMs, int speed, int& frameOut) override;
    /// Milliseconds, clamped to the int range; 0 for a duration or rate that is not a number.
    int GetDurationMs(int speed) const override;
    /// The duration's whole ticks, clamped likewise.
    int GetFrameCount() const override;
    int GetCurrentFrame() const override { return m_iFrame; }
    int GetPreviousFrame() const override { return m_iPreviousFrame; }
    TPictureIO* GetPicture() override { return m_pPicture; }
    wxPoint GetOriginPosition() const override;
    wxString GetFileName() const override { return m_sFileName; }
    /// The model counts as everywhere in the picture; without a model nothing is there.
    bool HitTest(const wxPoint& point, const wxRect& pictureRect) const override;
    wxRect GetScreenRect(const wxRect& pictureRect) const override;
    bool IsCurrent() const override;
    void MakeCurrent() override;

    /// speed when positive, else the animation's own rate when not 0, else 15.
    double GetTicksPerSecond(double speed) const override;
    int GetIndex() const { return m_iIndex; }
    TModel* GetModel() const { return m_pModel; }
    const wxString& GetAnimationName() const { return m_sAnimationName; }
    int AddRef() { return ++m_iRefCount; }
    int Release() { return --m_iRefCount; }
    int GetRefCount() const { return m_iRefCount; }
    /// Forgets the model (which is going away): from now on the handle shows nothing.
    void Detach();

  private:
    TPictureIO* m_pPicture = nullptr;
    int m_iIndex = -1;
    double m_dDuration = 0.0;
    int m_iRefCount = 0;
    int m_iFrame = 0;
    int m_iPreviousFrame = 0;
    double m_dTicksPerSecond = 15.0;
    wxString m_sAnimationName;
    wxString m_sFileName;
    TModel* m_pModel = nullptr;
};

class TModelFileCache : public TModelCache
{
  public:
    TModelFileCache();
    ~TModelFileCache() override;
    TModelFileCache(const TModelFileCache&) = delete;
    TModelFileCache& operator=(const TModelFileCache&) = delete;

    // The animations' interface.
    bool LoadModel(const wxString& path, const std::vector<wxString>& textures, const TZorObjRef& outfit) override;
    TModelAnimation* NewAnimation(const wxString& path, int animationIndex) override;
    void ReleaseAnimation(TModelAnimation* animation) override;
    void PrepareModel(const wxString& path) override { Read(path); }
    void Clear() override { DestroyAll(); }

    /// The cached model of the file, or a new one imported (null, nothing cached, on failure).
    /// A file refused once is refused at once (one log line) until its modification time or
    /// size changes: each try of a file that hangs the library costs the trial's whole bound.
    TModel* Load(const wxString& fileName, const TZorObjRef& outfit);
    bool Contains(const wxString& fileName) const { return m_models.count(fileName) != 0; }
    /// Reads a cached model not read yet; true when that succeeded. A failing read removes the
    /// model; its handles stay valid and show nothing.
    bool Read(const wxString& fileName);
    /// The handle of index of a cached model (one more reference and model user); null for a file
    /// not in the cache.
    TCachedModelAnimation* GetAnimation(const wxString& fileName, int index);
    /// Gives back one reference; the model goes with its last user. Unknown handles are ignored.
    void ReleaseHandle(TCachedModelAnimation* handle);
    void Remove(const wxString& fileName);
    /// Deletes every model; the cache stays, empty. Handles still held show nothing.
    void DestroyAll();
    void AddRef(const wxString& fileName);
    void Release(const wxString& fileName);
    void ReleaseAll();

    TModel* Find(const wxString& fileName) const;
    size_t GetModelCount() const { return m_models.size(); }

  private:
    /// Detaches the model's handles (kept until given back) and deletes the model.
    void Discard(std::map<wxString, std::unique_ptr<TModel>>::iterator entry);

    /// What tells one state of a model file from another.
    struct TFileVersion {
        int64_t m_iModified = 0;
        int64_t m_iSize = 0;
        bool operator==(const TFileVersion&) const = default;
    };
    static TFileVersion GetFileVersion(const wxString& fileName);

    std::map<wxString, std::unique_ptr<TModel>> m_models;
    /// Files whose import failed, with the state they failed in.
    std::map<wxString, TFileVersion> m_refused;
    /// Handles of models that went while animations still held them.
    std::vector<std::unique_ptr<TCachedModelAnimation>> m_detached;
};
