// The developer console's reports and lookups over the running animations and the project's
// animation rows.

#include <algorithm>

#include "datastruct/gloamcrest.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

// Side in pixels of the square preview cell, and also the step by which DrawAnimationPreview moves
// down, so successive previews stack without overlapping.
constexpr int kPreviewCell = 256;

const char16_t* Bool(bool value)
{
    return value ? u"true" : u"false";
}

// Adds up the frame list entry by entry, so a picture listed twice is counted twice. An animation
// without frames gives 0.
int64_t FrameTextureBytes(const TGAnimation& animation)
{
    int64_t sum = 0;
    for (const TPictureIO* frame : animation.GetFrames())
        sum += frame->GetTextureBytes();
    return sum;
}

// Classifies by the table of the definition's parent row. For outfits the table is not enough,
// because several link fields hold animations, so the field holding the definition decides.
const char16_t* AnimationType(const TZorObjRef& definition)
{
    const TZorObjRef parent = definition.GetParent();
    // The parent's id is read only after this test; a definition without a parent has no table to
    // switch on.
    if (parent.IsEmpty())
        return u"unknown";
    switch (parent.GetId().GetTable()) {
    case eObjects:
        return parent.GetBool(XmlId::ObjectIsItem) ? u"item animation" : u"object animation";
    case eOutfits:
        switch (definition.GetParentField()) {
        case XmlId::OutfitWalkAnimations:
            return u"walk animation";
        case XmlId::OutfitTalkAnimations:
            return u"talk animation";
        case XmlId::OutfitCharacterAnimations:
            return u"character animation";
        case XmlId::OutfitRandomAnimations:
            return u"random animation";
        case XmlId::OutfitStandingAnimations:
            return u"standing animation";
        default:
            return u"undefined outfit animation";
        }
    case eCursors:
        return u"cursor animation";
    case eButtons:
        return u"button animation";
    default:
        return u"unknown";
    }
}

/// The first row of the link list field whose UTF-8 name is name's UTF-8 form.
TZorObjRef FindNamedLink(const TZorObjRef& row, int field, const TUTF8String& name)
{
    TZorObjList links;
    row.GetLinks(field, 0, links);
    for (TGloamcrestObject* object : links) {
        const TZorObjRef link(object);
        if (link.GetName() == name)
            return link;
    }
    // The empty reference means not found; the callers test for it with IsEmpty and go on to their
    // next list or object.
    return TZorObjRef();
}

} // namespace

// The limits are decimal but the divisors are binary, and the shifts round down: 9999 gives "9999
// bytes", 10000 gives "9 KB", 9999999 gives "9765 KB" and 10000000 gives "9 MB". Choosing the unit
// first keeps the narrowed value small enough for the int that the format expects.
wxString FormatTextureBytes(int64_t bytes)
{
    if (bytes < 10000)
        return wxString::Format(u"%d bytes", static_cast<int>(bytes));
    if (bytes < 10000000)
        return wxString::Format(u"%d KB", static_cast<int>(bytes >> 10));
    return wxString::Format(u"%d MB", static_cast<int>(bytes >> 20));
}

void ListRunningAnimations(std::vector<wxString>& lines, bool onlyPreloaded)
{
    const std::vector<TGAnimation*> animations = GetRunningAnimationList();
    // This message depends on the whole list, not on the filter: with onlyPreloaded set and no
    // match, the output is just the heading.
    if (animations.empty()) {
        lines.push_back(u"No Animations Running");
        return;
    }
    lines.push_back(u"Running Animations:");
    for (const TGAnimation* animation : animations) {
        if (onlyPreloaded) {
            const TZorObjRef parent = animation->GetDataObject().GetParent();
            // Cursor animations are left out of the preloaded report even when they are preloaded.
            // The empty test comes first so that a definition without a parent is still listed and
            // its parent's id is never read.
            if (!animation->IsPreloaded() || (!parent.IsEmpty() && parent.GetId().GetTable() == eCursors))
                continue;
        }
        DescribeAnimation(*animation, lines);
        lines.push_back(wxString());
    }
}

void DescribeAnimation(const TGAnimation& animation, std::vector<wxString>& lines)
{
    const TZorObjRef definition = animation.GetDataObject();
    lines.push_back(wxString::Format(u"Animation \"%s\" (active id: %d, data id: %d)",
                                     animation.GetName().ToString(), animation.GetActiveId(),
                                     animation.GetDataId()));

    // The counts in 64 bits: the index and the loops are row fields that scripts may write.
    const int index = animation.GetCurrentSpriteIndex();
    // The index counts from 0 and is shown from 1, so index 0 of 12 frames reads "1/12". Only
    // negative values are called invalid here; an index past the last frame is printed as it
    // stands.
    wxString line = index < 0
                        ? wxString(u"Sprite-index: invalid, ")
                        : wxString::Format(u"Sprite-index: %lld/%d, ", static_cast<long long>(index) + 1,
                                           static_cast<int>(animation.GetFrames().size()));
    // A loop number of 0 in the definition means endless. Otherwise GetLoops is taken as counting
    // down: with 3 loops defined, a value of 3 prints "loop: 1/3" and a value of 1 prints "loop:
    // 3/3".
    const int loops = definition.GetInt(XmlId::AnimationNumberOfLoops);
    if (loops == 0)
        line += u"endless loop";
    else
        line += wxString::Format(u"loop: %lld/%d", static_cast<long long>(loops) - animation.GetLoops() + 1,
                                 loops);
    lines.push_back(line);

    for (const TAnimationOwner* owner : animation.GetOwners()) {
        wxString ownerLine = u"Owner: " + owner->GetName();
        const TObjId id = owner->GetObjectId();
        // An owner without a row has the empty id and is listed by name only.
        if (!id.IsEmpty()) {
            // The table name comes from the definition's project; without one the name stays empty
            // and the id is still printed.
            const TGloamcrest* project = definition.GetGloamcrest();
            const wxString table =
                project ? project->GetTablePluralName(id.GetTable(), false).ToString() : wxString();
            ownerLine += wxString::Format(u" (id: %d, table: %s)", id.GetNumber(), table);
        }
        lines.push_back(ownerLine);
    }
    lines.push_back(wxString::Format(u"active: %s, stopped: %s, preloaded: %s",
                                     Bool(animation.GetBool(XmlId::AnimationActive)),
                                     Bool(animation.IsSuspended()), Bool(animation.IsPreloaded())));
    lines.push_back(u"Animation size in graphics memory: " +
                    FormatTextureBytes(FrameTextureBytes(animation)));
    lines.push_back(wxString(u"Animation type: ") + AnimationType(definition));
}

void DrawAnimationPreview(int index, wxPoint& position, int32_t colour, float alpha,
                          std::vector<wxString>& lines, bool drawFirstFrame)
{
    const std::vector<TGAnimation*> animations = GetRunningAnimationList();
    // The index is a position in the current list, not a row id, so it can mean another animation
    // once the list changes. A bad index leaves position unmoved and draws nothing.
    if (index < 0 || static_cast<size_t>(index) >= animations.size()) {
        lines.push_back(u"Invalid Animation");
        return;
    }
    // The backdrop reaches one pixel beyond the cell on each side: for position (100, 100) it
    // starts at (99, 99) and is 258 wide and high.
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->FillRect(wxRect(position.x - 1, position.y - 1, kPreviewCell + 2, kPreviewCell + 2),
                           static_cast<uint32_t>(colour), alpha);
    const TGAnimation* animation = animations[static_cast<size_t>(index)];
    TPictureIO* picture = nullptr;
    // The current picture is fetched only for an animation that is not inactive and has a valid
    // frame index. Otherwise the first frame stands in if the caller asked for it, and failing
    // that the cell shows just the backdrop.
    if (!animation->IsInactive() && animation->IsFrameIndexValid())
        picture = animation->GetCurrentPicture();
    else if (drawFirstFrame && !animation->GetFrames().empty())
        picture = animation->GetFrames().front();
    if (picture) {
        wxRect cell(position.x, position.y, kPreviewCell, kPreviewCell);
        // Must come before the width and height are read below.
        picture->EnsureSize();
        // Each side is limited on its own: a 400 x 100 picture gets a 256 x 100 rectangle, a
        // smaller one keeps its size, and a negative size becomes 0.
        cell.width = std::min(cell.width, std::max(picture->GetWidth(), 0));
        cell.height = std::min(cell.height, std::max(picture->GetHeight(), 0));
        // The picture is drawn with fixed opacity and colour; the caller's alpha and colour apply
        // to the backdrop alone.
        picture->DrawInRect(cell, 1.0f, static_cast<uint32_t>(-1));
    }
    DescribeAnimation(*animation, lines);
    // Moves on even when no picture was drawn, so the caller can pass the same position to the
    // next call.
    position.y += kPreviewCell;
}

void CollectActiveAnimationObjects(TZorObjList& out)
{
    // Earlier contents of the list are dropped; the result holds the ActiveAnimations rows in list
    // order, not the definitions.
    out.Clear();
    for (const TGAnimation* animation : GetRunningAnimationList())
        out.AddRef(*animation);
}

// The number is compared with the definition's id, while the result is the ActiveAnimations row of
// the first match.
TZorObjRef GetActiveAnimationObjectById(int number)
{
    for (const TGAnimation* animation : GetRunningAnimationList())
        if (animation->GetDataId() == number)
            return TZorObjRef(*animation);
    return TZorObjRef();
}

// When several running animations share the name, the first in list order wins.
TZorObjRef GetActiveAnimationObjectByName(const wxString& name)
{
    const TUTF8String utf8(name);
    for (const TGAnimation* animation : GetRunningAnimationList())
        if (animation->GetName() == utf8)
            return TZorObjRef(*animation);
    return TZorObjRef();
}

TZorObjRef FindOutfitAnimationByName(const TZorObjRef& character, const wxString& name)
{
    if (character.IsEmpty())
        return TZorObjRef();
    const TUTF8String utf8(name);
    // The order sets the priority within one outfit: random, standing, talk, walk. Outfits are the
    // outer loop, so a walk animation of the first outfit is found before a random animation of
    // the second.
    static constexpr int kLists[] = {XmlId::OutfitRandomAnimations, XmlId::OutfitStandingAnimations,
                                     XmlId::OutfitTalkAnimations, XmlId::OutfitWalkAnimations};
    TZorObjList outfits;
    character.GetLinks(XmlId::CharacterOutfits, 0, outfits);
    for (TGloamcrestObject* object : outfits) {
        const TZorObjRef outfit(object);
        for (int field : kLists) {
            const TZorObjRef found = FindNamedLink(outfit, field, utf8);
            if (!found.IsEmpty())
                return found;
        }
    }
    return TZorObjRef();
}

TZorObjRef FindObjectAnimationByName(const TZorObjRef& scene, const wxString& objectName,
                                     const wxString& animationName)
{
    const TUTF8String objectUtf8(objectName);
    const TUTF8String animationUtf8(animationName);
    TZorObjList objects;
    scene.GetLinks(XmlId::SceneObjects, 0, objects);
    for (TGloamcrestObject* item : objects) {
        const TZorObjRef object(item);
        if (!(object.GetName() == objectUtf8))
            continue;
        const TZorObjRef found = FindNamedLink(object, XmlId::ObjectAnimations, animationUtf8);
        // Object names may repeat in a scene, so a matching object without the animation does not
        // end the search.
        if (!found.IsEmpty())
            return found;
    }
    return TZorObjRef();
}

// Searches without an object name: if several objects have an animation of this name, the one
// earliest in the scene's object links supplies it.
TZorObjRef FindSceneObjectAnimationByName(const TZorObjRef& scene, const wxString& animationName)
{
    const TUTF8String utf8(animationName);
    TZorObjList objects;
    scene.GetLinks(XmlId::SceneObjects, 0, objects);
    for (TGloamcrestObject* item : objects) {
        const TZorObjRef found = FindNamedLink(TZorObjRef(item), XmlId::ObjectAnimations, utf8);
        if (!found.IsEmpty())
            return found;
    }
    return TZorObjRef();
}

// Valid indexes for DrawAnimationPreview run from 0 to this count minus 1, as both use the same
// list.
int GetRunningAnimationCount()
{
    return static_cast<int>(GetRunningAnimationList().size());
}

// Sums per animation, so a picture held by the frame lists of two animations counts in both.
int64_t GetRunningAnimationsTextureBytes()
{
    int64_t sum = 0;
    for (const TGAnimation* animation : GetRunningAnimationList())
        sum += FrameTextureBytes(*animation);
    return sum;
}
