// Skeletal animations: the cache and its users, atlas and loader modes with the
// pictures they hang on attachments, file lists with missing files, slots and
// their posing, and the bounds of the attachments.

#include "graphicslib/spine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "graphicslib/subsystemGL.h"
#include "platform/spine/skeleton.h"
#include "pngfiles.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/logcapture.h"
#include "support/recordingbackend.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

namespace
{

/// Region "head", mesh "hand" with the linked mesh of skin "gloves" on it, bounding box "hit";
/// the pictures are regions of kTwoPageAtlas.
constexpr const char* kLinkedMesh = R"({ "bones": [ { "name": "root" } ],
"slots": [ { "name": "face", "bone": "root", "attachment": "head" },
           { "name": "hand", "bone": "root", "attachment": "hand" }, { "name": "box", "bone": "root", "attachment": "hit" } ],
"skins": {
  "default": { "face": { "head": { "width": 36, "height": 50 } },
               "hand": { "hand": { "type": "mesh", "hull": 3, "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                                   "vertices": [0, 0, 16, 0, 16, -12] } },
               "box": { "hit": { "type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 5, 5] } } },
  "gloves": { "hand": { "hand": { "type": "linkedmesh", "parent": "hand", "skin": "default", "path": "head" } } }
} })";

wxString PathText(const std::string& path)
{
    return FromUTF8(path);
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps the byte count as given, and the temporary stream is closed when the
    // statement ends, so the file can be read straight away.
    std::ofstream(path, std::ios::binary) << text;
}

/// The attachment a slot shows in the setup pose of skeleton file.
const spine::TAttachment* Shown(TSpineAnimation& animation, int file, const char* slot)
{
    // The slot that Play takes is not released, so this does not suit tests that count slots. The
    // lookup uses whichever skeleton is current afterwards: kLinkedMesh has no animation 0 to
    // play, so its skeleton has to be current already. The object must have a skeleton, since the
    // current one is used without a null check.
    animation.Play(file, 0, false);
    spine::TSlot* found = animation.GetCurrentSkeleton()->FindSlot(slot);
    return found ? found->GetAttachment() : nullptr;
}

/// Slot "s" on the root bone showing attachment "a" given as JSON; no animations.
std::string OneAttachment(const std::string& attachment)
{
    // The attachment text is pasted in without quotes, so it has to be a complete JSON object.
    // Without an animation in the file, tests see the setup pose.
    return R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "root", "attachment": "a" } ],
"skins": { "default": { "s": { "a": )" +
           attachment + " } } } }";
}

/// A plain mesh of numbers / 2 vertices along x from 0 to numbers / 2 - 1, at y 0 and 3.
std::string LongMesh(int numbers)
{
    // The count is of coordinates, not vertices, and should be even: 1000 gives 500 vertices with
    // x from 0 to 499 and y alternating between 0 and 3. The uvs list is as long as the vertices
    // list, which marks a mesh without bone weights in the Spine format. The one triangle needs at
    // least three vertices, so at least 6 numbers.
    std::string vertices, uvs;
    for (int i = 0; i < numbers / 2; ++i) {
        const std::string sep = i ? ", " : "";
        vertices += sep + std::to_string(i) + ", " + std::to_string(i % 2 ? 3 : 0);
        uvs += sep + "0, 0";
    }
    return R"({ "type": "mesh", "triangles": [0, 1, 2], "hull": 3, "uvs": [)" + uvs + R"(], "vertices": [)" +
           vertices + "] }";
}

class SpineTest : public ::testing::Test
{
  protected:
    // The cache is one object for the whole process. Without this, an outfit number or path used
    // by one test could be answered in the next with an object from a deleted folder.
    void TearDown() override { TSpineCache::Instance().Clear(); }

    /// Writes the text to the temporary folder; the engine path of the file.
    wxString Write(const std::string& name, const std::string& text)
    {
        WriteText(m_dir / name, text);
        return PathText(m_dir / name);
    }

    /// A one-file object read from text without atlas, as the cache would make it.
    std::unique_ptr<TSpineAnimation> Read(const std::string& json)
    {
        // The folder is given as the path because the pictures are looked up relative to it, and a
        // null atlas selects loose pictures. Callers pass temporary strings, so the object must
        // not depend on the text after construction. It never enters the cache; the caller owns
        // it.
        return std::make_unique<TSpineAnimation>(PathText(m_dir.Path().string()), json.data(), json.size(), nullptr,
                                                 0);
    }

    TTempDir m_dir;
    TSpineCache& m_cache = TSpineCache::Instance();
};

} // namespace

// --- the cache -----------------------------------------------------------------

TEST_F(SpineTest, SecondRequestSharesTheObjectAndCountsUsers)
{
    const wxString path = Write("a.json", spinefixture::kTwoBones);
    TSpineAnimation* first = m_cache.GetByPath(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_cache.GetByPath(path), first);
    // With the file gone, only the cached object can answer.
    std::filesystem::remove(m_dir / "a.json");
    // The users go from 2 to 1 here, back to 2 with the next request and to 0 with the two
    // releases after it. Only then does a request have to open the file, which no longer exists.
    m_cache.Release(first);
    EXPECT_EQ(m_cache.GetByPath(path), first);
    m_cache.Release(first);
    m_cache.Release(first);
    TLogCapture log;
    EXPECT_EQ(m_cache.GetByPath(path), nullptr);
    EXPECT_TRUE(log.Contains("Could not open file"));
}

TEST_F(SpineTest, PathsDifferingInCaseOrSeparatorMakeSecondObjects)
{
    Write("a.json", spinefixture::kTwoBones);
    const std::string folder = m_dir.Path().string();
    // All three spellings open the one file on disk, by way of the file layer, yet the cache
    // compares the text as given. The price is a second object with its own skeleton, slots and
    // poses, not a failed load.
    const wxString paths[] = {PathText(folder + "/a.json"), PathText(folder + "\\a.json"), PathText(folder + "/A.json")};
    std::vector<TSpineAnimation*> objects;
    for (const wxString& path : paths) {
        objects.push_back(m_cache.GetByPath(path));
        ASSERT_NE(objects.back(), nullptr);
        EXPECT_EQ(objects.back()->GetSkeletonCount(), 1);
    }
    EXPECT_NE(objects[0], objects[1]);
    EXPECT_NE(objects[0], objects[2]);
    EXPECT_NE(objects[1], objects[2]);
}

TEST_F(SpineTest, MissingSkeletonFileCachesNothing)
{
    TLogCapture log;
    EXPECT_EQ(m_cache.GetByPath(PathText(m_dir / "none.json")), nullptr);
    // The same path is asked for again once the file exists: a failure must not be remembered
    // under that path.
    Write("none.json", spinefixture::kTwoBones);
    EXPECT_NE(m_cache.GetByPath(PathText(m_dir / "none.json")), nullptr);
}

TEST_F(SpineTest, ByIdIsMadeOnceAndNeverReleased)
{
    const wxString path = Write("a.json", spinefixture::kTwoBones);
    TSpineAnimation* outfit = m_cache.GetById(7, {path});
    ASSERT_NE(outfit, nullptr);
    // Two releases for one request would use up any count of users; the same object still answers,
    // so an object kept by outfit number does not depend on releases.
    m_cache.Release(outfit);
    m_cache.Release(outfit);
    EXPECT_EQ(m_cache.GetById(7, {path}), outfit);
    EXPECT_EQ(outfit->GetSkeletonCount(), 1);
}

TEST_F(SpineTest, AnOutfitIsKeptByItsNumberAndItsFileList)
{
    // A script may change an outfit's file list: the number alone names no skeleton.
    const wxString a = Write("a.json", spinefixture::kTwoBones);
    const wxString c = Write("c.json", spinefixture::kSlots);
    TSpineAnimation* first = m_cache.GetById(1, {a});
    TSpineAnimation* other = m_cache.GetById(1, {c});
    TSpineAnimation* both = m_cache.GetById(1, {a, c});
    // Three lists under the number 1 must give three objects, and the list with both files is not
    // mistaken for the one it begins with.
    ASSERT_TRUE(first && other && both);
    EXPECT_NE(other, first);
    EXPECT_NE(both, first);
    EXPECT_NE(both, other);
    // Different pointers alone would not show that the right files were loaded, so the animation
    // names are compared with those of a fresh object read from the same text.
    EXPECT_EQ(other->GetAnimationNames(0), Read(spinefixture::kSlots)->GetAnimationNames(0));
    EXPECT_EQ(first->GetAnimationNames(0), Read(spinefixture::kTwoBones)->GetAnimationNames(0));
    EXPECT_NE(first->GetAnimationNames(0), other->GetAnimationNames(0));
    EXPECT_EQ(both->GetSkeletonCount(), 2);
    EXPECT_EQ(m_cache.GetById(1, {a}), first);
    EXPECT_NE(m_cache.GetById(2, {a}), first) << "another outfit, another object";
}

TEST_F(SpineTest, AGameThatEndsTakesItsObjectsAlong)
{
    // The next game's outfit 1 and file a.json are its own; what the old game still shows lives
    // until its last user lets go.
    const wxString a = Write("a.json", spinefixture::kTwoBones);
    const wxString b = Write("b.json", spinefixture::kTwoBones);
    TSpineAnimation* outfit = m_cache.GetById(1, {a});
    TSpineAnimation* object = m_cache.GetByPath(b);
    TSpineAnimation* unused = m_cache.GetById(2, {b});
    ASSERT_TRUE(outfit && object && unused);
    // This outfit has no user left when the game is forgotten, so its pointer may be dead
    // afterwards and is not used again. The other two keep one user each and must stay valid.
    m_cache.Release(unused);
    const std::vector<std::string> oldNames = outfit->GetAnimationNames(0);
    // The files are overwritten under the same names, so the animation names tell which load an
    // object came from. The assertion below makes sure that the two sets of names really differ.
    Write("a.json", spinefixture::kSlots);
    Write("b.json", spinefixture::kSlots);
    const std::vector<std::string> newNames = Read(spinefixture::kSlots)->GetAnimationNames(0);
    ASSERT_NE(oldNames, newNames);

    m_cache.ForgetGame();
    TSpineAnimation* nextOutfit = m_cache.GetById(1, {a});
    TSpineAnimation* nextObject = m_cache.GetByPath(b);
    ASSERT_TRUE(nextOutfit && nextObject);
    EXPECT_EQ(nextOutfit->GetAnimationNames(0), newNames);
    EXPECT_EQ(nextObject->GetAnimationNames(0), newNames);
    EXPECT_EQ(m_cache.GetById(2, {b})->GetAnimationNames(0), newNames);
    // The old game's objects still answer for their users, then go with the last release.
    EXPECT_EQ(outfit->GetAnimationNames(0), oldNames);
    EXPECT_EQ(object->GetAnimationNames(0), oldNames);
    // By now new objects stand under the same number, list and path. Releasing the old ones must
    // remove exactly those and leave the new entries alone, which the last two checks confirm.
    m_cache.Release(outfit);
    m_cache.Release(object);
    EXPECT_EQ(m_cache.GetById(1, {a}), nextOutfit);
    EXPECT_EQ(m_cache.GetByPath(b), nextObject);
}

// --- atlas and loader modes ----------------------------------------------------

TEST_F(SpineTest, NeighbouringAtlasMeansAtlasMode)
{
    // The atlas is found by its name, "b.atlas" beside "b.json", and has to be on disk before the
    // skeleton is requested.
    const wxString path = Write("b.json", kLinkedMesh);
    Write("b.atlas", spinefixture::kTwoPageAtlas);
    TSpineAnimation* animation = m_cache.GetByPath(path);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->GetSkeletonCount(), 1);
    EXPECT_TRUE(animation->IsAtlasMode(0));

    // Regions and meshes draw from their atlas page's picture, which keeps its full size.
    const spine::TAttachment* head = Shown(*animation, 0, "face");
    ASSERT_NE(head, nullptr);
    TSpineTexture* page = TSpineAnimation::GetTexture(*head);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_pPicture->GetPath(), TPath(PathText(m_dir / "first.png")).GetFullPath());
    EXPECT_TRUE(page->m_pPicture->IsNoTrim());
    // Neither page picture was written to the folder: making the object only records the paths, so
    // a missing picture does not show at this point.
    EXPECT_EQ(page->m_pPicture->GetSprite(), nullptr);
    const spine::TAttachment* hand = Shown(*animation, 0, "hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(TSpineAnimation::GetTexture(*hand)->m_pPicture->GetPath(),
              TPath(PathText(m_dir / "second.png")).GetFullPath());
    // A bounding box has no picture, and GetTexture answers null for it, so callers must check
    // before using the result.
    EXPECT_EQ(TSpineAnimation::GetTexture(*Shown(*animation, 0, "box")), nullptr);
}

TEST_F(SpineTest, WithoutAtlasAttachmentsGetUnloadedPngPictures)
{
    const wxString path = Write("a.json", spinefixture::kTwoBones);
    TLogCapture log; // the missing atlas is the file layer's line
    TSpineAnimation* animation = m_cache.GetByPath(path);
    ASSERT_NE(animation, nullptr);
    EXPECT_FALSE(animation->IsAtlasMode(0));
    EXPECT_TRUE(log.Contains("Could not open file"));

    // Slot and attachment names differ on purpose: slot "hand" shows "box", so its picture must be
    // box.png and not hand.png.
    for (const auto& [slot, name] : {std::pair{"hand", "box"}, std::pair{"body", "tri"}}) {
        const spine::TAttachment* attachment = Shown(*animation, 0, slot);
        ASSERT_NE(attachment, nullptr);
        EXPECT_EQ(attachment->GetPath(), name);
        TSpineTexture* texture = TSpineAnimation::GetTexture(*attachment);
        ASSERT_NE(texture, nullptr);
        // The folder, the three separators of an empty sub-folder, the path and ".png".
        const wxString picturePath = texture->m_pPicture->GetPathData().ToString();
        EXPECT_EQ(picturePath, TPath(path).GetPath() + u"///" + PathText(name) + u".png");
        EXPECT_EQ(texture->m_pPicture->GetPath(),
                  TPath(PathText(m_dir / (std::string(name) + ".png"))).GetFullPath());
        EXPECT_FALSE(texture->m_pPicture->IsNoTrim());
        // The picture is neither loaded nor given a hit mask yet; the file it names does not even
        // exist until further down in this loop.
        EXPECT_EQ(texture->m_pPicture->GetSprite(), nullptr);
        EXPECT_FALSE(texture->m_pPicture->HasHitMask());

        // The file layer opens such a path on disk as if the separators were one.
        WriteText(m_dir / (std::string(name) + ".png"), "bytes");
        TMemoryFile file;
        EXPECT_TRUE(OpenMemoryFile(file, picturePath));
        EXPECT_EQ(file.GetSize(), 5);
    }
}

TEST_F(SpineTest, LinkedMeshLoadsOnlyWithAnAtlas)
{
    Write("b.atlas", spinefixture::kTwoPageAtlas);
    const wxString withAtlas = Write("b.json", kLinkedMesh);
    ASSERT_NE(m_cache.GetByPath(withAtlas), nullptr);
    EXPECT_EQ(m_cache.GetByPath(withAtlas)->GetSkeletonCount(), 1);

    const wxString without = Write("c.json", kLinkedMesh);
    TLogCapture log;
    // The loader prints its errors to standard output, past the log, so both have to be captured
    // to show where the message goes.
    testing::internal::CaptureStdout();
    TSpineAnimation* animation = m_cache.GetByPath(without);
    const std::string printed = testing::internal::GetCapturedStdout();
    // A skeleton file that exists but cannot be used still gives an object, just without
    // skeletons, whereas a missing file gives null. Callers must therefore check the skeleton
    // count or the current skeleton as well as the pointer.
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetSkeletonCount(), 0);
    EXPECT_EQ(animation->GetCurrentSkeleton(), nullptr);
    const size_t at = printed.find("Error: Unknown attachment type: ");
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.back(), '\n');
    // The error goes to standard output only.
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("Unknown attachment type"), std::string::npos) << line;
    // Nothing plays on an object without skeletons.
    EXPECT_EQ(animation->PlayCurrentByName("move", true), -1);
    EXPECT_EQ(animation->GetDuration(0), 0.001f);
}

TEST_F(SpineTest, UnreadableAtlasLeavesTheFileOut)
{
    Write("b.json", kLinkedMesh);
    // The atlas file exists but cannot be parsed, and the skeleton is then left out. kLinkedMesh
    // would fail without an atlas too, so only the printed text shows that the atlas was the
    // cause.
    Write("b.atlas", "size: 4, 4\n");
    testing::internal::CaptureStdout();
    TSpineAnimation* animation = m_cache.GetByPath(PathText(m_dir / "b.json"));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetSkeletonCount(), 0);
    EXPECT_NE(printed.find("Error: Atlas line "), std::string::npos) << printed;
}

// --- file lists ----------------------------------------------------------------

TEST_F(SpineTest, MissingFileOfAListShiftsTheLaterOnes)
{
    Write("a.json", spinefixture::kTwoBones);
    Write("c.json", spinefixture::kSlots);
    const std::string folder = m_dir.Path().string();
    // The paths go in with backslashes and come back with forward slashes, both in the log line
    // and in the object's file names.
    const std::vector<wxString> files = {PathText(folder + "\\a.json"), PathText(folder + "\\missing.json"),
                                         PathText(folder + "\\c.json")};
    TLogCapture log;
    TSpineAnimation* animation = m_cache.GetById(1, files);
    ASSERT_EQ(animation->GetSkeletonCount(), 2);
    int missing = 0;
    for (const std::string& line : log.Texts())
        missing += line == "spine: missing file " + folder + "/missing.json";
    EXPECT_EQ(missing, 1);
    // The list of names keeps the missing file at place 1, while the skeletons close the gap:
    // skeleton 1 comes from the third file. The two must not be indexed with the same number once
    // a file is missing.
    EXPECT_EQ(animation->GetFileNames()[1], PathText(folder + "/missing.json"));
    EXPECT_EQ(animation->GetAnimationNames(1).front(), "tint");
    EXPECT_EQ(animation->GetCurrentSkeleton(), animation->GetSkeleton(animation->Play(0, 0, true)));

    // The third file is skeleton 1 by index; names keep their places in the list, so the
    // missing file's name reaches skeleton 1 and the third file's name has no skeleton.
    const int slot = animation->Play(1, 2, true);
    ASSERT_NE(slot, -1);
    EXPECT_NE(animation->GetSkeleton(slot)->GetData().FindAnimation("lift"), nullptr);
    // Equal pointers also show that slots playing the same file share one skeleton, so posing
    // through one slot changes what the other shows.
    EXPECT_EQ(animation->GetSkeleton(animation->PlayByName(folder + "/missing.json", "lift", true)),
              animation->GetSkeleton(slot));
    // The missing file was logged earlier; clearing makes the check below see only what the failed
    // PlayByName writes.
    log.Clear();
    EXPECT_EQ(animation->PlayByName(folder + "/c.json", "lift", true), -1);
    EXPECT_TRUE(log.Contains("Id 2 is not in container"));
}

TEST_F(SpineTest, AtlasModeIsKeptPerFile)
{
    const wxString withAtlas = Write("b.json", kLinkedMesh);
    Write("b.atlas", spinefixture::kTwoPageAtlas);
    const wxString without = Write("a.json", spinefixture::kTwoBones);
    // This object is built directly and not through the cache, so it belongs to the test and is
    // never released.
    TSpineAnimation animation({withAtlas, without});
    ASSERT_EQ(animation.GetSkeletonCount(), 2);
    EXPECT_TRUE(animation.IsAtlasMode(0));
    EXPECT_FALSE(animation.IsAtlasMode(1));
    // An index past the last skeleton answers false, the same as a file with loose pictures, so
    // false alone does not prove that the skeleton exists.
    EXPECT_FALSE(animation.IsAtlasMode(2));
    EXPECT_EQ(TSpineAnimation::GetTexture(*Shown(animation, 0, "face"))->m_pPicture->GetPath(),
              TPath(PathText(m_dir / "first.png")).GetFullPath());
    EXPECT_EQ(TSpineAnimation::GetTexture(*Shown(animation, 1, "hand"))->m_pPicture->GetPath(),
              TPath(PathText(m_dir / "box.png")).GetFullPath());
}

TEST_F(SpineTest, BadFileOfAListDoesNotStopTheOthers)
{
    // The text ends inside the bones array. It stands first in the list, so the good file has to
    // load after a failure and becomes skeleton 0.
    const wxString bad = Write("bad.json", "{ \"bones\": [ ");
    const wxString good = Write("a.json", spinefixture::kTwoBones);
    testing::internal::CaptureStdout();
    TSpineAnimation animation({bad, good});
    // The log's lines (the missing atlases) go to standard output too.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\nError: "), std::string::npos);
    EXPECT_EQ(animation.GetSkeletonCount(), 1);
    EXPECT_EQ(animation.GetAnimationNames(0), std::vector<std::string>{"move"});
}

// --- slots -----------------------------------------------------------------------

TEST_F(SpineTest, SlotsAreReusedLowestFirst)
{
    TSpineAnimation* animation = m_cache.GetByPath(Write("a.json", spinefixture::kTwoBones));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->PlayCurrentByName("move", true), 0);
    EXPECT_EQ(animation->PlayCurrentByName("move", true), 1);
    // With slots 0 and 1 taken, freeing 0 makes the next play return 0 again, and the one after it
    // opens slot 2, which gives the count of 3. Releasing -1, the result of a failed play, changes
    // nothing.
    animation->ReleaseSlot(0);
    animation->ReleaseSlot(-1);
    EXPECT_EQ(animation->PlayCurrentByName("move", true), 0);
    EXPECT_EQ(animation->PlayCurrentByName("move", false), 2);
    EXPECT_EQ(animation->GetSlotCount(), 3);
    EXPECT_EQ(animation->PlayCurrentByName("nothing", true), -1);
}

TEST_F(SpineTest, PlayFailuresAreLogged)
{
    const std::string folder = m_dir.Path().string();
    Write("a.json", spinefixture::kTwoBones);
    TSpineAnimation* animation = m_cache.GetById(2, {PathText(folder + "/a.json")});
    // With an empty name the case goes through Play with file and index. Otherwise the name goes
    // to PlayByName with the animation "jump", and the two numbers are not used.
    struct Case {
        int file, index;
        std::string name, expected;
    };
    const Case cases[] = {
        {0, 1, "", "Animation 1 is not in spine file"},
        {0, -1, "", "Animation -1 is not in spine file"},
        {1, 0, "", "Id 1 is not in container"},
        {-1, 0, "", "Id -1 is not in container"},
        {0, 0, "nope.json", "File nope.json is not in container"},
        {0, 0, folder + "/a.json", "Animation jump is not in spine file"},
    };
    for (const Case& c : cases) {
        TLogCapture log(eLogError);
        const int slot = c.name.empty() ? animation->Play(c.file, c.index, true)
                                        : animation->PlayByName(c.name, "jump", true);
        EXPECT_EQ(slot, -1) << c.expected;
        // Each failure must write exactly one line, and the assertion also guards the access to
        // the first line below.
        ASSERT_EQ(log.Texts().size(), 1u) << c.expected;
        EXPECT_EQ(log.Texts()[0], c.expected);
    }
    // Six failed plays have taken no slot, so a caller need not release anything after a -1.
    EXPECT_EQ(animation->GetSlotCount(), 0);
}

TEST_F(SpineTest, QueriesOfMissingSlots)
{
    auto animation = Read(spinefixture::kTwoBones);
    // Nothing has been played yet, so slot 0 is as absent as -1 and 5.
    for (int slot : {-1, 0, 5}) {
        // A missing slot reports 0.001 and not 0, so dividing a time by the result stays defined.
        // GetAnimationDuration differs: it gives 0 for a missing animation, as the last check
        // shows.
        EXPECT_EQ(animation->GetDuration(slot), 0.001f);
        EXPECT_EQ(animation->GetTime(slot), 0.0f);
        EXPECT_EQ(animation->GetSkeleton(slot), nullptr);
        EXPECT_EQ(animation->GetState(slot), nullptr);
        // These four calls must do nothing on a missing slot; the test is passed by getting
        // through them.
        animation->Apply(slot, 1, true);
        animation->Mix(slot, 1);
        animation->Advance(slot, 1);
        animation->ReleaseSlot(slot);
    }
    const int slot = animation->Play(0, 0, true);
    EXPECT_EQ(animation->GetDuration(slot), 1.0f);
    EXPECT_EQ(animation->GetAnimationDuration(0), 1.0f);
    EXPECT_EQ(animation->GetAnimationDuration(1), 0.0f);
}

TEST_F(SpineTest, ApplyStepsTheStateByTheDifference)
{
    auto animation = Read(spinefixture::kTwoBones);
    const int slot = animation->Play(0, 0, true);
    const int reference = animation->Play(0, 0, true);
    spine::TSkeleton* skeleton = animation->GetSkeleton(slot);

    // Both slots share one skeleton, so posing the reference slot at 0.25 gives the rotation that
    // the other slot must reach again at the end.
    animation->Apply(reference, 0.25f, true);
    const float rotationAtQuarter = skeleton->FindBone("root")->rotation;

    animation->Apply(slot, 0.5f, true);
    EXPECT_EQ(animation->GetBaseSlot(), slot);
    EXPECT_EQ(animation->GetState(slot)->GetCurrent(0)->time, 0.5f);
    EXPECT_NE(skeleton->FindBone("root")->rotation, rotationAtQuarter);
    // Going from 0.5 to 0.25 is a step of -0.25. The track's last time of 0.5 shows that the state
    // was stepped back and not started anew.
    animation->Apply(slot, 0.25f, true);
    const spine::TTrackEntry* track = animation->GetState(slot)->GetCurrent(0);
    // Exact comparison works because quarters and halves have exact float values; with times such
    // as 0.1 these checks would need a tolerance.
    EXPECT_EQ(track->time, 0.25f);
    EXPECT_EQ(track->lastTime, 0.5f);
    EXPECT_EQ(animation->GetTime(slot), 0.25f);
    EXPECT_EQ(skeleton->time, 0.25f);
    EXPECT_FLOAT_EQ(skeleton->FindBone("root")->rotation, rotationAtQuarter);
}

TEST_F(SpineTest, MixNeedsTheSameSkeleton)
{
    const std::string folder = m_dir.Path().string();
    Write("a.json", spinefixture::kTwoBones);
    Write("c.json", spinefixture::kSlots);
    TSpineAnimation* animation = m_cache.GetById(3, {PathText(folder + "/a.json"), PathText(folder + "/c.json")});
    // Slots 0 and 2 play c.json and so share a skeleton, while slot 1 plays a.json. That gives one
    // slot that may be mixed onto the base and one that may not.
    const int base = animation->PlayByName(folder + "/c.json", "lift", true);
    const int other = animation->Play(0, 0, true); // file 0's "move"
    const int layer = animation->PlayByName(folder + "/c.json", "turn", true);
    ASSERT_EQ(std::vector<int>({base, other, layer}), std::vector<int>({0, 1, 2}));

    TLogCapture log;
    // Apply has to come before Mix: it makes its slot's skeleton the current one, the pose onto
    // which the mixed slot is laid.
    animation->Apply(base, 0.5f, true);
    EXPECT_EQ(animation->GetCurrentSkeleton(), animation->GetSkeleton(base));
    animation->Mix(other, 0.5f);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"Cannot mix in spine animation because it's not the same skeleton"});
    // A refused mix leaves the slot's time alone, so nothing is skipped when the slot is used
    // later.
    EXPECT_EQ(animation->GetTime(other), 0.0f);

    log.Clear();
    // The height is read after the base pose and before the mix, so the later comparison shows
    // that the layer changed only what it animates.
    const float lifted = animation->GetSkeleton(base)->FindBone("root")->y;
    animation->Mix(layer, 0.5f);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(animation->GetTime(layer), 0.5f);
    // The layer turned root over the lift, which stays.
    EXPECT_EQ(animation->GetSkeleton(base)->FindBone("root")->y, lifted);
    EXPECT_FLOAT_EQ(animation->GetSkeleton(base)->FindBone("root")->rotation, 20);
}

TEST_F(SpineTest, AdvanceRestartsAnotherSlotFromZero)
{
    auto animation = Read(spinefixture::kTwoBones);
    const int first = animation->Play(0, 0, true);
    const int second = animation->Play(0, 0, true);
    animation->Apply(first, 0.75f, true);
    animation->Apply(second, 0.5f, true);
    // This makes the first slot the base again while the second still stands at 0.5. Advancing the
    // second must not continue from there: its time becomes 0.25.
    animation->Apply(first, 0.75f, true);
    animation->Advance(second, 0.25f);
    EXPECT_EQ(animation->GetBaseSlot(), second);
    EXPECT_EQ(animation->GetTime(second), 0.25f);
    EXPECT_EQ(animation->GetState(second)->GetCurrent(0)->time, 0.25f);
    // The argument is a time and not a step: a step of 0.5 would put the track at 0.75, but it
    // stands at 0.5.
    animation->Advance(second, 0.5f);
    EXPECT_EQ(animation->GetState(second)->GetCurrent(0)->time, 0.5f);
    EXPECT_EQ(animation->GetSkeleton(second)->time, 0.25f);
}

TEST_F(SpineTest, AnimationListNumbersByFileAndIndex)
{
    const std::string folder = m_dir.Path().string();
    Write("a.json", spinefixture::kTwoBones);
    Write("c.json", spinefixture::kSlots);
    TSpineAnimation* animation = m_cache.GetById(4, {PathText(folder + "/a.json"), PathText(folder + "/c.json")});
    const auto list = animation->GetAnimationList();
    // One animation comes from a.json and six from c.json. File 1 starts at 1000, so 1005 is its
    // sixth animation, index 5, and dividing by 1000 gives the file back.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], (std::pair<int, std::string>{0, "move"}));
    EXPECT_EQ(list[1], (std::pair<int, std::string>{1000, "tint"}));
    EXPECT_EQ(list[6], (std::pair<int, std::string>{1005, "squash"}));
    EXPECT_TRUE(animation->GetAnimationNames(2).empty());
}

TEST_F(SpineTest, SkinAndAttachmentOfTheCurrentSkeleton)
{
    auto animation = Read(spinefixture::kSlots);
    EXPECT_TRUE(animation->SetSkin("red"));
    EXPECT_FALSE(animation->SetSkin("blue"));
    EXPECT_TRUE(animation->SetAttachment("a", "two"));
    // Here the slot exists and the attachment does not; in the next line the slot itself is
    // unknown. Both give false.
    EXPECT_FALSE(animation->SetAttachment("a", "three"));
    EXPECT_FALSE(animation->SetAttachment("z", "two"));
}

// --- bounds ----------------------------------------------------------------------

TEST_F(SpineTest, BoundsOfTheAttachments)
{
    struct Case {
        const char* what;
        std::string json;
        wxRect expected;
    };
    // A region is centred on its position: x 150 and width 100 cover 100 to 200. The mesh's y from
    // 0 to 3 points up in the file and becomes -3 to 0. The mesh of 1002 numbers is over the limit
    // and counts as nothing. Near 1e10 neighbouring floats lie 1024 apart, so both edges of the
    // far region are the same number and its width is 0.
    const Case cases[] = {
        {"region", OneAttachment(R"({ "x": 150, "width": 100, "height": 20 })"), wxRect(100, -10, 100, 20)},
        {"bounding box",
         OneAttachment(R"({ "type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 50, 50] })"),
         wxRect(0, 0, 0, 0)},
        {"mesh of 1000 numbers", OneAttachment(LongMesh(1000)), wxRect(0, -3, 499, 3)},
        {"mesh of 1002 numbers", OneAttachment(LongMesh(1002)), wxRect(0, 0, 0, 0)},
        {"far away", OneAttachment(R"({ "x": 1e10, "width": 2, "height": 2 })"), wxRect(INT_MIN, -1, 0, 2)},
    };
    for (const Case& c : cases) {
        auto animation = Read(c.json);
        ASSERT_EQ(animation->GetSkeletonCount(), 1) << c.what;
        // No slot has been played, so slot 0 stands for the current skeleton in its setup pose,
        // while -1 gives an empty rectangle.
        const wxRect bounds = animation->GetBounds(0);
        EXPECT_EQ(bounds, c.expected) << c.what << ": " << bounds.x << ", " << bounds.y << ", "
                                      << bounds.width << ", " << bounds.height;
        EXPECT_EQ(animation->GetBounds(-1), wxRect(0, 0, 0, 0)) << c.what;
    }
}

TEST_F(SpineTest, BoundsFollowTheSkeletonPosition)
{
    auto animation = Read(OneAttachment(R"({ "x": 150, "width": 100, "height": 20 })"));
    // The position is added to the attachment's own place: 1000 + 100 = 1100 and 500 - 10 = 490,
    // with the size unchanged.
    animation->GetCurrentSkeleton()->x = 1000;
    animation->GetCurrentSkeleton()->y = 500;
    EXPECT_EQ(animation->GetBounds(0), wxRect(1100, 490, 100, 20));
}

// --- drawing ---------------------------------------------------------------------

namespace
{

/// Drawing through an OpenGL renderer, installed for the pictures.
class SpineRendererTest : public SpineTest
{
  protected:
    /// Takes the renderer, initialised for a game of size, and installs it.
    void Install(TGraphicsOGL* renderer, const wxSize& size)
    {
        // The fixture owns the renderer, and the graphics interface gets only a plain pointer to
        // it. If Init fails, the assertion leaves this helper before the renderer is installed.
        m_renderer.reset(renderer);
        wxSize render = size;
        wxRect view;
        ASSERT_TRUE(m_renderer->Init(size, render, view));
        SetGraphicsInterface(m_renderer.get());
    }
    void TearDown() override
    {
        // The order matters: the animation and the cached objects hold pictures placed on the
        // renderer's pages, so they go first. The interface is then unset before the renderer is
        // destroyed, so it never points to a dead object.
        m_animation.reset();
        SpineTest::TearDown();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    /// An opaque RGB picture of w x h with the colours (r, g, b) the function gives each pixel.
    template <class Colour> void Picture(const std::string& name, int w, int h, Colour colour)
    {
        // A row holds three bytes per pixel without padding, so pixel x starts at byte 3 * x.
        std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::array<uint8_t, 3> rgb = colour(x, y);
                std::copy(rgb.begin(), rgb.end(), rows[size_t(y)].begin() + x * 3);
            }
        TPngSpec spec;
        spec.colourType = PNG_COLOR_TYPE_RGB;
        spec.width = w;
        spec.height = h;
        ASSERT_TRUE(WriteTestPng(m_dir / name, spec, rows));
    }

    // Declared before the animation because members are destroyed in reverse order: the renderer
    // outlives the animation even where TearDown has not reset them.
    std::unique_ptr<TGraphicsOGL> m_renderer;
    std::unique_ptr<TSpineAnimation> m_animation;
};

/// Drawing through a renderer over a recording back end.
class SpineDrawTest : public SpineRendererTest
{
  protected:
    void SetUp() override
    {
        m_backEnd = new TRecordingBackEnd;
        Install(new TGraphicsOGL(m_backEnd, TGraphicsOGLSettings{}), wxSize(1024, 768));
    }

    /// A picture of w x h whose first columns columns repeat its first pixel.
    void Picture(const std::string& name, int w, int h, int columns = 0)
    {
        SpineRendererTest::Picture(name, w, h, [columns](int x, int y) {
            const auto v = [&](int c) {
                // The cast wraps the sum at 256, and a step of 13 from column to column keeps
                // neighbours different. Outside the requested columns the packer therefore finds
                // no uniform column on the left to trim.
                return x < columns ? uint8_t(7) : uint8_t(x * 13 + y * 29 + c * 71);
            };
            return std::array<uint8_t, 3>{v(0), v(1), v(2)};
        });
    }

    /// Reads the skeleton, forgets the calls the renderer made so far and draws it.
    void ReadAndDraw(const std::string& json)
    {
        m_animation = Read(json);
        ASSERT_EQ(m_animation->GetSkeletonCount(), 1);
        // Cleared between reading and drawing, so the recorded calls belong to the draw alone,
        // including the loading of pictures that it causes.
        Forget();
        m_animation->Draw(0); // no slot yet: the current skeleton in its setup pose
    }

    // The count of created buffers is deliberately not among these: the mesh test compares it
    // across calls.
    void Forget()
    {
        m_backEnd->calls.clear();
        m_backEnd->uploads.clear();
        m_backEnd->uniforms.clear();
        m_backEnd->indexedDraws.clear();
        m_backEnd->streams.clear();
    }

    std::vector<std::string> Blends() const
    {
        std::vector<std::string> blends;
        for (const std::string& call : m_backEnd->calls)
            if (call.rfind("blend", 0) == 0)
                blends.push_back(call);
        return blends;
    }

    // Handed to the renderer in SetUp and not deleted here; it is only for looking at what was
    // recorded, and only while the renderer lives.
    TRecordingBackEnd* m_backEnd = nullptr;
};

/// Slot "a" shows region "a" over x 100 to 200, y -10 to 10; slot "b" shows region "b" beside it.
const std::string kTwoRegions = R"({ "bones": [ { "name": "root" } ],
"slots": [ { "name": "a", "bone": "root", "attachment": "a" }, { "name": "b", "bone": "root", "attachment": "b" },
           { "name": "box", "bone": "root", "attachment": "hit" } ],
"skins": { "default": { "a": { "a": { "x": 150, "width": 100, "height": 20 } },
                        "b": { "b": { "x": 300, "width": 10, "height": 10 } },
                        "box": { "hit": { "type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 900, 900] } } } } })";

} // namespace

TEST_F(SpineDrawTest, RegionIsOneQuadOfTheSharedIndicesWithTheBlendKept)
{
    Picture("a.png", 100, 20);
    Picture("b.png", 10, 10);
    // Region "a" covers x 100 to 200 and "b" covers 295 to 305, so the bounds checked at the end
    // run from 100 to 305, a width of 205. Without the bounding box being left out they would
    // reach 900.
    ReadAndDraw(kTwoRegions);

    EXPECT_EQ(Blends(), std::vector<std::string>{"blend 2 6 2 2"});
    EXPECT_EQ(m_backEnd->calls.back(), "triangles 6") << "nothing after the last draw resets the blend";
    // Both quads draw the same six indices from offset 0: each uploads its own four corners, and
    // the index data is shared.
    ASSERT_EQ(m_backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 6}, {0, 6}}));
    ASSERT_EQ(m_backEnd->streams.size(), 2u);
    const auto& streams = m_backEnd->streams[0];
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].index, 0); // "position"
    EXPECT_EQ(streams[0].offset, 0);
    EXPECT_EQ(streams[1].index, 1); // "uv"
    EXPECT_EQ(streams[1].offset, 8);
    for (const TVertexAttrib& s : streams) {
        // A vertex is four floats, x, y, u and v, so 16 bytes, with the uv pair starting at byte
        // 8.
        EXPECT_EQ(s.stride, 16);
        EXPECT_EQ(s.components, 2);
        EXPECT_EQ(s.componentBytes, 4);
        EXPECT_TRUE(s.pending);
    }

    // The first quad: the corners of region "a" with the picture's place on its page.
    std::vector<float> quad;
    // Four corners of four floats make 16, which tells a quad from other uploads. The first one
    // belongs to region "a", whose slot is drawn first.
    for (const auto& upload : m_backEnd->uploads)
        if (upload.size() == 16) {
            quad = upload;
            break;
        }
    ASSERT_EQ(quad.size(), 16u);
    // The sprite exists only after the draw has loaded the picture, so this cannot move above
    // ReadAndDraw.
    const TTextureHandle& piece =
        *m_animation->GetTexture(*m_animation->GetCurrentSkeleton()->FindSlot("a")->GetAttachment())
             ->m_pPicture->GetSprite()
             ->GetPieces()
             .front();
    const TTexturePage& page = *m_renderer->GetTexturePages()[size_t(piece.texture)];
    // The corners are identified by their positions and not by their order: a left corner must
    // carry the left edge of the piece divided by the page width, whichever vertex it is.
    for (int i = 0; i < 4; ++i) {
        const float x = quad[size_t(4 * i)], y = quad[size_t(4 * i + 1)];
        const float u = quad[size_t(4 * i + 2)], v = quad[size_t(4 * i + 3)];
        EXPECT_TRUE(x == 100 || x == 200) << i;
        EXPECT_TRUE(y == -10 || y == 10) << i;
        EXPECT_FLOAT_EQ(u,
                        x == 100 ? float(piece.pageLeft) / page.width : float(piece.pageRight) / page.width)
            << i;
        // y grows downwards: the picture's top row is at the smaller y.
        EXPECT_FLOAT_EQ(v,
                        y == -10 ? float(piece.pageTop) / page.height : float(piece.pageBottom) / page.height)
            << i;
    }
    // A bounding box draws nothing and does not widen the bounds.
    EXPECT_EQ(m_animation->GetBounds(0), wxRect(100, -10, 205, 20));
}

TEST_F(SpineDrawTest, ColourIsSkeletonTimesSlotWithoutPremultiplying)
{
    Picture("a.png", 100, 20);
    Picture("b.png", 10, 10);
    m_animation = Read(kTwoRegions);
    // Changed directly on the skeleton: drawing without a played slot does not put the setup
    // colours back.
    m_animation->GetCurrentSkeleton()->FindSlot("a")->color.a = 0.5f;
    m_animation->Draw(0); // no slot: the current skeleton as it is
    auto colours = m_backEnd->Uniforms("color");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].program, "textured.bin");
    EXPECT_EQ(colours[0].values, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.5f})) << "a white skeleton";
    EXPECT_EQ(colours[1].values, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

    m_backEnd->uniforms.clear();
    m_animation->GetCurrentSkeleton()->FindSlot("b")->color = {0.5f, 1.0f, 0.25f, 1.0f};
    // The channels are multiplied one by one. Slot "a" gets alpha 0.5 * 0.5 = 0.25 and green 0.5.
    // Slot "b" ends at (0.5, 0.5, 0.25, 0.5); premultiplying would have made its red 0.25.
    m_animation->GetCurrentSkeleton()->color = {1.0f, 0.5f, 1.0f, 0.5f};
    m_animation->Draw(0);
    colours = m_backEnd->Uniforms("color");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].values, (std::vector<float>{1.0f, 0.5f, 1.0f, 0.25f}));
    EXPECT_EQ(colours[1].values, (std::vector<float>{0.5f, 0.5f, 0.25f, 0.5f})) << "not multiplied by alpha";
    const spine::TAttachment* a = m_animation->GetCurrentSkeleton()->FindSlot("a")->GetAttachment();
    EXPECT_FALSE(TSpineAnimation::GetTexture(*a)->m_pPicture->GetPremultiply());
}

TEST_F(SpineDrawTest, MissingPictureSkipsOnlyItsAttachments)
{
    Picture("a.png", 100, 20);
    ReadAndDraw(kTwoRegions);
    // b.png was never written, so one of the two regions is drawn and the other is skipped without
    // stopping the draw.
    EXPECT_EQ(m_backEnd->indexedDraws.size(), 1u);
    // Tried again on the next frame, still without the file.
    Forget();
    m_animation->Draw(0);
    EXPECT_EQ(m_backEnd->indexedDraws.size(), 1u);
}

TEST_F(SpineDrawTest, SlotMinusOneDrawsNothing)
{
    Picture("a.png", 100, 20);
    ReadAndDraw(kTwoRegions);
    Forget();
    m_animation->Draw(-1);
    // Not even a blend or texture call may be recorded, so a failed play's -1 can be passed on to
    // Draw without effect.
    EXPECT_TRUE(m_backEnd->calls.empty());
}

TEST_F(SpineDrawTest, MeshesUpToAThousandNumbersAreDrawnFromTheirOwnBuffers)
{
    Picture("a.png", 8, 8);
    for (const int numbers : {1000, 1002}) {
        SCOPED_TRACE(numbers);
        // The count runs on through the whole test, so only the difference is meaningful. It is
        // taken before the skeleton is read, so it includes buffers made at either stage.
        const int buffersBefore = m_backEnd->createdBuffers;
        ReadAndDraw(OneAttachment(LongMesh(numbers)));
        // 1000 numbers are within the limit and 1002 are beyond it. A mesh that is too long is
        // left out whole and not cut to fit, which matches its empty bounds.
        if (numbers > TSpineAnimation::kWorldVertexFloats) {
            EXPECT_TRUE(m_backEnd->indexedDraws.empty());
            continue;
        }
        EXPECT_EQ(m_backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 3}}));
        ASSERT_FALSE(m_backEnd->uploads.empty());
        // The vertices are the last upload: 500 vertices of four floats make 2000, and vertex 1
        // starts at float 4.
        const std::vector<float>& vertices = m_backEnd->uploads.back();
        ASSERT_EQ(vertices.size(), size_t(numbers / 2 * 4));
        EXPECT_FLOAT_EQ(vertices[4], 1.0f); // vertex 1 at (1, 3) (y down: -3)
        EXPECT_FLOAT_EQ(vertices[5], -3.0f);
        EXPECT_EQ(m_backEnd->createdBuffers, buffersBefore + 2);
        // Later frames reuse the two buffers.
        m_animation->Draw(0);
        EXPECT_EQ(m_backEnd->createdBuffers, buffersBefore + 2);
        EXPECT_EQ(m_backEnd->indexedDraws.size(), 2u);
    }
}

TEST_F(SpineDrawTest, AtlasAttachmentsKeepTheAtlasCoordinates)
{
    Picture("first.png", 256, 128);
    Picture("second.png", 64, 32);
    const std::string folder = m_dir.Path().string();
    // Built from texts in memory, with the folder given so that the atlas's page names lead to the
    // two pictures written above.
    m_animation = std::make_unique<TSpineAnimation>(
        PathText(folder), spinefixture::kAtlasSkeleton, std::strlen(spinefixture::kAtlasSkeleton),
        spinefixture::kTwoPageAtlas, std::strlen(spinefixture::kTwoPageAtlas));
    ASSERT_TRUE(m_animation->IsAtlasMode(0));
    const auto& head = static_cast<const spine::TRegionAttachment&>(
        *m_animation->GetCurrentSkeleton()->FindSlot("face")->GetAttachment());
    // Taken as a copy, not a reference, so that a change made by the draw would show in the
    // comparison below.
    const std::array<float, 8> atlasUVs = head.GetUVs();
    Forget();
    m_animation->Draw(0);
    // The region and the mesh; the bounding box and the path draw nothing.
    EXPECT_EQ(m_backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 6}, {0, 6}}));
    // Drawing must leave the attachment's coordinates alone; if it rewrote them, the next frame
    // would start from changed values.
    EXPECT_EQ(head.GetUVs(), atlasUVs);
    ASSERT_FALSE(m_backEnd->uploads.empty());
    const std::vector<float>& quad = m_backEnd->uploads.front();
    ASSERT_EQ(quad.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        // The quad has four floats per corner and the atlas list two, in the same corner order.
        // The values are passed through unchanged, hence the exact comparison, unlike loose
        // pictures, whose coordinates come from their place on the renderer's page.
        EXPECT_EQ(quad[size_t(4 * i + 2)], atlasUVs[size_t(2 * i)]) << i;
        EXPECT_EQ(quad[size_t(4 * i + 3)], atlasUVs[size_t(2 * i + 1)]) << i;
    }
}

TEST_F(SpineDrawTest, TrimmedLeftColumnsKeepTheRegionInPlace)
{
    // Ten uniform left columns are left out of the texture; the quad starts where the
    // picture's content starts.
    Picture("a.png", 100, 20, 10);
    ReadAndDraw(OneAttachment(R"({ "x": 150, "width": 100, "height": 20 })"));
    ASSERT_EQ(m_backEnd->indexedDraws.size(), 1u);
    std::vector<float> quad;
    for (const auto& upload : m_backEnd->uploads)
        if (upload.size() == 16)
            quad = upload;
    ASSERT_EQ(quad.size(), 16u);
    const TTextureHandle& piece =
        *TSpineAnimation::GetTexture(*m_animation->GetCurrentSkeleton()->FindSlot("s")->GetAttachment())
             ->m_pPicture->GetSprite()
             ->GetPieces()
             .front();
    // Without the trimming the left edge would stay at 100 and the test would say nothing about
    // it, so this is checked first.
    ASSERT_EQ(piece.srcLeft, 10) << "the packer should trim the uniform columns";
    float minX = quad[0], maxX = quad[0];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, quad[size_t(4 * i)]);
        maxX = std::max(maxX, quad[size_t(4 * i)]);
    }
    // The picture is 100 pixels wide over 100 units, so ten trimmed columns move the left edge
    // from 100 to 110. The right edge stays at 200: the content is neither shifted nor stretched.
    EXPECT_FLOAT_EQ(minX, 110.0f);
    EXPECT_FLOAT_EQ(maxX, 200.0f);
}

// --- drawing into a real window ----------------------------------------------------

namespace
{

/// Skeletons drawn by the OpenGL renderer into a 64 x 64 window (Xvfb, Mesa), read back.
class GLSpine : public SpineRendererTest
{
  protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; it copes with a
        // renderer and an animation that were never made.
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        Install(new TGraphicsOGL(new TGraphicsSubSystemGL(m_window.Get()), TGraphicsOGLSettings{},
                                 m_window.Get()),
                wxSize(kSize, kSize));
    }

    /// The pixel (x, y) of the scene target, top-down.
    std::array<int, 3> Pixel(int x, int y)
    {
        return ReadRenderTargetPixel(*m_renderer->GetSubSystem(), x, y, kSize);
    }

    // TearDown resets the renderer while this window still exists. Left to the destructors the
    // order would be wrong, because members of this class are destroyed before those of the base
    // class that holds the renderer.
    TTestGLWindow m_window{kSize, kSize};
};

::testing::AssertionResult Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    // Two steps of 255 per channel are allowed for rounding on the way through the renderer; the
    // failure text shows the colour that was read.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return ::testing::AssertionFailure() << a[0] << ", " << a[1] << ", " << a[2];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(GLSpine, ARegionShowsItsPictureUprightWhereTheSkeletonStands)
{
    // 16 x 16 in quarters: red top left, green top right, blue bottom left, white bottom right.
    Picture("a.png", 16, 16, [](int x, int y) {
        // Red is on where both flags agree, green on the right and blue at the bottom. Top left is
        // then red alone, and bottom right has all three and is white, so a flip in either
        // direction changes the colours.
        const bool right = x >= 8, bottom = y >= 8;
        return std::array<uint8_t, 3>{uint8_t(right == bottom ? 255 : 0), uint8_t(right ? 255 : 0),
                                      uint8_t(bottom ? 255 : 0)};
    });
    m_animation = Read(OneAttachment(R"({ "width": 16, "height": 16 })"));
    // The region is centred on the skeleton, so it covers 24 to 40 in both directions and its
    // quarters meet at 32.
    m_animation->GetCurrentSkeleton()->x = 32;
    m_animation->GetCurrentSkeleton()->y = 32;

    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    m_animation->Draw(0);
    // The probes keep away from the edges at 24, 32 and 40, where filtering could blend
    // neighbouring colours. Points 22 and 42 lie just outside and must show the clear colour.
    EXPECT_TRUE(Near(Pixel(27, 27), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(37, 27), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(27, 37), {0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(37, 37), {255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(22, 32), {0, 0, 0})) << "nothing beside it";
    EXPECT_TRUE(Near(Pixel(32, 42), {0, 0, 0}));
    // The pixels are read before the frame is ended, while the scene target still holds what was
    // just drawn.
    m_renderer->EndDraw();

    // The same picture on a mesh square over x 0..16, y 0..16 (y up in the file) with the
    // picture's bottom left at the first vertex: drawn at x 32..48, y 16..32 of the window.
    m_animation = Read(OneAttachment(R"({ "type": "mesh", "triangles": [0, 1, 2, 0, 2, 3], "hull": 4,
        "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "vertices": [0, 0, 16, 0, 16, 16, 0, 16] })"));
    m_animation->GetCurrentSkeleton()->x = 32;
    m_animation->GetCurrentSkeleton()->y = 32;
    m_renderer->BeginDraw(true, 0);
    m_animation->Draw(0);
    // The quarters now meet at x 40 and y 24, so (35, 19) lies in the top left one. Red there
    // shows that flipping y for the mesh keeps its picture upright.
    EXPECT_TRUE(Near(Pixel(35, 19), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(45, 19), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(35, 29), {0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(45, 29), {255, 255, 255}));
    // This point was red in the first frame, so black here also shows that BeginDraw cleared the
    // target.
    EXPECT_TRUE(Near(Pixel(27, 27), {0, 0, 0}));
    m_renderer->EndDraw();
}
