#pragma once
// The skins root of the toolkit tests: one scratch folder per test process, which
// the first skin load of the process takes as its root (the root is captured once).
// Tests write their skin folders and XML descriptions into it and load through here.

#include <filesystem>
#include <fstream>
#include <string>

#include "guilib/skin.h"
#include "support/pngimage.h"
#include "support/tempdir.h"

class TGuiSkins
{
  public:
    static TGuiSkins& Get()
    {
        static TGuiSkins s_skins;
        return s_skins;
    }

    const std::filesystem::path& Root() const { return m_dir.Path(); }
    /// Writes a file under the root (folders made as needed); returns its full path.
    std::string Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path path = Root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string Copy(const std::string& source, const std::string& relative) const
    {
        const std::filesystem::path path = Root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        return path.string();
    }
    /// A PNG of w x h under the root, every pixel the colour given.
    std::string WritePng(const std::string& relative, int w, int h, uint8_t r, uint8_t g, uint8_t b) const
    {
        TRGBImage image;
        image.width = w;
        image.height = h;
        image.pixels.resize(size_t(w) * size_t(h) * 3);
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b;
        const std::filesystem::path path = Root() / relative;
        std::filesystem::create_directories(path.parent_path());
        WritePngRGB(path.string(), image);
        return path.string();
    }
    /// Loads skin n with the XML description (a full path, or "" for none) from the root.
    void Load(Skin& skin, const std::string& xml, int n) const
    {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(Root());
        skin.Load(xml, n);
        std::filesystem::current_path(previous);
    }

  private:
    TGuiSkins() = default;
    TTempDir m_dir;
};
