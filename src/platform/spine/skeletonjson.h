#pragma once
// Reader of skeleton JSON (the generation whose bones carry "inheritRotation" and
// "inheritScale"). Attachments come from the atlas (regions found by path) or from
// the caller's attachment loader. Every name, index and count is checked: bad data
// gives null and a UTF-8 error text, never a crash.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spine/atlas.h"
#include "platform/spine/skeletondata.h"

namespace spine
{

/// The caller's maker of attachments, for skeletons read without an atlas.
class TAttachmentLoader
{
  public:
    virtual ~TAttachmentLoader() = default;

    /// A new attachment of the type (a TRegionAttachment for a region, a TMeshAttachment
    /// for a mesh or a linked mesh, a TBoundingBoxAttachment or a TPathAttachment), or null
    /// after setting the error (SetUnknownTypeError for a type it does not make). path is
    /// the JSON "path", else the name. The reader fills the attachment's fields afterwards.
    virtual std::unique_ptr<TAttachment> CreateAttachment(const TSkin& skin, AttachmentType type,
                                                          const std::string& name,
                                                          const std::string& path) = 0;
    /// Called once the reader has filled the attachment's fields.
    virtual void ConfigureAttachment(TAttachment&) {}
    /// Called for each attachment this loader made when the read fails, before it is freed.
    virtual void DisposeAttachment(TAttachment&) {}

    /// Sets the error to "Unknown attachment type: " followed by the type's JSON name.
    void SetUnknownTypeError(AttachmentType type);
    void SetError(std::string text) { m_error = std::move(text); }
    const std::string& GetError() const { return m_error; }
    void ClearError() { m_error.clear(); }

  private:
    std::string m_error;
};

class TSkeletonJson
{
  public:
    /// Regions and meshes find their pictures in atlas, which must outlive the data read.
    explicit TSkeletonJson(const TAtlas& atlas) : m_pAtlas(&atlas) {}
    /// Attachments come from loader, which must outlive this reader.
    explicit TSkeletonJson(TAttachmentLoader& loader) : m_pLoader(&loader) {}

    /// Multiplies every length and position read; 1 at start.
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }

    /// Reads NUL-terminated JSON text; null on failure with GetError() saying why.
    std::unique_ptr<TSkeletonData> ReadSkeletonData(const char* json);
    /// Reads length bytes of JSON text.
    std::unique_ptr<TSkeletonData> ReadSkeletonData(const char* json, size_t length);

    /// Why the last read failed; empty after a success.
    const std::string& GetError() const { return m_error; }
    /// Things read but not applied (path constraints: one text per read), UTF-8.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

  private:
    const TAtlas* m_pAtlas = nullptr;
    TAttachmentLoader* m_pLoader = nullptr;
    float m_scale = 1;
    std::string m_error;
    std::vector<std::string> m_warnings;
};

} // namespace spine
