// Skeleton JSON of skeletal animations from game containers. The first byte
// chooses the reader: odd through a fixed two-page atlas, even through an
// attachment loader that refuses linked meshes and paths as the player's does.
// A refused file gives an error text and hands every attachment made back to the
// loader; an accepted one must pose, animate (looping and not, forwards and
// backwards) and give world vertices for every attachment without a fault.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "platform/spine/skeleton.h"
#include "platform/spine/skeletonjson.h"
#include "support/spinefixtures.h"

namespace
{

class TCountingLoader : public spine::TAttachmentLoader
{
  public:
    size_t m_iMade = 0;
    size_t m_iDisposed = 0;

    std::unique_ptr<spine::TAttachment> CreateAttachment(const spine::TSkin&, spine::AttachmentType type,
                                                         const std::string& name, const std::string&) override
    {
        switch (type) {
        case spine::AttachmentType::eRegion:
            ++m_iMade;
            return std::make_unique<spine::TRegionAttachment>(name);
        case spine::AttachmentType::eMesh:
            ++m_iMade;
            return std::make_unique<spine::TMeshAttachment>(name);
        case spine::AttachmentType::eBoundingBox:
            ++m_iMade;
            return std::make_unique<spine::TBoundingBoxAttachment>(name);
        default:
            SetUnknownTypeError(type);
            return nullptr;
        }
    }
    void DisposeAttachment(spine::TAttachment&) override { ++m_iDisposed; }
};

void PoseEverything(const spine::TSkeletonData& data)
{
    spine::TSkeleton skeleton(data);
    skeleton.x = 3;
    skeleton.y = -7;
    spine::TAnimationStateData stateData(data);
    std::vector<float> world;
    for (const auto& animation : data.animations) {
        for (bool loop : {true, false}) {
            spine::TAnimationState state(stateData);
            FUZZ_CHECK(state.SetAnimation(0, animation.get(), loop) != nullptr);
            for (float step : {0.0f, 0.37f, animation->GetDuration(), -1.5f}) {
                skeleton.SetToSetupPose();
                state.Update(step);
                state.Apply(skeleton);
                skeleton.UpdateWorldTransform();
                FUZZ_CHECK(skeleton.GetDrawOrder().size() == skeleton.GetSlots().size());
                for (const spine::TSlot* slot : skeleton.GetDrawOrder()) {
                    const spine::TAttachment* attachment = slot->GetAttachment();
                    if (const auto* region = dynamic_cast<const spine::TRegionAttachment*>(attachment)) {
                        world.resize(8);
                        region->ComputeWorldVertices(slot->GetBone(), world.data());
                    } else if (const auto* vertices =
                                   dynamic_cast<const spine::TVertexAttachment*>(attachment)) {
                        world.resize(size_t(vertices->worldVerticesLength));
                        vertices->ComputeWorldVertices(*slot, world.data());
                    }
                }
            }
        }
    }
    for (const auto& skin : data.skins)
        skeleton.SetSkinByName(skin->GetName());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_setUp = [] {
        spine::SetYDown(true);
        return true;
    }();
    (void)s_setUp;
    fuzz::TInput input(data, size);
    const bool withAtlas = input.Byte() & 1;
    // An exact-size copy: a read past the text is a heap overflow.
    std::unique_ptr<char[]> json(new char[input.Size() ? input.Size() : 1]);
    std::memcpy(json.get(), input.Data(), input.Size());

    std::string error;
    static const std::unique_ptr<spine::TAtlas> s_atlas = spine::TAtlas::Read(
        spinefixture::kTwoPageAtlas, std::strlen(spinefixture::kTwoPageAtlas), "", {}, error);
    FUZZ_CHECK(s_atlas != nullptr);

    TCountingLoader loader;
    std::unique_ptr<spine::TSkeletonJson> reader = withAtlas
                                                       ? std::make_unique<spine::TSkeletonJson>(*s_atlas)
                                                       : std::make_unique<spine::TSkeletonJson>(loader);
    std::unique_ptr<spine::TSkeletonData> skeleton = reader->ReadSkeletonData(json.get(), input.Size());
    if (!skeleton) {
        FUZZ_CHECK(!reader->GetError().empty());
        FUZZ_CHECK(loader.m_iDisposed == loader.m_iMade);
        return 0;
    }
    FUZZ_CHECK(reader->GetError().empty());
    FUZZ_CHECK(loader.m_iDisposed == 0);
    PoseEverything(*skeleton);
    return 0;
}
