/*
 * Lays out the Outfits table's field group and fills new outfit rows. InitOutfit writes the motion
 * defaults, creates four walk and four standing animations as child rows, then writes the model
 * and random-pause defaults. There is no update callback, so rows read from project data get
 * nothing from here.
 */
#include "qjtables/outfit.h"

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kOutfitMotionDefaults[] = {
    IntDefault(XmlId::OutfitCharacterSpeed, 350),
    BoolDefault(XmlId::OutfitSlideWalkAnimation, true),
};

// The 3D model settings and the pause range of random animations.
constexpr TFieldDefault kOutfitModelDefaults[] = {
    IntDefault(XmlId::OutfitCameraHeight, 0),
    IntDefault(XmlId::OutfitCameraAngle, 0),
    FloatDefault(XmlId::OutfitLightPosX, 1.0f),
    FloatDefault(XmlId::OutfitLightPosY, 1.0f),
    FloatDefault(XmlId::OutfitLightPosZ, 1.0f),
    IntDefault(XmlId::OutfitLightColor, 0x8E9999),
    IntDefault(XmlId::OutfitModelScaleFactor, 100),
    IntDefault(XmlId::OutfitModelShadowVisibility, 50),
    IntDefault(XmlId::OutfitModelShadow, 2),
    BoolDefault(XmlId::OutfitModelUseToonShading, false),
    IntDefault(XmlId::OutfitModelToonNuances, 3),
    BoolDefault(XmlId::OutfitModelShowOutline, false),
    IntDefault(XmlId::OutfitModelOutlineColor, 0),
    IntDefault(XmlId::OutfitModelOutlineWidth, 5),
    IntDefault(XmlId::OutfitAmbientLightColor, 0x667F7F),
    IntDefault(XmlId::OutfitModelAmbientOcclusion, 50),
    IntDefault(XmlId::OutfitRandomMinTime, 10000),
    IntDefault(XmlId::OutfitRandomMaxTime, 30000),
};

// One animation per direction (degrees: 0 right, 90 back, 180 left, 270 front).
struct TDirectedAnimation {
    // Stored as AnimationDirection of the created row.
    int direction;
    const char* name;
};

// The order here is the order in which the child rows are created, in both the walk and the
// standing list.
constexpr TDirectedAnimation kDirectedAnimations[] = {
    {270, "front"},
    {90, "back"},
    {180, "left"},
    {0, "right"},
};

// Adds one Animations row per direction to the given link list field of the outfit. It does not
// look for existing rows, so a second call for the same field would create four more.
void CreateDirectedAnimations(TGloamcrestObject* outfit, int field)
{
    for (const TDirectedAnimation& entry : kDirectedAnimations) {
        const TZorObjRef animation = CreateChildRow(outfit, eAnimations, field);
        animation.SetInt(XmlId::AnimationDirection, entry.direction, 1);
        animation.SetName(TUTF8String(entry.name));
    }
}

} // namespace

void DefineOutfitTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eOutfits), kOutfitFields, dataVersion, projectVersion, InitOutfit,
                      nullptr);
}

void InitOutfit(TGloamcrestObject* outfit)
{
    WriteDefaults(outfit, kOutfitMotionDefaults, 1);
    // Just the walk and standing lists are filled; the talk, random, character and turn lists get
    // no rows here.
    CreateDirectedAnimations(outfit, XmlId::OutfitWalkAnimations);
    CreateDirectedAnimations(outfit, XmlId::OutfitStandingAnimations);
    WriteDefaults(outfit, kOutfitModelDefaults, 1);
}
