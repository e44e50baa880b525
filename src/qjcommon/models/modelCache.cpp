/*
 * Keeps one imported model per file name and hands out counted animation handles that forward
 * drawing and hit tests to it. A file goes through Load, which imports it, then Read, while
 * GetAnimation and ReleaseHandle pass users in and out. A model leaves the map either with its
 * last user or through Discard, which cuts the handles still held loose and parks them in
 * m_detached. ReleaseAnimation therefore looks in both places. The map owns the models, so a
 * handle's model pointer lasts no longer than its map entry.
 */
#include "qjcommon/models/modelCache.h"

#include <algorithm>

#include <assimp/scene.h>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/virtualpath.h"
#include "qjcommon/geometry.h"
#include "qjcommon/models/model.h"

namespace {

constexpr double kModelDefaultTicksPerSecond = 15.0;

} // namespace

// Name, duration and rate are copied out of the scene, so the handle can still answer for them
// after Detach, when the model and its scene may be gone.
TCachedModelAnimation::TCachedModelAnimation(TModel* model, int index) : m_pModel(model)
{
    m_pPicture = model->GetPicture();
    m_sFileName = model->GetFileName();
    const aiScene* scene = model->GetScene();
    // The sign is tested before the cast to unsigned; an index that fails here leaves the member
    // defaults in place.
    if (scene && scene->mAnimations && index >= 0 && unsigned(index) < scene->mNumAnimations &&
        scene->mAnimations[index]) {
        const aiAnimation* animation = scene->mAnimations[index];
        m_iIndex = index;
        m_sAnimationName = FromUTF8(std::string_view(animation->mName.data, animation->mName.length));
        m_dDuration = animation->mDuration;
        m_dTicksPerSecond = animation->mTicksPerSecond;
    }
}

// The picture pointer came from the model and goes with it; file name, duration and the last two
// frames stay.
void TCachedModelAnimation::Detach()
{
    m_pModel = nullptr;
    m_pPicture = nullptr;
}

void TCachedModelAnimation::Update(int direction)
{
    if (m_pModel)
        m_pModel->Update(direction);
}

// Without a model the caller's own frameOut is recorded as the new frame. A handle whose scene
// lacks the animation passes time 0 whatever the clock says.
void TCachedModelAnimation::Draw(int timeMs, int speed, int& frameOut)
{
    if (m_pModel)
        m_pModel->Draw(m_iIndex < 0 ? 0 : timeMs, speed, &frameOut);
    // The old frame has to be moved on before the new one overwrites it.
    m_iPreviousFrame = m_iFrame;
    m_iFrame = frameOut;
}

// A speed of 0, a negative one or NaN falls through to the file's rate; a negative rate from the
// file is returned unchanged.
double TCachedModelAnimation::GetTicksPerSecond(double speed) const
{
    if (speed > 0.0)
        return speed;
    return m_dTicksPerSecond != 0.0 ? m_dTicksPerSecond : kModelDefaultTicksPerSecond;
}

int TCachedModelAnimation::GetDurationMs(int speed) const
{
    // A model file's duration and rate can be anything: the length is clamped to the int range.
    return TruncateToInt(m_dDuration / GetTicksPerSecond(speed) * 1000.0 + 0.5);
}

int TCachedModelAnimation::GetFrameCount() const
{
    return TruncateToInt(m_dDuration);
}

wxPoint TCachedModelAnimation::GetOriginPosition() const
{
    return m_pModel ? m_pModel->GetOriginPosition() : wxPoint(0, 0);
}

bool TCachedModelAnimation::HitTest(const wxPoint& point, const wxRect& pictureRect) const
{
    return m_pModel && m_pModel->HitTest(point, pictureRect) && pictureRect.Contains(point);
}

wxRect TCachedModelAnimation::GetScreenRect(const wxRect& pictureRect) const
{
    return m_pModel ? m_pModel->GetScreenRect(pictureRect) : wxRect(pictureRect.x, pictureRect.y, 0, 0);
}

bool TCachedModelAnimation::IsCurrent() const
{
    return m_pModel && m_pModel->IsCurrentAnimation(m_iIndex);
}

void TCachedModelAnimation::MakeCurrent()
{
    if (m_pModel)
        m_pModel->SetCurrentAnimation(m_iIndex);
}

TModelFileCache::TModelFileCache() = default;

TModelFileCache::~TModelFileCache()
{
    DestroyAll();
}

// Texture paths are set just when this call loaded the model; for a cached file both the textures
// and the outfit passed in are ignored.
bool TModelFileCache::LoadModel(const wxString& path, const std::vector<wxString>& textures, const TZorObjRef& outfit)
{
    if (!Contains(path)) {
        if (TModel* model = Load(path, outfit)) {
            std::vector<TUTF8String> paths;
            for (const wxString& texture : textures)
                paths.emplace_back(texture);
            model->SetTexturePaths(paths);
        }
    }
    return Contains(path);
}

// Imports nothing, so LoadModel has to succeed first or the result is null.
TModelAnimation* TModelFileCache::NewAnimation(const wxString& path, int animationIndex)
{
    return GetAnimation(path, animationIndex);
}

void TModelFileCache::ReleaseAnimation(TModelAnimation* animation)
{
    // Only the address is compared until the handle is found among ours.
    for (const auto& entry : m_models)
        for (const auto& handle : entry.second->GetAnimations())
            if (handle.get() == animation) {
                // ReleaseHandle may erase the very map entry being iterated, so the loops must be
                // left at once.
                ReleaseHandle(handle.get());
                return;
            }
    const auto detached = std::find_if(m_detached.begin(), m_detached.end(),
                                       [animation](const auto& handle) { return handle.get() == animation; });
    // A detached handle has no model to count for it: its own count decides, and erasing the entry
    // deletes it.
    if (detached != m_detached.end() && (*detached)->Release() <= 0)
        m_detached.erase(detached);
}

TModel* TModelFileCache::Load(const wxString& fileName, const TZorObjRef& outfit)
{
    if (TModel* cached = Find(fileName))
        return cached;
    // The state is taken before the import, so a file that changes during a failing import no
    // longer matches the recorded state and is tried again.
    const TFileVersion version = GetFileVersion(fileName);
    const auto refused = m_refused.find(fileName);
    if (refused != m_refused.end() && refused->second == version) {
        LogAt(eLogWarning, u"Model \"%s\" was refused before and is not imported again.", fileName);
        return nullptr;
    }
    auto model = std::make_unique<TModel>();
    if (!model->Import(fileName, outfit)) {
        m_refused[fileName] = version;
        return nullptr;
    }
    m_refused.erase(fileName);
    // Moving the unique_ptr into the map leaves the model where it is, so this pointer remains
    // valid.
    TModel* result = model.get();
    m_models.emplace(fileName, std::move(model));
    return result;
}

// False covers three cases: the file is not cached, it was read earlier, or the read failed and
// the model was discarded.
bool TModelFileCache::Read(const wxString& fileName)
{
    const auto entry = m_models.find(fileName);
    if (entry == m_models.end() || entry->second->IsRead())
        return false;
    if (entry->second->Read())
        return true;
    Discard(entry);
    return false;
}

TCachedModelAnimation* TModelFileCache::GetAnimation(const wxString& fileName, int index)
{
    TModel* model = Find(fileName);
    return model ? model->GetAnimation(index) : nullptr;
}

void TModelFileCache::ReleaseHandle(TCachedModelAnimation* handle)
{
    // Detached handles stop here; their references are given back through ReleaseAnimation.
    if (!handle || !handle->GetModel())
        return;
    const wxString fileName = handle->GetFileName();
    const auto entry = m_models.find(fileName);
    // At zero users the entry is erased directly instead of through Discard, so nothing is parked
    // in m_detached.
    if (entry != m_models.end() && entry->second->ReleaseAnimation(handle) <= 0)
        m_models.erase(entry);
}

void TModelFileCache::Remove(const wxString& fileName)
{
    const auto entry = m_models.find(fileName);
    if (entry != m_models.end())
        Discard(entry);
}

// Discard erases the entry it is given, so begin() is asked for afresh each round.
void TModelFileCache::DestroyAll()
{
    while (!m_models.empty())
        Discard(m_models.begin());
}

void TModelFileCache::AddRef(const wxString& fileName)
{
    if (TModel* model = Find(fileName))
        model->AddUser();
}

void TModelFileCache::Release(const wxString& fileName)
{
    const auto entry = m_models.find(fileName);
    if (entry != m_models.end() && entry->second->RemoveUser() <= 0)
        Discard(entry);
}

// Gives back one user per model, so a model with two users survives. The names are copied first
// because Release can erase entries, which would break a loop over the map itself.
void TModelFileCache::ReleaseAll()
{
    std::vector<wxString> names;
    for (const auto& entry : m_models)
        names.push_back(entry.first);
    for (const wxString& name : names)
        Release(name);
}

TModel* TModelFileCache::Find(const wxString& fileName) const
{
    const auto entry = m_models.find(fileName);
    return entry != m_models.end() ? entry->second.get() : nullptr;
}

TModelFileCache::TFileVersion TModelFileCache::GetFileVersion(const wxString& fileName)
{
    // A member of a container changes only with its container.
    wxString file = fileName;
    TVirtualPath parsed;
    if (ParseVirtualPath(fileName, parsed))
        if (const TComposedFile* container = FindContainer(parsed))
            file = container->GetPath();
    TFileStat stat;
    GetFileStat(file, stat);
    return {stat.m_modificationTime, stat.m_size};
}

// Handles are detached before the model is erased, so none held elsewhere points to a deleted
// model. Those with references move to m_detached; the address an animation holds stays the same,
// because just the owning pointer moves.
void TModelFileCache::Discard(std::map<wxString, std::unique_ptr<TModel>>::iterator entry)
{
    for (auto& handle : entry->second->TakeAnimations()) {
        handle->Detach();
        if (handle->GetRefCount() > 0)
            m_detached.push_back(std::move(handle));
    }
    m_models.erase(entry);
}
