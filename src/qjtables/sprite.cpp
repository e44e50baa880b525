/*
 * Hands the Sprites field table to the shared group layout, with neither callback set.
 */
#include "qjtables/sprite.h"

#include "qjtables/schema.h"

void DefineSpriteTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eSprites), kSpriteFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
