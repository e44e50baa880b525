// A scene painted for real (Xvfb with Mesa's software renderer): a background and two
// overlapping objects whose pictures the test writes, read back from the scene render target
// and compared with the stored image.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/subsystemGL.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/sceneGame.h"
#include "support/glwindow.h"
#include "support/pngimage.h"
#include "support/tempdir.h"

namespace
{

constexpr int kSize = 64;

/// A size x size opaque RGBA picture of one colour.
std::string WriteSquare(const TTempDir& dir, const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels;
    // A one-step checker, so that the picture has no flat border rows or columns.
    for (int i = 0; i < size * size; ++i) {
        const uint8_t step = static_cast<uint8_t>((i % size + i / size) % 2);
        pixels.insert(pixels.end(), {static_cast<uint8_t>(r + step), static_cast<uint8_t>(g + step),
                                     static_cast<uint8_t>(b + step), 255});
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(size);
    png.height = static_cast<png_uint_32>(size);
    png.format = PNG_FORMAT_RGBA;
    const std::string path = dir / name;
    EXPECT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

TSprite SpriteAt(const std::string& path, int x, int y)
{
    TSprite sprite(FromUTF8(path));
    sprite.SetPosition(wxPoint(x, y), -1.0f);
    sprite.SetTransparency(eTransparencyAlpha, 0);
    return sprite;
}

class GLScene : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = std::make_unique<TGraphicsOGL>(new TGraphicsSubSystemGL(m_window.Get()), TGraphicsOGLSettings{},
                                                    m_window.Get());
        wxSize render(kSize, kSize);
        wxRect view;
        ASSERT_TRUE(m_renderer->Init(wxSize(kSize, kSize), render, view));
        SetGraphicsInterface(m_renderer.get());
        GameRow().SetPoint(XmlId::GameWindowResolution, wxPoint(kSize, kSize), 0);
    }
    void TearDown() override
    {
        m_scene.reset();
        if (m_renderer) // absent when the window could not be made
            m_renderer->ClearSpriteCache();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    /// An object of the scene showing the picture at (x, y).
    void AddObject(const TZorObjRef& scene, const std::string& picture, int x, int y)
    {
        TZorObjRef sprite = m_game.CreateObject(eSprites, TZorObjRef(), -1);
        sprite.SetSprite(XmlId::SpriteSprite, SpriteAt(picture, x, y), 0);
        TZorObjRef object = m_game.CreateObject(eObjects, scene, XmlId::SceneObjects);
        object.AddLink(XmlId::ObjectSprite, sprite, false);
        // The values a loaded game's rows carry.
        object.SetInt(XmlId::ObjectVisibility, 100, 0);
        object.SetInt(XmlId::ObjectDestVisibility, 100, 0);
        object.SetFloat(XmlId::ObjectScaleX, 1.0f, 0);
        object.SetFloat(XmlId::ObjectScaleY, 1.0f, 0);
        object.SetPoint(XmlId::ObjectRotationCenter, wxPoint(-1, -1), 0);
        object.SetFloat(XmlId::ObjectRotation, 0.0f, 0);
        object.SetInt(XmlId::ObjectScrollFactorX, 100, 0);
        object.SetInt(XmlId::ObjectScrollFactorY, 100, 0);
    }

    TTestGLWindow m_window{kSize, kSize};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    std::unique_ptr<TGScene> m_scene;
    TTempDir m_dir;
};

} // namespace

TEST_F(GLScene, BackgroundAndObjectsInDrawOrder)
{
    TZorObjRef row = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    row.SetSprite(XmlId::SceneSprite, SpriteAt(WriteSquare(m_dir, "back.png", kSize, 40, 60, 200), 0, 0), 0);
    // The first row is painted over the second where they overlap.
    AddObject(row, WriteSquare(m_dir, "red.png", 24, 230, 20, 20), 10, 10);
    AddObject(row, WriteSquare(m_dir, "green.png", 24, 20, 200, 40), 22, 26);
    m_scene = std::make_unique<TGScene>();
    m_scene->Assign(row.GetPtr());
    m_scene->Enter();
    ASSERT_EQ(m_scene->GetDrawList().size(), 2u);

    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    m_scene->Paint();
    GL().glFinish();
    TRGBImage image;
    image.width = image.height = kSize;
    image.pixels.resize(kSize * kSize * 3);
    std::vector<uint8_t> bottomUp(image.pixels.size());
    ASSERT_TRUE(m_renderer->GetSubSystem()->ReadPixels(0, 0, kSize, kSize, bottomUp.data()));
    const size_t rowBytes = kSize * 3;
    for (int y = 0; y < kSize; ++y)
        std::memcpy(&image.pixels[size_t(y) * rowBytes], &bottomUp[size_t(kSize - 1 - y) * rowBytes], rowBytes);
    m_renderer->EndDraw();
    // Overlap (30, 30): red on top; green alone at (40, 45); background at (2, 60).
    // Within the pictures' one-step checker and rounding.
    const auto near = [&image](int x, int y, std::vector<int> want) {
        const uint8_t* p = &image.pixels[(size_t(y) * kSize + size_t(x)) * 3];
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - want[size_t(c)]) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(near(30, 30, {230, 20, 20}));
    EXPECT_TRUE(near(40, 45, {20, 200, 40}));
    EXPECT_TRUE(near(2, 60, {40, 60, 200}));
    EXPECT_LE(CompareWithReference(image, "qjplayer", "scene.png"), 2);
    EXPECT_GE(CompareWithReference(image, "qjplayer", "scene.png"), 0);
}
