/*
 * Derives values again after a load and applies the last two version steps of the migration.
 * RunEveryLoadFixups runs the steps in a fixed order on the game and game object of the migration
 * context, and each step writes straight into the rows. Animation and pause repairs and the
 * first-character check are left out for a savegame load. A failed check ends the run before the
 * version steps. ScrollDistancesFor and BuildRulesFromComposedFiles only compute values, which the
 * steps here then write.
 */
#include "qjtables/fixups.h"

#include <algorithm>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {


constexpr int kNamePathDepth = 3;

// Marks an object as never placed. The test is for the exact pair, so an object at (0, 0) or (-1,
// 5) counts as placed.
const wxPoint kNoPosition{-1, -1};

// An object that was never placed stands on the first point of its scene's way system.
void PlaceObjects(const TGloamcrestGame& game)
{
    ForEachRow(game, eObjects, [](const TZorObjRef& object) {
        // Items are passed over. Any position other than the marker is kept, so a repeated load
        // does not move an object that already has its place.
        if (object.GetBool(XmlId::ObjectIsItem) || object.GetPoint(XmlId::ObjectPosition) != kNoPosition)
            return;
        const TZorObjRef scene = object.GetParent();
        if (!IsRowOf(scene, eScenes))
            return;
        TZorObjList points;
        const TZorObjRef waySystem = GetLinkedRow(scene, XmlId::SceneCurrentWaySystem, eWaySystems);
        // A failed read must end the row here, because points[0] is taken below without a further
        // check.
        if (!waySystem.GetLinks(XmlId::WaySystemPoints, 0, points))
            return;
        const TZorObjRef first(points[0]);
        // The list can link to a row of another table, so the table is checked before
        // PointPosition is read from it.
        if (!IsRowOf(first, ePoints)) {
            LogAt(eLogWarning,
                  u"UpdateVersion: the way system of scene '%s' (id: %d) starts with a row that is not a point; "
                  u"object '%s' (id: %d) keeps its position.",
                  scene.GetName().ToString(), scene.GetId().GetNumber(), object.GetName().ToString(),
                  object.GetId().GetNumber());
            return;
        }
        object.SetPoint(XmlId::ObjectPosition, first.GetPoint(XmlId::PointPosition), kOnChange);
    });
}

// Passes the row's own minimum and maximum to SetRandom. Rows without the random flag keep the
// value they were read with. This step runs for savegame loads too.
void RandomizeValues(const TGloamcrestGame& game)
{
    ForEachRow(game, eValues, [](const TZorObjRef& value) {
        if (value.GetBool(XmlId::ValueRandom))
            TSValue(value).SetRandom(value.GetInt(XmlId::ValueRandomMin), value.GetInt(XmlId::ValueRandomMax));
    });
}

// Overwrites both distances on every load, so changing them in the data has no lasting effect;
// they follow the window resolution alone.
void SetScrollDistances(const TZorObjRef& gameObject)
{
    const wxPoint distances = ScrollDistancesFor(gameObject.GetPoint(XmlId::GameWindowResolution));
    gameObject.SetInt(XmlId::GameHorizontalScrollDistance, distances.x, kSilent);
    gameObject.SetInt(XmlId::GameVerticalScrollDistance, distances.y, kSilent);
}

// Tells whether the field owns at least one row through a parent link. Every type but eValueLink
// is read as a link list, so callers must pass only the two link types, as MirroredFields does. A
// field without a list counts as owning nothing.
bool HoldsParentLink(const TZorObjRef& row, int field, int valueType)
{
    if (valueType == eValueLink)
        return row.GetLinkValue(field).IsParentLink();
    const auto* list = static_cast<const TLinkList*>(row.GetValuePtr(field, eValueLinkList));
    return list && std::any_of(list->begin(), list->end(), [](const TLink& link) { return link.IsParentLink(); });
}

// The fields a mirroring animation takes over: every field but the links by which either
// animation owns rows (its frames), which would otherwise be orphaned or shared.
std::vector<int> MirroredFields(const TZorObjRef& animation, const TZorObjRef& mirrored)
{
    std::vector<int> fields;
    TGloamcrestObject* object = animation.GetPtr();
    // An empty reference, or an object that belongs to no data group, yields an empty field list.
    if (!object || !object->GetDataGroup())
        return fields;
    for (const auto& type : object->GetTypeGroup()->GetTypes()) {
        const int field = type->GetFieldId();
        const int valueType = type->GetValueType();
        // One parent link on either side excludes the whole field: a list of five plain links and
        // one parent link is not copied at all.
        if ((valueType == eValueLink || valueType == eValueLinkList) &&
            (HoldsParentLink(animation, field, valueType) || HoldsParentLink(mirrored, field, valueType)))
            continue;
        fields.push_back(field);
    }
    return fields;
}

// Makes the animation a mirrored version of the other one, keeping its own name and direction. An
// animation that mirrors itself is reported but still gets the mirrored flag; only the copying is
// skipped. A link to a row of another table is reported and changes nothing.
void CopyMirroredAnimation(const TZorObjRef& animation, const TZorObjRef& mirrored)
{
    if (mirrored == animation) {
        LogAt(eLogWarning, u"The animation '%s' (id: %d) mirrors itself.", animation.GetNamePath(kNamePathDepth),
              animation.GetId().GetNumber());
    } else if (!IsRowOf(mirrored, eAnimations)) {
        LogAt(eLogWarning,
              u"UpdateVersion: the animation '%s' (id: %d) mirrors a row that is not an animation; it is left as it "
              u"is.",
              animation.GetNamePath(kNamePathDepth), animation.GetId().GetNumber());
        return;
    }
    // Must be read before CopyFrom, which overwrites the direction along with the other plain
    // fields.
    const int direction = animation.GetInt(XmlId::AnimationDirection);
    if (!(mirrored == animation)) {
        // The animation keeps its own name.
        const TUTF8String name = animation.GetName();
        const std::vector<int> fields = MirroredFields(animation, mirrored);
        animation.CopyFrom(mirrored, false, &fields);
        animation.SetName(name);
    }
    animation.SetInt(XmlId::AnimationDirection, direction, kOnChange);
    TSAnimationRef(animation).SetMirrored(true);

    // Frames owned through parent links were not copied, so an animation without frames of its own
    // still has none here and takes over the frame list of the mirrored one. Frames it owned
    // itself were kept, and the list is then left alone.
    if (animation.GetListCount(XmlId::AnimationPropertyFrames) == 0) {
        TZorObjList frames;
        mirrored.GetLinks(XmlId::AnimationPropertyFrames, 1, frames);
        animation.SetLinks(XmlId::AnimationPropertyFrames, frames, true);
    }
}

void FixAnimations(const TGloamcrestGame& game)
{
    ForEachRow(game, eAnimations, [](const TZorObjRef& animation) {
        const TZorObjRef mirrored = animation.GetLink(XmlId::AnimationMirror);
        if (!mirrored.IsEmpty())
            CopyMirroredAnimation(animation, mirrored);
        // Comes after the mirroring, which can bring in a short pause from the other row. Values
        // up to 15 end as 15: 0 and 7 are raised, 15 is written again unchanged, and 16 is kept.
        if (animation.GetInt(XmlId::AnimationPause) < kMinimumPause + 1)
            animation.SetInt(XmlId::AnimationPause, kMinimumPause, kOnChange);
    });
}

// Only pauses counted in milliseconds are raised. The minimum is in that unit, so the number of a
// pause with another ActionPartAltInt cannot be compared with it.
void FixPauseParts(const TGloamcrestGame& game)
{
    ForEachRow(game, eActionParts, [](const TZorObjRef& part) {
        if (part.GetInt(XmlId::ActionPartCommand) == kCmdPause &&
            part.GetInt(XmlId::ActionPartAltInt) == kPauseMilliseconds &&
            part.GetInt(XmlId::ActionPartInt) < kMinimumPause + 1)
            part.SetInt(XmlId::ActionPartInt, kMinimumPause, kOnChange);
    });
}

// A game without scenes passes even with no character set; from the first scene on, the link is
// required.
bool HasFirstCharacter(const TGloamcrestGame& game, const TZorObjRef& gameObject)
{
    if (game.GetTableObjectCount(eScenes) < 1 || IsLinkSet(gameObject.GetLink(XmlId::GameFirstCharacter)))
        return true;
    LogAt(eLogError, u"The game must have one character activated as first character in the game settings");
    return false;
}

// Describes how one kind of old composed-file setting becomes a build rule: prefix, path,
// splitSuffix for a count above 1, then suffix.
struct TComposedKind {
    int countField;
    int pathField;
    const char16_t* prefix;
    /// Appended to the path when the kind is split over several containers.
    const char16_t* splitSuffix;
    /// Appended in either case.
    const char16_t* suffix;
};

// The order of these entries is the order of the resulting rules.
constexpr TComposedKind kComposedKinds[] = {
    {XmlId::GameMovieComposedFiles, XmlId::GameMovieComposedFile, u"\\eActionParts(QActionPartCommand=66);",
     u".qm<3c>", u";copy"},
    {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile, u"\\eScenes;", u".qj<3i>", u""},
    {XmlId::GameCharacterComposedFiles, XmlId::GameCharacterComposedFile, u"\\eCharacters;", u".qc<3i>", u""},
    {XmlId::GameInterfaceComposedFiles, XmlId::GameInterfaceComposedFile, u"\\eInterfaces;", u".qc<3i>", u""},
    {XmlId::GameGameComposedFiles, XmlId::GameGameComposedFile, u"\\eObjects;", u".qi<3i>", u""},
};

// Added last whatever the counts are, so the rule list is never empty.
constexpr const char16_t* kMainFileRule = u"\\eGame;<Main.zor>";

} // namespace

// Integer division drops fractions: 640 by 480 gives 106 and 30, while 640 by 0 falls back to 100
// and 30.
wxPoint ScrollDistancesFor(const wxPoint& resolution)
{
    if (resolution.x > 0 && resolution.y > 0)
        return {resolution.x / 6, resolution.y / 16};
    return {100, 30};
}

// A movie count of 2 gives prefix, path, split suffix and ";copy"; a count of 1 leaves out the
// split suffix; 0 or less adds no rule for that kind.
std::vector<TUTF8String> BuildRulesFromComposedFiles(const TZorObjRef& gameObject)
{
    std::vector<TUTF8String> rules;
    for (const TComposedKind& kind : kComposedKinds) {
        const int count = gameObject.GetInt(kind.countField);
        if (count <= 0)
            continue;
        wxString rule = kind.prefix;
        rule += gameObject.GetPath(kind.pathField);
        if (count > 1)
            rule += kind.splitSuffix;
        rule += kind.suffix;
        rules.emplace_back(rule);
    }
    rules.emplace_back(kMainFileRule);
    return rules;
}

// Returns false only when a project load fails the first-character check. Changes made by the
// earlier steps stay in the rows then.
bool RunEveryLoadFixups(TMigrationContext& ctx, bool savegameLoad)
{
    const TGloamcrestGame& game = ctx.game;
    const TZorObjRef& gameObject = ctx.gameObject;

    PlaceObjects(game);
    RandomizeValues(game);
    SetScrollDistances(gameObject);
    if (!savegameLoad) {
        FixAnimations(game);
        FixPauseParts(game);
        if (!HasFirstCharacter(game, gameObject))
            return false;
    }
    // The two version steps are independent: data of version 179 gets both, 181 only smooth
    // scrolling, and 183 neither.
    if (ctx.dataVersion < 180)
        gameObject.SetStrings(XmlId::GameBuildRules, BuildRulesFromComposedFiles(gameObject), kOnChange);
    if (ctx.dataVersion < 183)
        gameObject.SetBool(XmlId::GameSmoothScrolling, true, kOnChange);
    return true;
}
