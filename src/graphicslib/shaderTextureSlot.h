#pragma once
// The extra textures a shader is given by sampler name: each slot holds a picture
// that binds its first piece on a unit. Render targets bind their colour texture;
// pictures named by path come from an installed loader, so the shaders do not
// depend on the picture loading that lives above them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFramebuffer;
class TTexture;

/// What a texture slot binds; owned by its slot.
class TSlotPicture
{
  public:
    virtual ~TSlotPicture() = default;
    /// Binds the first piece's texture on unit; false when the picture has no texture.
    virtual bool BindOn(int unit) = 0;
    /// The device texture of the page holding the first piece; null for a render target or none.
    virtual TTexture* GetPageTexture() = 0;
};

/// Loads the picture at a UTF-8 virtual or file path into a slot picture (texture made).
using TSlotPictureLoader = std::function<std::unique_ptr<TSlotPicture>(const std::string& path)>;
/// Installed by the code that owns picture loading; without one a path gives a picture
/// without texture, which binding skips.
void SetSlotPictureLoader(TSlotPictureLoader loader);

/// Every slot showing target binds nothing from now on: the target is being deleted.
void ForgetSlotTarget(const TFramebuffer* target);

/// The texture slots of one shader, in the order they were first set.
class TShaderTextureSlots
{
  public:
    struct TSlot {
        int location; ///< uniform location, or texture register
        std::unique_ptr<TSlotPicture> picture;
    };

    /// Gives the slot of location (appended when new) the colour texture of renderTarget.
    void SetTarget(int location, TFramebuffer* renderTarget);
    /// Gives the slot of location the picture at path; returns it (null when nothing loaded).
    TSlotPicture* SetFile(int location, const std::string& path);
    /// Calls bind(location, picture) for each slot in order.
    template <class F> void ForEach(F&& f)
    {
        for (auto& slot : m_slots)
            f(slot.location, slot.picture.get());
    }
    size_t Count() const { return m_slots.size(); }

  private:
    std::unique_ptr<TSlotPicture>& Slot(int location);
    std::vector<TSlot> m_slots;
};
