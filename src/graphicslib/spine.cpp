/*
 * Loads Spine skeletons and their pictures, plays animations in numbered slots, and draws the
 * posed skeletons through the OpenGL renderer, with a counting cache on top. Loading fills lists
 * indexed by skeleton number; Play ties a slot to one skeleton and animation, then Apply, Mix or
 * Advance move the slot's time and pose the skeleton. Slots playing the same file share one
 * skeleton, so a pose lasts only until another slot poses it. m_pCurrent carries the chosen
 * skeleton from call to call. Draw and GetBounds work out world transforms themselves, so they
 * come after the posing calls.
 */
#include "graphicslib/spine.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/sprite.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "platform/spine/skeleton.h"

namespace
{

/// A whole file by (virtual) path; false, logged by the file layer, when it cannot be read.
bool ReadWhole(TMemoryFile& memory, const wxString& path)
{
    return OpenMemoryFile(memory, TPath(path).GetFullPath());
}

/// The skeleton's neighbouring atlas: same name, extension "atlas".
bool ReadNeighbouringAtlas(TMemoryFile& memory, const wxString& skeletonPath)
{
    TPath atlasPath(skeletonPath);
    atlasPath.SetExt(u"atlas");
    return OpenMemoryFile(memory, atlasPath.GetFullPath());
}

/// The bytes of a memory file that was read; an empty file gives an empty text.
const char* BytesOf(TMemoryFile& memory)
{
    // The empty text is deliberately not null: LoadSkeleton takes a null atlas pointer to mean "no
    // atlas", so an atlas file that exists but is empty still selects atlas mode.
    return memory.GetSize() > 0 ? reinterpret_cast<const char*>(memory.GetData()) : "";
}

/// Index of the first animation of that name (compared byte for byte), or -1.
int FindAnimation(const spine::TSkeletonData& data, const std::string& name)
{
    for (size_t i = 0; i < data.animations.size(); ++i)
        if (data.animations[i]->GetName() == name)
            return static_cast<int>(i);
    return -1;
}

/// Truncated toward zero; values outside the int range (and NaN) become the lowest int.
int BoundsCoordinate(float value)
{
    // The upper test is strict because 2147483648.0f is one past the largest int, which a float
    // cannot hold exactly. NaN fails both comparisons, so the cast, undefined for such values, is
    // not reached. For example -3.7 gives -3.
    if (value >= -2147483648.0f && value < 2147483648.0f)
        return static_cast<int>(value);
    return INT_MIN;
}

/// Scratch lists of every mesh draw of the process; they only grow.
std::vector<float> s_meshVertices;
std::vector<uint32_t> s_meshIndices;

/// Sizes a mesh's buffers start with; uploads grow them.
constexpr int kMeshVertexBufferBytes = 16000;
constexpr int kMeshIndexBufferBytes = 4000;

/// The first piece of a picture's render sprite with the size and device texture of its page.
struct TPagePiece {
    // Borrowed from the render sprite, so it is valid only as long as that sprite is.
    const TTextureHandle* piece = nullptr;
    float pageWidth = 0;
    float pageHeight = 0;
    TTexture* texture = nullptr;
};

// Finds the page in one of two places: the renderer's page list when the piece has a page number,
// otherwise the piece's own render texture. With neither, the sizes stay 0 and the result is
// false. On false, out may be partly filled.
bool FindFirstPiece(const TGraphicsInterface& renderer, const TRenderSprite& sprite, TPagePiece& out)
{
    if (sprite.GetPieces().empty())
        return false;
    const TTextureHandle& piece = *sprite.GetPieces().front();
    out.piece = &piece;
    if (piece.texture >= 0) {
        const auto& pages = renderer.GetTexturePages();
        // The page number may lie past the list or name an emptied entry; both count as no piece.
        if (static_cast<size_t>(piece.texture) >= pages.size() || !pages[size_t(piece.texture)])
            return false;
        const TTexturePage& page = *pages[size_t(piece.texture)];
        out.pageWidth = page.width;
        out.pageHeight = page.height;
        // May be null while the result is still true, so the caller tests the texture before
        // binding it.
        out.texture = page.lpTexture ? page.lpTexture->m_pTexture : nullptr;
    } else if (piece.renderTexture) {
        out.pageWidth = float(piece.renderTexture->m_nWidth);
        out.pageHeight = float(piece.renderTexture->m_nHeight);
        out.texture = piece.renderTexture->m_pTexture;
    }
    // Both sizes must be positive because SetUpTextureData divides by them.
    return out.pageWidth > 0 && out.pageHeight > 0;
}

/// Where the picture's trimmed rectangle lies inside the whole picture, for the runtime.
void SetRegionFields(spine::TRegionFields& fields, const TTextureHandle& piece, const TPictureIO& picture)
{
    fields.regionOffsetX = float(piece.srcLeft);
    // Measured from the bottom edge: in a picture 100 high whose trimmed rectangle ends at row 90,
    // the offset is 10.
    fields.regionOffsetY = float(picture.GetHeight() - piece.srcBottom);
    fields.regionWidth = float(piece.srcRight - piece.srcLeft);
    fields.regionHeight = float(piece.srcBottom - piece.srcTop);
    fields.regionOriginalWidth = float(picture.GetWidth());
    fields.regionOriginalHeight = float(picture.GetHeight());
}

/// Texture coordinates of an attachment with a picture of its own, from the picture's place
/// on its page. Atlas attachments keep the atlas's coordinates.
void SetUpTextureData(spine::TAttachment& attachment, const TPagePiece& at, const TPictureIO& picture)
{
    const TTextureHandle& p = *at.piece;
    const float pw = at.pageWidth, ph = at.pageHeight;
    // The casts below rest on the type tag, and whatever is not a region is taken for a mesh. Draw
    // lets only these two types through.
    if (attachment.GetType() == spine::AttachmentType::eRegion) {
        auto& region = static_cast<spine::TRegionAttachment&>(attachment);
        region.SetUVs(float(p.pageLeft) / pw, float(p.pageTop) / ph, float(p.pageRight) / pw,
                      float(p.pageBottom) / ph, false);
        SetRegionFields(region, p, picture);
        // The corner offsets depend on the region fields, so they are recomputed after those are
        // set.
        region.UpdateOffset();
        return;
    }
    auto& mesh = static_cast<spine::TMeshAttachment&>(attachment);
    // Trimmed top rows and left columns are uniform: the mesh reaches out to the picture's
    // left and top edges but ends at its right and bottom edges.
    mesh.regionU = float(p.pageLeft - p.srcLeft) / pw;
    // Subtracting the trimmed part moves the edge back to where the untrimmed picture would begin.
    // With a page 256 high, pageTop 40 and srcTop 8, the value is 32 / 256 = 0.125.
    mesh.regionV = float(p.pageTop - p.srcTop) / ph;
    mesh.regionU2 = float(p.pageRight) / pw;
    mesh.regionV2 = float(p.pageBottom) / ph;
    mesh.regionRotate = false;
    SetRegionFields(mesh, p, picture);
    // Must come last: the mesh's final coordinates are derived from the region values set above.
    mesh.UpdateUVs();
}

// Describes one two-float attribute in the interleaved layout used by Draw: x, y, u, v as four
// floats, hence a stride of 16 bytes with the position at offset 0 and the texture coordinates at
// offset 8.
TVertexAttrib Stream(int location, int offset)
{
    TVertexAttrib stream;
    stream.index = location;
    stream.offset = offset;
    stream.stride = 16;
    stream.components = 2;
    stream.componentBytes = 4;
    stream.pending = true;
    return stream;
}

} // namespace

// --- pictures of attachments -------------------------------------------------

TSpineTexture::TSpineTexture(const wxString& path)
    : m_pPicture(std::make_unique<TPictureIO>(TSprite(path), false))
{
}

TSpineTexture::~TSpineTexture() = default;

// Called while a skeleton is read without an atlas. Region and mesh attachments each get a texture
// object of their own, named by the attachment's path. The attachment keeps only a raw pointer to
// it; ownership waits in m_made until LoadSkeleton takes it over or drops it.
std::unique_ptr<spine::TAttachment> TSpineAttachmentLoader::CreateAttachment(const spine::TSkin&,
                                                                             spine::AttachmentType type,
                                                                             const std::string& name,
                                                                             const std::string& path)
{
    std::unique_ptr<spine::TAttachment> attachment;
    switch (type) {
    case spine::AttachmentType::eRegion:
        attachment = std::make_unique<spine::TRegionAttachment>(name);
        break;
    case spine::AttachmentType::eMesh:
        attachment = std::make_unique<spine::TMeshAttachment>(name);
        break;
    case spine::AttachmentType::eBoundingBox:
        // Bounding boxes have no picture, so they leave before a texture is made.
        return std::make_unique<spine::TBoundingBoxAttachment>(name);
    default:
        SetUnknownTypeError(type);
        return nullptr;
    }
    // The folder ends with "/"; the empty sub-folder between the next two separators is
    // harmless because the file layer treats a run of separators as one.
    auto texture = std::make_unique<TSpineTexture>(m_folder + u"/" + u"/" + FromUTF8(path) + u".png");
    attachment->SetRendererObject(texture.get());
    attachment->SetPath(path);
    // Moving the unique_ptr does not move the texture itself, so the raw pointer stored in the
    // attachment stays valid here and again when LoadSkeleton moves it on.
    m_made.push_back(std::move(texture));
    return attachment;
}

// --- loading -------------------------------------------------------------------

TSpineAnimation::TSpineAnimation(const wxString& folder, const char* skeleton, size_t skeletonLength,
                                 const char* atlas, size_t atlasLength)
{
    // Init creates the loader, whose folder must then be set before loading because atlas and
    // picture paths are built from it. No file names are recorded here, so PlayByName finds
    // nothing in an animation built this way.
    Init();
    m_pLoader->m_folder = folder + u"/";
    LoadSkeleton(skeleton, skeletonLength, atlas, atlasLength);
    FinishLoading();
}

// Loads several skeletons into one animation, each with the atlas beside it if there is one. A
// file that cannot be read is logged and skipped while the others still load.
TSpineAnimation::TSpineAnimation(const std::vector<wxString>& files) : m_fileNames(files)
{
    Init();
    for (wxString& file : m_fileNames) {
        // Rewrites the stored name itself, so PlayByName has to be given the forward-slash form to
        // match.
        std::replace(file.begin(), file.end(), u'\\', u'/');
        // The single loader is shared by all files, so its folder is set anew for each before
        // LoadSkeleton runs.
        m_pLoader->m_folder = TPath(file).GetPath() + u"/";
        TMemoryFile skeleton;
        if (!ReadWhole(skeleton, file)) {
            LogAt(eLogError, u"spine: missing file %s", file);
            continue;
        }
        TMemoryFile atlas;
        const bool hasAtlas = ReadNeighbouringAtlas(atlas, file);
        // A null atlas pointer makes LoadSkeleton give attachments their own pictures instead of
        // atlas pages.
        LoadSkeleton(BytesOf(skeleton), skeleton.GetSize(), hasAtlas ? BytesOf(atlas) : nullptr,
                     hasAtlas ? atlas.GetSize() : 0);
    }
    FinishLoading();
}

// Runs first in both constructors. It selects the runtime's downward y axis and sizes the scratch
// array for world vertices once; Draw and GetBounds skip meshes that would not fit in it.
void TSpineAnimation::Init()
{
    m_pLoader = std::make_unique<TSpineAttachmentLoader>();
    spine::SetYDown(true);
    m_worldVertices.resize(kWorldVertexFloats);
}

// Makes the first loaded skeleton current, so queries and drawing work before any Play. When
// nothing loaded there is no current skeleton, which the methods using it test for.
void TSpineAnimation::FinishLoading()
{
    if (!m_skeletons.empty())
        m_pCurrent = m_skeletons.front().get();
}

TSpineAnimation::~TSpineAnimation()
{
    // States refer to their data, skeletons to their data, atlas regions to their pages:
    // each goes before what it refers to.
    m_slots.clear();
    m_skeletons.clear();
    m_skeletonData.clear();
    // The dispose hook given to each atlas erases from m_textures, so the atlases go while that
    // list is still intact.
    m_atlases.clear();
    m_textures.clear();
}

void TSpineAnimation::DisposeTexture(TSpineTexture* texture)
{
    std::erase_if(m_textures,
                  [texture](const std::unique_ptr<TSpineTexture>& held) { return held.get() == texture; });
}

// Reads one skeleton and appends it to the lists. The atlas pointer decides where pictures come
// from: atlas pages through the hooks, or one picture per attachment through m_pLoader. Nothing is
// added to the skeleton lists until reading has succeeded, so a failure leaves the earlier
// skeletons and their numbers untouched.
void TSpineAnimation::LoadSkeleton(const char* skeleton, size_t skeletonLength, const char* atlas,
                                   size_t atlasLength)
{
    std::unique_ptr<spine::TAtlas> pAtlas;
    std::unique_ptr<spine::TSkeletonJson> reader;
    if (atlas) {
        spine::TAtlasTextureHooks hooks;
        // The hooks capture this, so the animation object has to stay at its address while an
        // atlas holds them. The page gets a raw pointer; m_textures owns the texture.
        hooks.create = [this](spine::TAtlasPage& page, const std::string& path) {
            auto texture = std::make_unique<TSpineTexture>(FromUTF8(path));
            // The atlas's pixel coordinates address the whole page picture.
            texture->m_pPicture->SetNoTrim(true);
            page.rendererObject = texture.get();
            m_textures.push_back(std::move(texture));
        };
        hooks.dispose = [this](spine::TAtlasPage& page) {
            DisposeTexture(static_cast<TSpineTexture*>(page.rendererObject));
            page.rendererObject = nullptr;
        };
        std::string error;
        pAtlas =
            spine::TAtlas::Read(atlas, atlasLength, m_pLoader->m_folder.ToUTF8(), std::move(hooks), error);
        if (!pAtlas) {
            std::printf("Error: %s\n", error.c_str());
            std::fflush(stdout);
            return;
        }
        reader = std::make_unique<spine::TSkeletonJson>(*pAtlas);
    } else {
        reader = std::make_unique<spine::TSkeletonJson>(*m_pLoader);
    }
    reader->SetScale(1.0f);

    // Copied because the reader takes a zero-terminated text, while the input is given as a
    // pointer and a length.
    const std::string text(skeleton, skeletonLength);
    std::unique_ptr<spine::TSkeletonData> data = reader->ReadSkeletonData(text.c_str());
    if (!data) {
        std::printf("Error: %s\n", reader->GetError().c_str());
        std::fflush(stdout);
        // Drops the textures made for the failed skeleton, which would otherwise be handed to the
        // next one loaded.
        m_pLoader->m_made.clear();
        return;
    }
    reader.reset();

    // The skeleton refers to its data by address. Moving the unique_ptr into m_skeletonData below
    // keeps that address.
    auto pSkeleton = std::make_unique<spine::TSkeleton>(*data);
    pSkeleton->flipX = false;
    pSkeleton->flipY = false;
    pSkeleton->SetToSetupPose();
    pSkeleton->x = 0;
    pSkeleton->y = 0;
    pSkeleton->UpdateWorldTransform();

    // These three lists grow together, so one number selects the data, the skeleton and the atlas
    // mode. m_atlases grows only for files with an atlas and must not be indexed by that number.
    m_skeletonData.push_back(std::move(data));
    m_skeletons.push_back(std::move(pSkeleton));
    m_atlasModes.push_back(pAtlas != nullptr);
    if (pAtlas)
        m_atlases.push_back(std::move(pAtlas));
    for (auto& texture : m_pLoader->m_made)
        m_textures.push_back(std::move(texture));
    m_pLoader->m_made.clear();
}

// An index out of range, including the -1 that GetCurrentFile may return, counts as not in atlas
// mode.
bool TSpineAnimation::IsAtlasMode(int file) const
{
    return file >= 0 && file < GetSkeletonCount() && m_atlasModes[file];
}

// An atlas attachment shares its page's texture; any other region or mesh has the one
// CreateAttachment gave it. The result can be null and is borrowed from m_textures.
TSpineTexture* TSpineAnimation::GetTexture(const spine::TAttachment& attachment)
{
    if (const spine::TAtlasRegion* region = attachment.GetAtlasRegion())
        return region->page ? static_cast<TSpineTexture*>(region->page->rendererObject) : nullptr;
    const spine::AttachmentType type = attachment.GetType();
    if (type != spine::AttachmentType::eRegion && type != spine::AttachmentType::eMesh)
        return nullptr;
    return static_cast<TSpineTexture*>(attachment.GetRendererObject());
}

// --- slots ---------------------------------------------------------------------

TSpineAnimation::TSlotState* TSpineAnimation::FindSlot(int slot)
{
    // Only the range is checked, not whether the slot is free: a released slot still answers until
    // Play reuses it.
    return slot >= 0 && slot < GetSlotCount() ? &m_slots[slot] : nullptr;
}

const TSpineAnimation::TSlotState* TSpineAnimation::FindSlot(int slot) const
{
    return slot >= 0 && slot < GetSlotCount() ? &m_slots[slot] : nullptr;
}

spine::TAnimationState* TSpineAnimation::GetState(int slot) const
{
    const TSlotState* state = FindSlot(slot);
    return state ? state->m_pState.get() : nullptr;
}

// Starts an animation and returns its slot, or -1 after logging a bad index. A bad file number
// leaves the current skeleton alone, while a bad animation number is noticed only after the switch
// to that file's skeleton.
int TSpineAnimation::Play(int file, int animation, bool loop)
{
    if (file < 0 || file >= GetSkeletonCount()) {
        LogAt(eLogError, u"Id %d is not in container", file);
        return -1;
    }
    m_pCurrent = m_skeletons[file].get();
    const spine::TSkeletonData& data = *m_skeletonData[file];
    if (animation < 0 || animation >= static_cast<int>(data.animations.size())) {
        LogAt(eLogError, u"Animation %d is not in spine file", animation);
        return -1;
    }

    auto found = std::find_if(m_slots.begin(), m_slots.end(), [](const TSlotState& s) { return s.m_bFree; });
    // Taken before the list can grow, which may invalidate the iterator. With slots 0 to 2 and
    // slot 1 free the result is 1; with none free it is 3, the index of the entry appended next.
    int slot = static_cast<int>(found - m_slots.begin());
    if (found == m_slots.end())
        m_slots.emplace_back();
    TSlotState& state = m_slots[slot];
    state.m_bFree = false;
    // Each slot's state data belongs to the skeleton data it plays.
    if (!state.m_pData || &state.m_pData->GetSkeletonData() != &data) {
        // The state refers to its state data, so it goes first and is rebuilt last. A reused slot
        // that already plays this skeleton data skips this and keeps both objects.
        state.m_pState.reset();
        state.m_pData = std::make_unique<spine::TAnimationStateData>(data);
        state.m_pState = std::make_unique<spine::TAnimationState>(*state.m_pData);
    }

    // An animation changes only what it has keys for, so what the previous one left behind is
    // cleared first.
    m_pCurrent->SetToSetupPose();
    state.m_pState->SetAnimation(0, data.animations[animation].get(), loop);
    state.m_fTime = 0;
    state.m_iFile = file;
    return slot;
}

// Turns both names into numbers and leaves the rest to Play. The file name must equal a stored one
// exactly, folder and slashes included; each failed lookup is logged and gives -1.
int TSpineAnimation::PlayByName(const std::string& file, const std::string& animation, bool loop)
{
    const wxString name = FromUTF8(file);
    const auto found = std::find(m_fileNames.begin(), m_fileNames.end(), name);
    if (found == m_fileNames.end()) {
        LogAt(eLogError, u"File %s is not in container", name);
        return -1;
    }
    const int position = static_cast<int>(found - m_fileNames.begin());
    // A file that could not be read has no skeleton of its own (later ones moved up).
    if (position >= GetSkeletonCount()) {
        LogAt(eLogError, u"Id %d is not in container", position);
        return -1;
    }
    const int index = FindAnimation(*m_skeletonData[position], animation);
    if (index < 0) {
        LogAt(eLogError, u"Animation %s is not in spine file", FromUTF8(animation));
        return -1;
    }
    return Play(position, index, loop);
}

int TSpineAnimation::PlayCurrentByName(const std::string& animation, bool loop)
{
    if (!m_pCurrent)
        return -1;
    const int index = FindAnimation(m_pCurrent->GetData(), animation);
    return index < 0 ? -1 : Play(0, index, loop);
}

// Only marks the slot as free. Its state, time and file stay as they are, so that Play can reuse
// them; an index out of range is ignored.
void TSpineAnimation::ReleaseSlot(int slot)
{
    if (TSlotState* state = FindSlot(slot))
        state->m_bFree = true;
}

void TSpineAnimation::StepAndPose(TSlotState& state, float delta)
{
    state.m_pState->Update(m_fTimeScale * delta);
    state.m_pState->Apply(*m_pCurrent);
}

// Brings the slot to the absolute time seconds and makes its pose the base that Mix adds to.
// Unlike Advance, it does not rewind the track when the base slot changes.
void TSpineAnimation::Apply(int slot, float seconds, bool reset)
{
    TSlotState* state = FindSlot(slot);
    if (!state)
        return;
    m_pCurrent = m_skeletons[state->m_iFile].get();
    // The setup pose is restored only for a new base slot or on request; otherwise the new pose
    // goes over the slot's previous one.
    if (slot != m_iBaseSlot || reset) {
        m_pCurrent->SetToSetupPose();
        m_iBaseSlot = slot;
    }
    // The step is the difference from the last time, so it is negative when seconds goes back:
    // from 1.5 to 1.0 it is -0.5.
    const float delta = seconds - state->m_fTime;
    state->m_fTime += delta;
    m_pCurrent->time = state->m_fTime;
    StepAndPose(*state, delta);
}

// Lays another slot's animation over the current pose, without returning to the setup pose. Call
// it after Apply or Advance has posed the base slot.
void TSpineAnimation::Mix(int slot, float seconds)
{
    TSlotState* state = FindSlot(slot);
    if (!state)
        return;
    const float delta = seconds - state->m_fTime;
    // Both slots must play the same file, because the pose being added to lives in that one
    // skeleton. The refusal comes before the time is stored, so the slot's time is unchanged.
    if (m_pCurrent != m_skeletons[state->m_iFile].get()) {
        LogAt(eLogError, u"Cannot mix in spine animation because it's not the same skeleton");
        return;
    }
    state->m_fTime = seconds;
    StepAndPose(*state, delta);
}

void TSpineAnimation::Advance(int slot, float seconds)
{
    TSlotState* state = FindSlot(slot);
    if (!state)
        return;
    float delta = seconds - state->m_fTime;
    m_pCurrent = m_skeletons[state->m_iFile].get();
    if (slot != m_iBaseSlot) {
        m_pCurrent->SetToSetupPose();
        m_iBaseSlot = slot;
        if (spine::TTrackEntry* track = state->m_pState->GetCurrent(0)) {
            track->time = 0;
            track->lastTime = 0;
        }
        m_pCurrent->time = 0;
        // The track now stands at 0, so the step is the whole time and not the difference from the
        // slot's last time.
        delta = seconds;
    } else {
        // Here the skeleton gets the time before the step, while Apply gives it the time after.
        m_pCurrent->time = state->m_fTime;
    }
    state->m_fTime = seconds;
    StepAndPose(*state, delta);
}

spine::TSkeleton* TSpineAnimation::GetSkeleton(int slot) const
{
    const TSlotState* state = FindSlot(slot);
    return state ? m_skeletons[state->m_iFile].get() : nullptr;
}

float TSpineAnimation::GetTime(int slot) const
{
    const TSlotState* state = FindSlot(slot);
    return state ? state->m_fTime : 0.0f;
}

// Gives the length of the animation on track 0, unscaled by the time scale. A missing slot, track
// or animation gives 0.001, not zero.
float TSpineAnimation::GetDuration(int slot) const
{
    constexpr float kNoDuration = 0.001f;
    const TSlotState* state = FindSlot(slot);
    if (!state)
        return kNoDuration;
    const spine::TTrackEntry* track = state->m_pState->GetCurrent(0);
    return track && track->animation ? track->animation->GetDuration() : kNoDuration;
}

// Looks in the current skeleton, not in a slot's, so the answer follows the latest call that
// switched skeletons.
float TSpineAnimation::GetAnimationDuration(int animation) const
{
    if (!m_pCurrent)
        return 0;
    const auto& animations = m_pCurrent->GetData().animations;
    if (animation < 0 || animation >= static_cast<int>(animations.size()))
        return 0;
    return animations[animation]->GetDuration();
}

// Lists the animations of all loaded files, each with a code joining file and animation number:
// animation 5 of file 2 gets 2005. Codes stay distinct while a file has at most 1000 animations.
// Without a current skeleton the list is empty.
std::vector<std::pair<int, std::string>> TSpineAnimation::GetAnimationList() const
{
    std::vector<std::pair<int, std::string>> list;
    if (!m_pCurrent)
        return list;
    for (int file = 0; file < GetSkeletonCount(); ++file) {
        const auto& animations = m_skeletonData[file]->animations;
        for (size_t i = 0; i < animations.size(); ++i)
            list.emplace_back(1000 * file + static_cast<int>(i), animations[i]->GetName());
    }
    return list;
}

std::vector<std::string> TSpineAnimation::GetAnimationNames(int file) const
{
    std::vector<std::string> names;
    if (file < 0 || file >= GetSkeletonCount())
        return names;
    for (const auto& animation : m_skeletonData[file]->animations)
        names.push_back(animation->GetName());
    return names;
}

// Changes the current skeleton, and so what every slot playing that file shows. False when there
// is no current skeleton or the runtime refuses the name.
bool TSpineAnimation::SetSkin(const std::string& name)
{
    return m_pCurrent && m_pCurrent->SetSkinByName(name);
}

bool TSpineAnimation::SetAttachment(const std::string& slotName, const std::string& attachmentName)
{
    return m_pCurrent && m_pCurrent->SetAttachment(slotName, attachmentName);
}

// --- drawing -------------------------------------------------------------------

int TSpineAnimation::GetCurrentFile() const
{
    // Compares addresses, since the current skeleton is kept as a pointer and not as a number.
    for (size_t i = 0; i < m_skeletons.size(); ++i)
        if (m_skeletons[i].get() == m_pCurrent)
            return static_cast<int>(i);
    return -1;
}

// Draws the skeleton of a playback slot, one draw call per visible region or mesh, in the
// runtime's draw order. The TSlot objects in the loop are the skeleton's attachment holders,
// unrelated to the playback slots.
void TSpineAnimation::Draw(int slot)
{
    // Only -1 means "draw nothing": any other index that is out of range falls through and draws
    // the current skeleton.
    if (slot == -1)
        return;
    if (const TSlotState* state = FindSlot(slot))
        m_pCurrent = m_skeletons[state->m_iFile].get();
    if (!m_pCurrent)
        return;
    // Posing sets only local bone values, so world transforms must be brought up to date before
    // vertices are computed.
    m_pCurrent->UpdateWorldTransform();
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    if (!renderer || !renderer->GetSubSystem())
        return;
    TGraphicsSubSystem& backEnd = *renderer->GetSubSystem();
    TShader* program = renderer->GetProgram(TGraphicsOGL::eProgramTextured);
    if (!program)
        return;
    backEnd.SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
    const bool atlasMode = IsAtlasMode(GetCurrentFile());

    for (spine::TSlot* drawn : m_pCurrent->GetDrawOrder()) {
        const spine::TAttachment* attachment = drawn->GetAttachment();
        if (!attachment)
            continue;
        const spine::AttachmentType type = attachment->GetType();
        if (type != spine::AttachmentType::eRegion && type != spine::AttachmentType::eMesh)
            continue;
        TSpineTexture* texture = GetTexture(*attachment);
        if (!texture || !texture->m_pPicture)
            continue;
        TPictureIO& picture = *texture->m_pPicture;
        // Spine pictures blend as they are stored: never premultiplied.
        picture.SetPremultiply(false);
        // Noted before the preload below supplies the sprite. An attachment with its own picture
        // has its own texture object, so the picture's first use is also the moment to work out
        // that attachment's coordinates.
        const bool firstUse = picture.GetSprite() == nullptr;
        // A picture that is not ready is left out of this drawing only; it still has no sprite, so
        // the next Draw tries again.
        if (firstUse && !picture.WaitForPreload(false))
            continue;
        TPagePiece at;
        if (!picture.GetSprite() || !FindFirstPiece(*renderer, *picture.GetSprite(), at))
            continue;
        // The attachments belong to our own skeleton data; only their texture layout changes.
        if (firstUse && !atlasMode)
            SetUpTextureData(const_cast<spine::TAttachment&>(*attachment), at, picture);
        if (at.texture)
            at.texture->Bind(0);

        program->Use();
        const spine::TColor& sc = m_pCurrent->color;
        const spine::TColor& c = drawn->color;
        // Skeleton and slot colours multiply per channel: an alpha of 0.5 in each draws at 0.25.
        program->SetVec4("color", sc.r * c.r, sc.g * c.g, sc.b * c.b, sc.a * c.a);
        const TVertexAttrib position = Stream(program->GetAttributeLocation("position"), 0);
        const TVertexAttrib uv = Stream(program->GetAttributeLocation("uv"), 8);

        if (type == spine::AttachmentType::eRegion) {
            const auto& region = static_cast<const spine::TRegionAttachment&>(*attachment);
            region.ComputeWorldVertices(drawn->GetBone(), m_worldVertices.data());
            const auto& uvs = region.GetUVs();
            // Four corners of x, y, u, v. Corner 2, for example, takes floats 4 and 5 of both
            // sources and fills quad[8] to quad[11].
            float quad[16];
            for (int i = 0; i < 4; ++i) {
                quad[4 * i] = m_worldVertices[size_t(2 * i)];
                quad[4 * i + 1] = m_worldVertices[size_t(2 * i + 1)];
                quad[4 * i + 2] = uvs[size_t(2 * i)];
                quad[4 * i + 3] = uvs[size_t(2 * i + 1)];
            }
            TBuffer* buffer = renderer->NextVertexBuffer();
            if (!buffer)
                continue;
            buffer->Upload(int(sizeof(quad)), quad);
            // The shared quad indices must cover one quad before its six indices, two triangles,
            // are drawn.
            renderer->EnsureQuadIndices(1);
            backEnd.SetVertexStreams2(position, uv);
            backEnd.DrawIndexedTriangles(0, 6);
            continue;
        }

        const auto& mesh = static_cast<const spine::TMeshAttachment&>(*attachment);
        // Keeps the vertex computation inside the fixed scratch array. A mesh of exactly
        // kWorldVertexFloats still fits; a larger one is not drawn, and GetBounds leaves it out by
        // the same test.
        if (mesh.vertices.size() > size_t(kWorldVertexFloats) ||
            mesh.worldVerticesLength > kWorldVertexFloats)
            continue;
        mesh.ComputeWorldVertices(*drawn, m_worldVertices.data());
        if (!texture->m_pVertexBuffer)
            texture->m_pVertexBuffer.reset(backEnd.CreateBuffer(0, true, kMeshVertexBufferBytes));
        if (!texture->m_pIndexBuffer)
            texture->m_pIndexBuffer.reset(backEnd.CreateBuffer(1, true, kMeshIndexBufferBytes));
        if (!texture->m_pVertexBuffer || !texture->m_pIndexBuffer)
            continue;
        // worldVerticesLength counts floats, two per vertex: 10 floats are 5 vertices, which need
        // 20 floats or 80 bytes once interleaved.
        const size_t vertexCount = size_t(mesh.worldVerticesLength / 2);
        const size_t indexCount = mesh.triangles.size();
        if (s_meshVertices.size() < vertexCount * 4)
            s_meshVertices.resize(vertexCount * 4);
        if (s_meshIndices.size() < indexCount)
            s_meshIndices.resize(indexCount);
        for (size_t i = 0; i < vertexCount; ++i) {
            s_meshVertices[4 * i] = m_worldVertices[2 * i];
            s_meshVertices[4 * i + 1] = m_worldVertices[2 * i + 1];
            // Vertices beyond the end of the coordinate list get 0 instead of a read past it.
            s_meshVertices[4 * i + 2] = 2 * i < mesh.uvs.size() ? mesh.uvs[2 * i] : 0.0f;
            s_meshVertices[4 * i + 3] = 2 * i + 1 < mesh.uvs.size() ? mesh.uvs[2 * i + 1] : 0.0f;
        }
        for (size_t i = 0; i < indexCount; ++i)
            s_meshIndices[i] = mesh.triangles[i];
        // Sizes come from the counts, not from the scratch lists, which may still be longer from a
        // bigger mesh. Each index takes 4 bytes, matching the uint32_t list.
        texture->m_pVertexBuffer->Upload(int(vertexCount * 16), s_meshVertices.data());
        texture->m_pIndexBuffer->Upload(int(indexCount * 4), s_meshIndices.data());
        backEnd.SetVertexStreams2(position, uv);
        backEnd.DrawIndexedTriangles(0, int(indexCount));
    }
}

// --- bounds --------------------------------------------------------------------

wxRect TSpineAnimation::GetBounds(int slot)
{
    // Returns the box around all regions and meshes of the pose, in whole units. As in Draw, -1
    // gives an empty result, and another index out of range measures the current skeleton, which a
    // valid slot replaces.
    wxRect bounds(0, 0, 0, 0);
    if (slot == -1)
        return bounds;
    if (const TSlotState* state = FindSlot(slot))
        m_pCurrent = m_skeletons[state->m_iFile].get();
    if (!m_pCurrent)
        return bounds;
    m_pCurrent->UpdateWorldTransform();

    bool any = false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    const auto addPoints = [&](const float* vertices, int floats) {
        for (int i = 0; i + 1 < floats; i += 2) {
            // Each coordinate is truncated before comparing, so points at 0.9 and 10.9 give a left
            // edge of 0 and a width of 10.
            const int x = BoundsCoordinate(vertices[i]);
            const int y = BoundsCoordinate(vertices[i + 1]);
            // The first point sets all four edges. Starting from the zeros instead would pull the
            // origin into the box: points from 50 to 80 would give 0 to 80.
            if (!any) {
                minX = maxX = x;
                minY = maxY = y;
                any = true;
                continue;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    };
    for (const spine::TSlot* drawn : m_pCurrent->GetDrawOrder()) {
        const spine::TAttachment* attachment = drawn->GetAttachment();
        if (!attachment)
            continue;
        if (attachment->GetType() == spine::AttachmentType::eRegion) {
            static_cast<const spine::TRegionAttachment*>(attachment)
                ->ComputeWorldVertices(drawn->GetBone(), m_worldVertices.data());
            // A region has four corners, hence 8 floats.
            addPoints(m_worldVertices.data(), 8);
        } else if (attachment->GetType() == spine::AttachmentType::eMesh) {
            const auto* mesh = static_cast<const spine::TMeshAttachment*>(attachment);
            if (mesh->vertices.size() > size_t(kWorldVertexFloats) ||
                mesh->worldVerticesLength > kWorldVertexFloats)
                continue;
            mesh->ComputeWorldVertices(*drawn, m_worldVertices.data());
            addPoints(m_worldVertices.data(), mesh->worldVerticesLength);
        }
    }
    // A lowest-int corner with an ordinary one wraps as 32-bit arithmetic does, without overflow.
    const auto span = [](int low, int high) { return static_cast<int>(static_cast<int64_t>(high) - low); };
    if (any)
        bounds = wxRect(minX, minY, span(minX, maxX), span(minY, maxY));
    return bounds;
}

// --- the cache -----------------------------------------------------------------

TSpineCache& TSpineCache::Instance()
{
    // Never destroyed: at exit the renderer the pictures hang on may be gone already.
    static TSpineCache* s_pCache = new TSpineCache();
    return *s_pCache;
}

// Returns the animation cached for this exact path text, or loads it. Every non-null result needs
// one Release. The count starts at 0 for the first user, so it holds the users beyond the first.
TSpineAnimation* TSpineCache::GetByPath(const wxString& path)
{
    if (auto found = m_byPath.find(path); found != m_byPath.end()) {
        ++found->second.m_iUsers;
        return found->second.m_pAnimation.get();
    }
    TMemoryFile skeleton;
    // Nothing is cached for an unreadable file, so a later call tries again. A file that is read
    // but cannot be parsed still gives a cached animation, one without skeletons.
    if (!ReadWhole(skeleton, path))
        return nullptr;
    TMemoryFile atlas;
    const bool hasAtlas = ReadNeighbouringAtlas(atlas, path);
    auto animation = std::make_unique<TSpineAnimation>(
        TPath(path).GetPath(), BytesOf(skeleton), skeleton.GetSize(), hasAtlas ? BytesOf(atlas) : nullptr,
        hasAtlas ? atlas.GetSize() : 0);
    TSpineAnimation* result = animation.get();
    m_byPath[path] = TEntry{std::move(animation), 0};
    return result;
}

TSpineAnimation* TSpineCache::GetById(int key, const std::vector<wxString>& files)
{
    // The key is the number together with the file list, so the same number with other files is a
    // separate entry. The lookup inserts a missing entry, recognised below by its null animation.
    TEntry& held = m_byId[{key, files}];
    if (held.m_pAnimation)
        ++held.m_iUsers;
    else
        held.m_pAnimation = std::make_unique<TSpineAnimation>(files);
    return held.m_pAnimation.get();
}

// Gives back one use, looking the animation up by address in the path, number and forgotten lists
// in turn. An unknown pointer is ignored.
void TSpineCache::Release(TSpineAnimation* animation)
{
    const auto holds = [animation](const TEntry& entry) { return entry.m_pAnimation.get() == animation; };
    const auto path = std::find_if(m_byPath.begin(), m_byPath.end(),
                                   [&holds](const auto& entry) { return holds(entry.second); });
    if (path != m_byPath.end()) {
        // After two GetByPath calls the count is 1; the first Release makes it 0 and the second
        // -1, which destroys the animation.
        if (--path->second.m_iUsers < 0)
            m_byPath.erase(path);
        return;
    }
    const auto outfit = std::find_if(m_byId.begin(), m_byId.end(),
                                     [&holds](const auto& entry) { return holds(entry.second); });
    if (outfit != m_byId.end()) {
        // Entries by number stay loaded even below zero, so a later GetById finds them again
        // without reading files. ForgetGame drops those with a negative count.
        --outfit->second.m_iUsers;
        return;
    }
    // Animations still in use when ForgetGame ran are found here and destroyed on their last
    // release.
    const auto forgotten = std::find_if(m_forgotten.begin(), m_forgotten.end(), holds);
    if (forgotten != m_forgotten.end() && --forgotten->m_iUsers < 0)
        m_forgotten.erase(forgotten);
}

// Empties both lookup tables without destroying animations that still have users: those move to
// m_forgotten, where Release can still find them. Path entries need no count test because Release
// erases them as soon as they fall below zero.
void TSpineCache::ForgetGame()
{
    // The same number or path in the next game names its own files.
    for (auto& entry : m_byPath)
        m_forgotten.push_back(std::move(entry.second));
    for (auto& entry : m_byId)
        if (entry.second.m_iUsers >= 0)
            m_forgotten.push_back(std::move(entry.second));
    // Moved entries hold null by now, so clearing destroys only the unused animations left in
    // m_byId.
    m_byPath.clear();
    m_byId.clear();
}

// Destroys every held animation whatever its count, so pointers handed out earlier must not be
// used afterwards.
void TSpineCache::Clear()
{
    m_byPath.clear();
    m_byId.clear();
    m_forgotten.clear();
}
