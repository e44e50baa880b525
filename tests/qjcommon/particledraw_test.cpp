// Drawing script particle systems over a recording back end: batches of up to
// 1000 particles into successive ring buffers, 6 indices per particle, the
// 36-byte vertex layout, additive and blended modes and the blend restored
// afterwards, and nothing for a system without images.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "qjcommon/particleHaduken.h"
#include "support/recordingbackend.h"

namespace
{

struct ParticleDrawing : ::testing::Test
{
    void SetUp() override
    {
        backEnd = new TRecordingBackEnd;
        renderer = std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings());
        wxSize render(1024, 768);
        wxRect view;
        ASSERT_TRUE(renderer->Init(wxSize(1024, 768), render, view));
        SetGraphicsInterface(renderer.get());
        ASSERT_EQ(GetGraphicsSubSystem(), backEnd);
    }
    void TearDown() override
    {
        ReleaseParticleDrawResources();
        SetGraphicsInterface(nullptr);
        renderer.reset();
    }

    /// A system of n live particles with one image.
    static TParticles System(int n, bool additive)
    {
        TParticles s;
        s.emitter = std::make_unique<PointEmitter>();
        s.emitter->numberOfEmitted.Parse({0.0f, float(n)});
        s.emitter->life.Parse({0.0f, 100.0f, 0.0f, 100.0f});
        s.emitter->size.Parse({0.0f, 10.0f, 0.0f, 10.0f});
        s.creationRate = n;
        s.maximum = n;
        s.additive = additive;
        s.images.resize(1);
        s.Update(false, 0, 0, true);
        return s;
    }

    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : backEnd->calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
};

TEST_F(ParticleDrawing, BatchesOfAThousandIntoSuccessiveBuffers)
{
    TParticles s = System(2500, true);
    ASSERT_EQ(s.liveCount, 2500);
    backEnd->calls.clear();
    backEnd->uploads.clear();
    s.Draw();
    EXPECT_EQ(Calls("triangles "), (std::vector<std::string>{"triangles 6000", "triangles 6000", "triangles 3000"}));
    // Vertex uploads of 1000, 1000 and 500 particles at 9 floats per vertex (the quad index list
    // goes up as 32-bit words, recorded without values).
    std::vector<size_t> sizes;
    for (const auto& u : backEnd->uploads)
        if (!u.empty())
            sizes.push_back(u.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{36000, 36000, 18000}));
    // Colour as 4 normalised bytes at offset 16; stride 36.
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "attribute 0 36 16"), backEnd->calls.end());
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "attribute 1 36 8"), backEnd->calls.end());
    // Additive batches, then the usual blending back.
    const std::vector<std::string> blends = Calls("blend ");
    ASSERT_EQ(blends.size(), 4u);
    EXPECT_EQ(blends[0], "blend 2 2 2 2");
    EXPECT_EQ(blends[3], "blend 2 6 2 6");
    // Uploaded vertex data is the system's vertex scratch.
    EXPECT_TRUE(std::equal(backEnd->uploads.back().begin(), backEnd->uploads.back().end(),
                           s.vertices.begin() + 2000 * 36));
    const auto projection = backEnd->Uniforms("mvp_mat");
    ASSERT_FALSE(projection.empty());
    EXPECT_EQ(projection.back().program, "particleHaduken.bin");
    EXPECT_TRUE(std::equal(projection.back().values.begin(), projection.back().values.end(),
                           renderer->GetProjection().m));
}

TEST_F(ParticleDrawing, EachSystemBlendsItsWayAndRestoresTheBlend)
{
    TParticles a = System(10, false);
    TParticles b = System(10, false);
    backEnd->calls.clear();
    a.Draw();
    b.Draw();
    const std::vector<std::string> blends = Calls("blend ");
    EXPECT_EQ(blends, (std::vector<std::string>{"blend 2 6 2 6", "blend 2 6 2 6", "blend 2 6 2 6", "blend 2 6 2 6"}));
    EXPECT_EQ(Calls("triangles ").size(), 2u);
}

TEST_F(ParticleDrawing, WithoutImagesOrEmitterNothingIsDrawn)
{
    TParticles s = System(20, true);
    s.images.clear();
    backEnd->calls.clear();
    backEnd->uploads.clear();
    s.Draw();
    TParticles none;
    none.images.resize(1);
    none.Draw();
    EXPECT_TRUE(Calls("triangles ").empty());
    EXPECT_TRUE(Calls("blend ").empty());
    EXPECT_TRUE(backEnd->uploads.empty());
}

} // namespace
