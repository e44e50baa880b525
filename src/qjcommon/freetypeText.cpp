// Text drawing with FreeType fonts: the drawing resources shared by all fonts.

#include <memory>

#include "qjcommon/freetypeFont.h"

namespace
{

bool s_bDrawingCreated = false;
/// Where one draw's vertices are assembled before upload.
std::unique_ptr<uint8_t[]> s_pStaging;

} // namespace

bool AreFreetypeDrawingResourcesCreated()
{
    return s_bDrawingCreated;
}

void ReleaseFreetypeDrawingResources()
{
    s_pStaging.reset();
    s_bDrawingCreated = false;
}
