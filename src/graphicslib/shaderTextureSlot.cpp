#include "graphicslib/shaderTextureSlot.h"

#include "graphicslib/graphicsSubSystem.h"

namespace {

TSlotPictureLoader s_slotPictureLoader;

/// A picture attached to a render target: its single piece is the target's colour texture.
class TTargetSlotPicture : public TSlotPicture
{
  public:
    explicit TTargetSlotPicture(TFramebuffer* target) : m_pTarget(target) {}
    bool BindOn(int unit) override
    {
        if (!m_pTarget)
            return false;
        m_pTarget->BindTexture(unit);
        return true;
    }
    TTexture* GetPageTexture() override { return nullptr; }

  private:
    TFramebuffer* m_pTarget; // borrowed; the caller keeps the target alive while it is attached
};

} // namespace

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
