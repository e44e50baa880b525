#pragma once
// Skeletal animations of objects and outfits: one TSpineAnimation per skeleton
// file (or per outfit's file list), shared through the process-wide TSpineCache.
// It loads skeletons and atlases through the virtual file system, hangs unloaded
// pictures on attachments and atlas pages, and plays animations in slots (one
// animation state each) that callers take, pose and give back. Parsing and posing
// are the runtime's (platform/spine); loading the pictures is left to drawing.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "platform/spine/skeletonjson.h"

class TBuffer;
class TPictureIO;

namespace spine
{
class TSkeleton;
} // namespace spine

/// The picture behind a region or mesh attachment, or behind an atlas page.
struct TSpineTexture {
    /// An unloaded picture on a sprite that holds only path; no hit mask.
    explicit TSpineTexture(const wxString& path);
    ~TSpineTexture();

    std::unique_ptr<TPictureIO> m_pPicture;
    /// Device buffers of a mesh drawn from this picture, made on its first draw.
    std::unique_ptr<TBuffer> m_pVertexBuffer;
    std::unique_ptr<TBuffer> m_pIndexBuffer;
};

/// Makes the attachments of skeletons read without an atlas: regions and meshes get a
/// PNG picture named after their path in the skeleton's folder, bounding boxes nothing;
/// other types are refused, which fails the read.
class TSpineAttachmentLoader : public spine::TAttachmentLoader
{
  public:
    std::unique_ptr<spine::TAttachment> CreateAttachment(const spine::TSkin& skin, spine::AttachmentType type,
                                                         const std::string& name,
                                                         const std::string& path) override;

    /// The folder of the skeleton being read, followed by "/".
    wxString m_folder;
    /// Textures of the attachments made by the read in progress; the caller takes them.
    std::vector<std::unique_ptr<TSpineTexture>> m_made;
};

class TSpineAnimation
{
  public:
    /// One skeleton file of an object: its folder (as wxFileName::GetPath gives it), the skeleton
    /// JSON and the atlas text (null when the file has none). The bytes are copied.
    TSpineAnimation(const wxString& folder, const char* skeleton, size_t skeletonLength, const char* atlas,
                    size_t atlasLength);
    /// The skeleton files of an outfit, each with its own folder and neighbouring atlas;
    /// a missing file is logged and gets no skeleton, so later files move up one index.
    explicit TSpineAnimation(const std::vector<wxString>& files);
    ~TSpineAnimation();
    TSpineAnimation(const TSpineAnimation&) = delete;
    TSpineAnimation& operator=(const TSpineAnimation&) = delete;

    /// Reads one skeleton (with its atlas, or through the attachment loader) and appends
    /// it. A skeleton the runtime refuses prints "Error: ..." on standard output and is
    /// left out.
    void LoadSkeleton(const char* skeleton, size_t skeletonLength, const char* atlas, size_t atlasLength);

    // Slots. -1 stands for no slot and is accepted (and ignored) everywhere.
    /// Plays animation of skeleton file in the lowest free slot (or a new one); the slot or -1.
    int Play(int file, int animation, bool loop);
    /// By the file's name (UTF-8, "/" as separator, as in the outfit's list) and the animation's name.
    int PlayByName(const std::string& file, const std::string& animation, bool loop);
    /// By name in the current skeleton, played as file 0; -1 without a log line when absent.
    int PlayCurrentByName(const std::string& animation, bool loop);
    /// The slot may be reused; its state keeps its animation until then.
    void ReleaseSlot(int slot);

    // Posing, with times in seconds of the caller's stopwatch; the state moves by differences.
    /// Poses the slot's skeleton from its setup pose (when reset or another slot posed last).
    void Apply(int slot, float seconds, bool reset);
    /// Layers the slot's animation over the current pose; the slot must play the current skeleton.
    void Mix(int slot, float seconds);
    /// Like Apply without reset; a slot other than the base slot restarts from 0 and runs to seconds.
    void Advance(int slot, float seconds);

    /// The skeleton of the slot's file, or null.
    spine::TSkeleton* GetSkeleton(int slot) const;
    /// Seconds reached by the slot; 0 without one.
    float GetTime(int slot) const;
    /// Seconds of the slot's animation; 0.001 without slot or animation.
    float GetDuration(int slot) const;
    /// Seconds of animation n of the current skeleton; 0 when there is none.
    float GetAnimationDuration(int animation) const;
    /// (1000 x file + index, name) of every animation of every skeleton.
    std::vector<std::pair<int, std::string>> GetAnimationList() const;
    std::vector<std::string> GetAnimationNames(int file) const;
    const std::vector<wxString>& GetFileNames() const { return m_fileNames; }
    /// Skin of the current skeleton by name; false when there is none of that name.
    bool SetSkin(const std::string& name);
    /// Shows attachment in the named slot of the current skeleton; false when either is missing.
    bool SetAttachment(const std::string& slotName, const std::string& attachmentName);

    /// Draws the region and mesh attachments of the slot's skeleton (the current one when the
    /// slot does not exist) in draw order with the installed renderer; nothing for slot -1.
    /// Pictures are loaded on first use; one that cannot be had leaves its attachments out.
    void Draw(int slot);

    /// The integer rectangle the region and mesh attachments of the slot's skeleton cover in
    /// world coordinates; (0, 0, 0, 0) for slot -1 or when nothing is covered.
    wxRect GetBounds(int slot);

    int GetSkeletonCount() const { return static_cast<int>(m_skeletons.size()); }
    spine::TSkeleton* GetCurrentSkeleton() const { return m_pCurrent; }
    /// True when skeleton file was read with an atlas (kept per file).
    bool IsAtlasMode(int file) const;
    /// The texture an attachment draws from: its own, or its atlas page's; null for none.
    static TSpineTexture* GetTexture(const spine::TAttachment& attachment);
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }
    int GetBaseSlot() const { return m_iBaseSlot; }
    /// The slot's animation state, or null.
    spine::TAnimationState* GetState(int slot) const;

    /// World vertices one mesh may take in drawing and bounds.
    static constexpr int kWorldVertexFloats = 1000;

  private:
    struct TSlotState {
        std::unique_ptr<spine::TAnimationStateData> m_pData;
        std::unique_ptr<spine::TAnimationState> m_pState;
        bool m_bFree = false;
        float m_fTime = 0;
        int m_iFile = 0;
    };

    /// Loader, y-down switch and scratch buffer: what every constructor does first.
    void Init();
    /// The current skeleton, once the files are read.
    void FinishLoading();
    /// An existing slot or null.
    TSlotState* FindSlot(int slot);
    const TSlotState* FindSlot(int slot) const;
    void DisposeTexture(TSpineTexture* texture);
    /// Index of the current skeleton in the file list, or -1.
    int GetCurrentFile() const;
    /// Moves the slot's state by delta seconds (times the time scale) and poses the current skeleton.
    void StepAndPose(TSlotState& state, float delta);

    std::vector<std::unique_ptr<spine::TSkeletonData>> m_skeletonData;
    std::vector<std::unique_ptr<spine::TSkeleton>> m_skeletons;
    std::vector<bool> m_atlasModes; ///< per skeleton
    std::vector<wxString> m_fileNames;
    spine::TSkeleton* m_pCurrent = nullptr;
    std::unique_ptr<TSpineAttachmentLoader> m_pLoader;
    std::vector<TSlotState> m_slots;
    float m_fTimeScale = 1.0f;
    int m_iBaseSlot = 0;
    std::vector<std::unique_ptr<spine::TAtlas>> m_atlases;
    /// Pictures of attachments and atlas pages; attachments and pages hold them borrowed.
    std::vector<std::unique_ptr<TSpineTexture>> m_textures;
    std::vector<float> m_worldVertices;
};

/// The process-wide cache of skeletal animations: one object per skeleton file (counted
/// users) and one per outfit and its file list (kept to the end of the game). Main thread only.
class TSpineCache
{
  public:
    /// The cache, made on first use; it lives to the end of the process.
    static TSpineCache& Instance();

    /// The object of one skeleton file, one more user; null (nothing cached) when the file
    /// cannot be opened. Paths are compared exactly, case and separators included.
    TSpineAnimation* GetByPath(const wxString& path);
    /// The object of an outfit's file list under key and that list (a script may change the
    /// list); made on the first request, never null.
    TSpineAnimation* GetById(int key, const std::vector<wxString>& files);
    /// One user less; the last release destroys an object of GetByPath or of a forgotten game.
    /// Objects of GetById stay while their game runs.
    void Release(TSpineAnimation* animation);
    /// A game replaces another: later requests make their objects anew from the new game's files;
    /// an object the old game's animations still use lives until their last release.
    void ForgetGame();
    /// Destroys every object (end of the process, tests).
    void Clear();

  private:
    TSpineCache() = default;

    struct TEntry {
        std::unique_ptr<TSpineAnimation> m_pAnimation;
        int m_iUsers = 0; ///< users minus one
    };
    std::map<std::pair<int, std::vector<wxString>>, TEntry> m_byId;
    std::map<wxString, TEntry> m_byPath;
    /// Objects of a forgotten game that are still used.
    std::vector<TEntry> m_forgotten;
};
