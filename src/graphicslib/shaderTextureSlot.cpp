#include "graphicslib/shaderTextureSlot.h"

#include "graphicslib/graphicsSubSystem.h"

#include <algorithm>

namespace {

TSlotPictureLoader s_slotPictureLoader;

class TTargetSlotPicture;
/// Every slot that shows a render target: a target deleted while attached (a script's
/// framebuffer collected) is forgotten by them all. Main thread, as all drawing.
std::vector<TTargetSlotPicture*>& TargetSlots()
{
    static std::vector<TTargetSlotPicture*> s_slots;
    return s_slots;
}

/// A picture attached to a render target: its single piece is the target's colour texture.
class TTargetSlotPicture : public TSlotPicture
{
  public:
    explicit TTargetSlotPicture(TFramebuffer* target) : m_pTarget(target) { TargetSlots().push_back(this); }
    ~TTargetSlotPicture() override { std::erase(TargetSlots(), this); }
    TTargetSlotPicture(const TTargetSlotPicture&) = delete;
    TTargetSlotPicture& operator=(const TTargetSlotPicture&) = delete;
    bool BindOn(int unit) override
    {
        if (!m_pTarget)
            return false;
        m_pTarget->BindTexture(unit);
        return true;
    }
    TTexture* GetPageTexture() override { return nullptr; }
    void Forget(const TFramebuffer* target)
    {
        if (m_pTarget == target)
            m_pTarget = nullptr;
    }

  private:
    TFramebuffer* m_pTarget; // borrowed; null once the target is deleted (ForgetSlotTarget)
};

} // namespace

void ForgetSlotTarget(const TFramebuffer* target)
{
    for (TTargetSlotPicture* slot : TargetSlots())
        slot->Forget(target);
}

void SetSlotPictureLoader(TSlotPictureLoader loader)
{
    s_slotPictureLoader = std::move(loader);
}

std::unique_ptr<TSlotPicture>& TShaderTextureSlots::Slot(int location)
{
    for (auto& slot : m_slots)
        if (slot.location == location)
            return slot.picture;
    m_slots.push_back({location, nullptr});
    return m_slots.back().picture;
}

void TShaderTextureSlots::SetTarget(int location, TFramebuffer* renderTarget)
{
    // Replacing the picture releases the texture it held before the new target is attached.
    auto& picture = Slot(location);
    picture.reset();
    picture = std::make_unique<TTargetSlotPicture>(renderTarget);
}

TSlotPicture* TShaderTextureSlots::SetFile(int location, const std::string& path)
{
    auto& picture = Slot(location);
    picture.reset();
    if (s_slotPictureLoader)
        picture = s_slotPictureLoader(path);
    return picture.get();
}
