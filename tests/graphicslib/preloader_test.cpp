// The picture preloader: queue order and pausing, decoding on threads with the
// main thread collecting and finishing pictures, the block that restarts only
// when all its pictures have textures, pictures too large for a block, and
// withdrawing pictures that are queued, decoding or decoded, also at random.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/profiler.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/preloadedPicManager.h"
#include "pngfiles.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace {

constexpr int64_t kDefaultBlock = 16384 * 1024;

std::unique_ptr<TPictureIO> MakePicture(const std::string& path, int priority = -1)
{
    auto picture = std::make_unique<TPictureIO>(TSprite(FromUTF8(path)), false);
    picture->SetPreloadPriority(priority);
    return picture;
}

void WritePng(const std::string& path, int width, int height)
{
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, width, height}));
}

// The main thread's part of a frame: collect and finish; returns how many came.
size_t FinishDecoded(TPreloadedPicManager& pool)
{
    const auto pictures = pool.TakeDecoded();
    for (TPictureIO* picture : pictures)
        picture->CreateTexture(false);
    return pictures.size();
}

// Collects without finishing until count pictures came (threads work meanwhile).
std::vector<TPictureIO*> CollectWithoutFinishing(TPreloadedPicManager& pool, size_t count)
{
    std::vector<TPictureIO*> taken;
    while (taken.size() < count) {
        for (TPictureIO* picture : pool.TakeDecoded())
            taken.push_back(picture);
        std::this_thread::yield();
    }
    return taken;
}

void WaitUntilState(const TPictureIO& picture, int state)
{
    while (picture.GetPreloadState() != state)
        std::this_thread::yield();
}

// Whether the pool becomes idle while its threads finish what they hold (bounded wait).
bool BecomesIdle(TPreloadedPicManager& pool)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pool.IsIdle()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A renderer with a pool installed; threads only when asked.
struct TPreloadScope
{
    explicit TPreloadScope(int threads = 0, int64_t block = kDefaultBlock)
    {
        renderer.SetPreloader(&pool);
        if (threads > 0)
            pool.StartThreads(threads, block);
    }
    TRecordingRenderer renderer;
    TPreloadedPicManager pool;
};

} // namespace

TEST(TPreloadedPicManager, TakesLowestPriorityFrontFirst)
{
    struct TCase
    {
        std::vector<int> priorities; ///< queue order, front first
        std::vector<int> taken;      ///< indices in the order TakeNext hands them out
    };
    const TCase cases[] = {
        {{999, 0, -1}, {2, 1, 0}}, // A 999, B 0, C -1: C, B, A
        {{-1, 0}, {0, 1}},         // the front's -1 is taken at once
        {{5, 5}, {0, 1}},          // equal priorities: the one nearer the front
    };
    for (const TCase& c : cases) {
        TPreloadedPicManager pool;
        pool.Resume();
        std::vector<std::unique_ptr<TPictureIO>> pictures;
        for (int priority : c.priorities) {
            pictures.push_back(MakePicture("none.png", priority));
            pool.Enqueue(pictures.back().get());
            EXPECT_EQ(pictures.back()->GetPreloadState(), ePreloadQueued);
        }
        for (int index : c.taken) {
            TPictureIO* next = pool.TakeNext();
            ASSERT_EQ(next, pictures[size_t(index)].get());
            EXPECT_EQ(next->GetPreloadState(), ePreloadDecoding);
        }
        EXPECT_EQ(pool.TakeNext(), nullptr);
    }
}

TEST(TPreloadedPicManager, EachThreadsBlockIsAMemoryCheckpoint)
{
    std::vector<std::pair<std::string, int64_t>> checkpoints;
    int closed = 0;
    TMemoryCheckpointHooks hooks;
    hooks.set = [&](const char* name, int64_t expected) { checkpoints.emplace_back(name, expected); };
    hooks.close = [&] { ++closed; };
    SetMemoryCheckpointHooks(hooks);
    {
        TPreloadedPicManager pool;
        pool.StartThreads(2, 4096);
    }
    SetMemoryCheckpointHooks({});
    const std::vector<std::pair<std::string, int64_t>> expected{{"Preloader Block 2", 4096},
                                                                {"Preloader Block 2", 4096}};
    EXPECT_EQ(checkpoints, expected);
    EXPECT_EQ(closed, 2);
}

TEST(TPreloadedPicManager, FrontBeatsMinusOneAndPauseHoldsTheQueue)
{
    TPreloadedPicManager pool;
    auto a = MakePicture("a.png", -1);
    auto b = MakePicture("b.png", 7);
    pool.Enqueue(a.get());
    pool.Enqueue(b.get());
    EXPECT_EQ(pool.TakeNext(), nullptr); // paused from the start
    EXPECT_EQ(a->GetPreloadState(), ePreloadQueued);
    pool.MoveToFront(b.get());
    EXPECT_EQ(b->GetPreloadPriority(), -2);
    pool.Resume();
    EXPECT_EQ(pool.TakeNext(), b.get());
    // Queuing a picture that is queued or decoding changes nothing.
    pool.Enqueue(a.get());
    pool.Enqueue(b.get());
    EXPECT_EQ(pool.GetQueueLength(), 1u);
    EXPECT_EQ(pool.TakeNext(), a.get());
    EXPECT_EQ(pool.TakeNext(), nullptr);
}

TEST(TPreloadedPicManager, ThreadsDecodeWhatWasQueuedWhilePaused)
{
    TTempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir / ("p" + std::to_string(i) + ".png"));
        WritePng(paths.back(), 20 + i, 10);
    }
    TPreloadScope scope(2);
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    for (const auto& path : paths) {
        pictures.push_back(MakePicture(path, 0));
        scope.pool.Enqueue(pictures.back().get());
    }
    EXPECT_EQ(scope.pool.GetQueueLength(), 3u);
    EXPECT_FALSE(scope.pool.IsIdle());
    scope.pool.Resume();
    size_t finished = 0;
    while (finished < 3)
        finished += FinishDecoded(scope.pool);
    EXPECT_TRUE(scope.pool.IsIdle());
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(pictures[i]->GetSprite(), nullptr) << i;
        EXPECT_EQ(pictures[i]->GetSprite()->m_nWidth, 20 + int(i));
        EXPECT_EQ(pictures[i]->GetPreloadState(), ePreloadDone);
        EXPECT_EQ(pictures[i]->GetData(), nullptr);
    }
    EXPECT_EQ(scope.renderer.uploads, 3);
    // Queuing a picture whose sprite is cached only shares the sprite.
    auto again = MakePicture(paths[0]);
    scope.pool.Enqueue(again.get());
    EXPECT_EQ(again->GetPreloadState(), ePreloadNone);
    EXPECT_EQ(again->GetSprite(), pictures[0]->GetSprite());
}

TEST(TPreloadedPicManager, FullBlockWaitsForTexturesThenRestarts)
{
    TTempDir dir;
    const std::string path = dir / "big.png";
    WritePng(path, 1024, 1024);
    TPreloadScope scope(1, kDefaultBlock);
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.push_back(MakePicture(path, i));
        scope.pool.Enqueue(pictures.back().get());
    }
    scope.pool.Resume();
    const std::vector<TPictureIO*> firstFour = CollectWithoutFinishing(scope.pool, 4);
    TPicturePreloader& thread = *scope.pool.GetThreads()[0];
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(firstFour[i], pictures[i].get());
        EXPECT_EQ(firstFour[i]->GetData(), thread.GetBlock().m_pBase + int64_t(i) * 4 * 1024 * 1024);
    }
    // The fifth cannot be decoded while the four wait for their textures.
    const int state = pictures[4]->GetPreloadState();
    EXPECT_TRUE(state == ePreloadQueued || state == ePreloadDecoding) << state;
    EXPECT_EQ(thread.GetDecodedCount(), 4u);
    EXPECT_FALSE(scope.pool.IsIdle()) << "four wait for their textures";
    for (TPictureIO* picture : firstFour)
        ASSERT_TRUE(picture->CreateTexture(false));
    EXPECT_EQ(thread.GetDecodedCount(), 0u);
    const std::vector<TPictureIO*> fifth = CollectWithoutFinishing(scope.pool, 1);
    ASSERT_EQ(fifth[0], pictures[4].get());
    EXPECT_EQ(fifth[0]->GetData(), thread.GetBlock().m_pBase);
    EXPECT_FALSE(scope.pool.IsIdle()) << "taken but without its texture";
    EXPECT_TRUE(fifth[0]->CreateTexture(false));
    EXPECT_TRUE(scope.pool.IsIdle());
}

TEST(TPreloadedPicManager, PictureLargerThanTheBlockGetsNoTexture)
{
    TTempDir dir;
    const std::string path = dir / "huge.png";
    WritePng(path, 3000, 2000);
    TPreloadScope scope(1, kDefaultBlock);
    TLogCapture log(eLogError);
    auto picture = MakePicture(path, 0);
    scope.pool.Enqueue(picture.get());
    scope.pool.Resume();
    const auto taken = CollectWithoutFinishing(scope.pool, 1);
    EXPECT_FALSE(taken[0]->CreateTexture(false));
    EXPECT_EQ(picture->GetPreloadState(), ePreloadDone);
    EXPECT_TRUE(log.Contains("Could not reserve memory (23437 KB) for image '"));
    EXPECT_TRUE(log.Contains("huge.png'. Largest available memory block is 16384 KB."));
    // Drawing does not load it on the main thread either.
    TPaintControl control;
    TPaintControl::SetCurrent(&control);
    picture->Draw(1.0f, 0xFFFFFF);
    TPaintControl::SetCurrent(nullptr);
    EXPECT_EQ(picture->GetSprite(), nullptr);
    EXPECT_EQ(scope.renderer.uploads, 0);
}

TEST(TPreloadedPicManager, WaitForPreloadTakesAQueuedPictureOrWaitsForItsThread)
{
    TTempDir dir;
    const std::string a = dir / "a.png", b = dir / "b.png";
    WritePng(a, 30, 20);
    WritePng(b, 40, 20);
    TPreloadScope scope(1);
    auto queued = MakePicture(a, 0);
    scope.pool.Enqueue(queued.get());
    // Still queued (paused): loaded here at once, out of preloading.
    EXPECT_TRUE(queued->WaitForPreload(false));
    EXPECT_EQ(queued->GetPreloadState(), ePreloadNone);
    EXPECT_EQ(scope.pool.GetQueueLength(), 0u);

    auto decoded = MakePicture(b, 0);
    scope.pool.Enqueue(decoded.get());
    scope.pool.Resume();
    WaitUntilState(*decoded, ePreloadDecoded);
    EXPECT_TRUE(decoded->WaitForPreload(false));
    EXPECT_EQ(decoded->GetSprite()->m_nWidth, 40);
    EXPECT_EQ(decoded->GetPreloadState(), ePreloadDone);
}

TEST(TPreloadedPicManager, RemoveOfADecodingPictureReturnsAfterTheHandOver)
{
    TTempDir dir;
    const std::string path = dir / "r.png";
    WritePng(path, 1500, 1500);
    TPreloadScope scope(1);
    auto picture = MakePicture(path, 0);
    scope.pool.Enqueue(picture.get());
    scope.pool.Resume();
    while (picture->GetPreloadState() == ePreloadQueued)
        std::this_thread::yield();
    scope.pool.Remove(picture.get());
    EXPECT_EQ(picture->GetPreloadState(), ePreloadDone);
    EXPECT_TRUE(scope.pool.TakeDecoded().empty());
    EXPECT_EQ(scope.pool.GetThreads()[0]->GetDecodedCount(), 0u);
    // Queued again, it is decoded again.
    scope.pool.Enqueue(picture.get());
    EXPECT_FALSE(picture->IsPreloadCancelled());
    const auto taken = CollectWithoutFinishing(scope.pool, 1);
    ASSERT_EQ(taken[0], picture.get());
    EXPECT_TRUE(picture->CreateTexture(false));
    EXPECT_EQ(picture->GetSprite()->m_nWidth, 1500);
}

TEST(TPreloadedPicManager, RemoveWhileWaitingForSpaceGivesThePictureUp)
{
    TTempDir dir;
    const std::string path = dir / "s.png";
    WritePng(path, 512, 512);
    // Room for one picture.
    TPreloadScope scope(1, 512 * 512 * 4);
    auto first = MakePicture(path, 0);
    auto second = MakePicture(path, 1);
    scope.pool.Enqueue(first.get());
    scope.pool.Enqueue(second.get());
    scope.pool.Resume();
    const auto taken = CollectWithoutFinishing(scope.pool, 1);
    WaitUntilState(*second, ePreloadDecoding);
    scope.pool.Remove(second.get());
    EXPECT_EQ(second->GetPreloadState(), ePreloadDone);
    EXPECT_TRUE(taken[0]->CreateTexture(false));
    EXPECT_TRUE(scope.pool.TakeDecoded().empty());
    EXPECT_TRUE(BecomesIdle(scope.pool)) << "the given-up picture still counts as decoding";
}

TEST(TPreloadedPicManager, RemoveAllLeavesHeldPicturesToThePool)
{
    TTempDir dir;
    const std::string path = dir / "l.png";
    WritePng(path, 64, 64);
    TPreloadScope scope(1);
    std::vector<TPictureIO*> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(MakePicture(path, i).release());
        scope.pool.Enqueue(frames.back());
    }
    scope.pool.Resume();
    WaitUntilState(*frames[0], ePreloadDecoded);
    scope.pool.Pause();
    // Frame 0 decoded, frame 1 perhaps decoding, the rest queued or decoded.
    std::vector<TPictureIO*> list = frames;
    scope.pool.RemoveAll(list);
    EXPECT_EQ(std::find(list.begin(), list.end(), frames[0]), list.end());
    for (TPictureIO* picture : list) {
        EXPECT_EQ(picture->GetPreloadState(), ePreloadDone);
        delete picture;
    }
    // The pool deletes the others once their thread is through (ASan checks for leaks).
    EXPECT_EQ(scope.pool.GetCancelledCount(), 4 - list.size());
    while (scope.pool.GetCancelledCount() > 0)
        EXPECT_TRUE(scope.pool.TakeDecoded().empty());
    EXPECT_EQ(scope.pool.GetThreads()[0]->GetDecodedCount(), 0u);
}

TEST(TPreloadedPicManager, RandomWorkOnFourThreadsRunsClean)
{
    TTempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir / ("x" + std::to_string(i) + ".png"));
        WritePng(paths.back(), 40 + 10 * i, 30);
    }
    TPreloadScope scope(4, 64 * 1024);
    scope.pool.Resume();
    std::mt19937 random(1234);
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    for (int i = 0; i < 24; ++i)
        pictures.push_back(MakePicture(paths[size_t(i) % paths.size()]));
    for (int step = 0; step < 600; ++step) {
        TPictureIO* picture = pictures[random() % pictures.size()].get();
        switch (random() % 6) {
        case 0:
        case 1:
            picture->ReleaseTexture();
            picture->SetPreloadPriority(int(random() % 5) - 1);
            scope.pool.Enqueue(picture);
            break;
        case 2:
            scope.pool.Remove(picture);
            break;
        case 3: {
            // A short-lived animation's frames, withdrawn as a list.
            std::vector<TPictureIO*> frames;
            for (int i = 0; i < 3; ++i)
                frames.push_back(MakePicture(paths[size_t(i)], i).release());
            scope.pool.EnqueueAll(frames);
            scope.pool.RemoveAll(frames);
            for (TPictureIO* frame : frames)
                delete frame;
            break;
        }
        default:
            FinishDecoded(scope.pool);
            break;
        }
    }
    for (auto& picture : pictures)
        scope.pool.Remove(picture.get());
    // Collect what the threads still hold (withdrawn frames are deleted there).
    for (int i = 0; i < 50; ++i)
        FinishDecoded(scope.pool);
}

// The main thread waits for, queues again and reloads pictures while the threads
// prepare and decode them; each picture ends with its own file's texture. The sanitizer
// trees report any touch of a picture's fields that its thread owns at that moment.
TEST(TPreloadedPicManager, MainThreadWaitsForPicturesTheThreadsHold)
{
    TTempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(dir / ("w" + std::to_string(i) + ".png"));
        WritePng(paths.back(), 120 + i, 90);
    }
    // Room for a few pictures per thread: threads also wait for space and give pictures up.
    TPreloadScope scope(4, 4 * 126 * 90 * 4);
    scope.pool.Resume();
    std::mt19937 random(4321);
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.push_back(MakePicture(paths[size_t(i) % paths.size()]));
    for (int round = 0; round < 150; ++round) {
        for (auto& picture : pictures)
            picture->ReleaseTexture();
        // Without cached sprites every picture is queued and decoded again.
        scope.renderer.ReleaseSpriteCache();
        for (size_t i = 0; i < pictures.size(); ++i) {
            pictures[i]->SetPreloadPriority(int(i));
            scope.pool.Enqueue(pictures[i].get());
        }
        std::vector<size_t> order(pictures.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i : order) {
            TPictureIO& picture = *pictures[i];
            switch (random() % 4) {
            case 0:
                // Queued again while a thread may hold it: nothing changes.
                scope.pool.Enqueue(&picture);
                break;
            case 1:
                // Withdrawn (perhaps from its thread), then loaded here.
                scope.pool.Remove(&picture);
                picture.ReleaseTexture();
                break;
            default:
                break;
            }
            ASSERT_TRUE(picture.WaitForPreload(false)) << round << " " << i;
            EXPECT_EQ(picture.GetSprite()->m_nWidth, 120 + int(i % paths.size())) << round << " " << i;
        }
        FinishDecoded(scope.pool);
    }
    for (auto& picture : pictures)
        scope.pool.Remove(picture.get());
    EXPECT_TRUE(BecomesIdle(scope.pool));
}

// Pixels kept in the renderer's block by a picture that ended its preloading: the reset
// that lets the picture load again must not leave them looking like heap pixels.
TEST(TPreloadedPicManager, ResetForgetsPixelsKeptInABlock)
{
    TTempDir dir;
    const std::string path = dir / "k.png";
    WritePng(path, 16, 8);
    TPreloadScope scope(1);
    auto picture = MakePicture(path);
    scope.pool.Enqueue(picture.get());
    // Loaded here while still queued, keeping its pixels: they lie in the renderer's block.
    ASSERT_TRUE(picture->Load(FromUTF8(path), 1));
    ASSERT_EQ(picture->GetPreloadState(), ePreloadDone);
    ASSERT_EQ(picture->GetMemoryBlock(), scope.renderer.GetTextureMemory());
    ASSERT_EQ(picture->GetData(), scope.renderer.GetTextureMemory()->m_pBase);
    ResetLoadedPictures();
    EXPECT_EQ(picture->GetPreloadState(), ePreloadNone);
    EXPECT_EQ(picture->GetMemoryBlock(), nullptr);
    EXPECT_EQ(picture->GetData(), nullptr);
    // Freed as heap pixels these would be a pointer into the block.
    picture->Unload();
    // Drawn again, it loads its own pixels.
    ASSERT_TRUE(picture->WaitForPreload(false));
    EXPECT_EQ(picture->GetSprite()->m_nWidth, 16);
}

// A picture collected but not finished yet still counts in its thread's list: withdrawing
// or deleting it there must take it out, or the thread's block never restarts.
TEST(TPreloadedPicManager, WithdrawingACollectedPictureFreesItsThreadsList)
{
    TTempDir dir;
    const std::string path = dir / "c.png";
    WritePng(path, 512, 512);
    enum { kRemove, kDelete, kRemoveAll };
    for (const int how : {kRemove, kDelete, kRemoveAll}) {
        // Room for one picture: the second waits until the first has left the list.
        TPreloadScope scope(1, 512 * 512 * 4);
        auto first = MakePicture(path, 0);
        auto second = MakePicture(path, 1);
        scope.pool.Enqueue(first.get());
        scope.pool.Enqueue(second.get());
        scope.pool.Resume();
        const auto taken = CollectWithoutFinishing(scope.pool, 1);
        ASSERT_EQ(taken[0], first.get()) << how;
        ASSERT_EQ(first->GetPreloadState(), ePreloadTaken) << how;
        if (how == kRemove) {
            scope.pool.Remove(first.get());
            EXPECT_EQ(first->GetPreloadState(), ePreloadDone) << how;
        } else if (how == kDelete) {
            first.reset();
        } else {
            std::vector<TPictureIO*> list{first.get()};
            scope.pool.RemoveAll(list);
            EXPECT_EQ(list.size(), 1u) << "the caller still owns it";
            EXPECT_EQ(first->GetPreloadState(), ePreloadDone) << how;
        }
        ASSERT_EQ(scope.pool.GetThreads()[0]->GetDecodedCount(), 0u) << how;
        // The thread restarts its block for the second picture.
        const auto next = CollectWithoutFinishing(scope.pool, 1);
        ASSERT_EQ(next[0], second.get()) << how;
        EXPECT_TRUE(second->CreateTexture(false)) << how;
        EXPECT_TRUE(BecomesIdle(scope.pool)) << how;
    }
}

// Failed pictures are reset (the container set changed) while threads hold them; the
// thread sanitizer tree reports an unguarded touch of the failed mark.
TEST(TPreloadedPicManager, ResetOfFailedPicturesWhileThreadsHoldThem)
{
    TTempDir dir;
    const std::string missing = dir / "missing.png";
    TLogCapture log;
    TPreloadScope scope(4);
    scope.pool.Resume();
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    for (int i = 0; i < 16; ++i)
        pictures.push_back(MakePicture(missing, i));
    for (int round = 0; round < 40; ++round) {
        for (auto& picture : pictures) {
            picture->ReleaseTexture();
            // Fails here, which lists it for the reset.
            EXPECT_FALSE(picture->Load(FromUTF8(missing), 0));
        }
        for (auto& picture : pictures)
            scope.pool.Enqueue(picture.get());
        // Reset as soon as a thread holds one of them.
        while (pictures[0]->GetPreloadState() == ePreloadQueued)
            std::this_thread::yield();
        ResetLoadedPictures();
        while (!scope.pool.IsIdle())
            FinishDecoded(scope.pool);
        for (auto& picture : pictures)
            EXPECT_EQ(picture->GetPreloadState(), ePreloadDone) << round;
    }
}

TEST(TPreloadedPicManager, PictureDestroyedWhileItsThreadFailsLeavesNoTraceForTheReset)
{
    // A WebP file of an unknown layout: the thread reads all of it before the header
    // fails, which leaves the main thread time to destroy the picture meanwhile.
    TTempDir dir;
    const std::string path = dir / "slow.webp";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("RIFF\x10\x00\x00\x00WEBPABCD", 16);
        const std::string filler(16 * 1024 * 1024, 'x');
        out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    }
    TLogCapture log;
    TPreloadScope scope(1);
    scope.pool.Resume();
    for (int round = 0; round < 3; ++round) {
        auto picture = MakePicture(path, 0);
        scope.pool.Enqueue(picture.get());
        WaitUntilState(*picture, ePreloadDecoding);
        picture.reset();
        // Reaches every picture listed as failed: the destroyed one must not be among them.
        ResetLoadedPictures();
    }
    EXPECT_TRUE(BecomesIdle(scope.pool));
}
