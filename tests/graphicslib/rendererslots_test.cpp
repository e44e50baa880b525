// The renderer installs the picture loader of shaders' texture slots for its lifetime.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/shaderTextureSlot.h"
#include "pngfiles.h"
#include "support/recordingbackend.h"
#include "support/tempdir.h"

TEST(RendererTextureSlots, PicturesByPathBecomeTexturesOfTheRenderersPages)
{
    TTempDir dir;
    const std::string path = dir / "noise.png";
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, 16, 8}));
    auto* backEnd = new TRecordingBackEnd;
    auto renderer = std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings{});
    wxSize render(64, 64);
    wxRect view;
    ASSERT_TRUE(renderer->Init(wxSize(64, 64), render, view));
    SetGraphicsInterface(renderer.get());
    {
        TShaderTextureSlots slots;
        TSlotPicture* picture = slots.SetFile(7, path);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(renderer->GetTexturePageCount(), 1);
        EXPECT_EQ(picture->GetPageTexture(), renderer->GetTexturePages()[0]->lpTexture->m_pTexture);
        backEnd->calls.clear();
        EXPECT_TRUE(picture->BindOn(3));
        EXPECT_EQ(backEnd->calls, (std::vector<std::string>{"bind texture 3"}));

        // A picture that cannot be loaded still fills its slot, and binds nothing.
        TSlotPicture* missing = slots.SetFile(8, dir / "missing.png");
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->GetPageTexture(), nullptr);
        EXPECT_FALSE(missing->BindOn(4));
    }
    SetGraphicsInterface(nullptr);
    renderer.reset();
    // Without the renderer nothing loads.
    TShaderTextureSlots slots;
    EXPECT_EQ(slots.SetFile(1, path), nullptr);
}
