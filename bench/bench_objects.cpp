// Managed scene objects: Render of 300 objects without a render hook against plain picture
// draws of the same pictures on one recording renderer, and ContainsPoint over 1000 objects
// with 50-point borders at a point on empty space against an even-odd test of every border.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"
#include "support/recordingrenderer.h"

namespace
{

using namespace qjbench;

constexpr int kDrawnObjects = 300;
constexpr int kHitObjects = 1000;
constexpr int kBorderPoints = 50;

// The scene shared by all four benchmarks. `control` is constructed with the address of `game`, so
// `game` must stay declared before it.
struct TBenchScene {
    TBenchScene() : control(&game)
    {
        SetPlayerMode(true);
        // Registers the address of a member, which stays valid because `Scene` never deletes the
        // object.
        TPaintControl::SetCurrent(&paint);
        std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
        for (int n = 0; n < kDrawnObjects; ++n) {
            auto picture = std::make_unique<TPictureIO>();
            picture->CreateTextureFromPixels(pixels.data(), 16, 16, 4);
            auto object = std::make_unique<TManagedObject>(game.CreateObject(eObjects, TZorObjRef(), -1));
            // The object gets a plain pointer while `pictures` keeps the ownership. Moving the
            // `unique_ptr` into the vector below leaves the picture itself where it is.
            object->SetPicture(picture.get());
            pictures.push_back(std::move(picture));
            drawn.push_back(std::move(object));
        }
        // Borders: circles of 50 points in a grid of 40 x 25 cells of 100 pixels; the point
        // probed lies between the cells.
        for (int n = 0; n < kHitObjects; ++n) {
            // Object 41, for example, is in column 1 of row 1 and gets its centre at (150, 150).
            // With a radius of 45 in cells of 100, neighbouring circles stay 10 pixels apart.
            const int cx = (n % 40) * 100 + 50;
            const int cy = (n / 40) * 100 + 50;
            std::vector<wxPoint> border;
            for (int k = 0; k < kBorderPoints; ++k) {
                // Point 0 lies at (cx + 45, cy) and point 49 one step short of it, so the first
                // point isn't repeated at the end.
                const double a = 2.0 * 3.14159265358979 * k / kBorderPoints;
                border.emplace_back(cx + TruncateToInt(45.0 * std::cos(a)),
                                    cy + TruncateToInt(45.0 * std::sin(a)));
            }
            auto object = std::make_unique<TManagedObject>(game.CreateObject(eObjects, TZorObjRef(), -1));
            object->SetPolygon(border);
            // Keeps the polygons as the object returns them, so that the baseline tests the same
            // borders as `ContainsPoint`.
            borders.push_back(object->GetPolygons());
            hit.push_back(std::move(object));
        }
    }
    TGloamcrestGame game;
    TFakeGameControl control;
    TRecordingRenderer renderer;
    TPaintControl paint;
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    std::vector<std::unique_ptr<TManagedObject>> drawn;
    std::vector<std::unique_ptr<TManagedObject>> hit;
    std::vector<TPolygonList> borders;
};

TBenchScene& Scene()
{
    // Allocated and never deleted, so no destructor of the scene runs at exit, when other statics
    // may already be gone.
    static TBenchScene* s_scene = new TBenchScene;
    return *s_scene;
}

// Row 12 has its centres at y = 1250, and columns 11 and 12 have theirs at x = 1150 and 1250.
// Their circles end at 1195 and begin at 1205, so x = 1200 misses both by 5 pixels, although it is
// level with their centres.
const wxPoint kEmptySpace(1200, 1250);

void RenderObjects(benchmark::State& state)
{
    TBenchScene& scene = Scene();
    for (auto _ : state) {
        for (const auto& object : scene.drawn)
            object->Render();
        // Emptied in every iteration so that the recorded draws don't pile up over the run.
        // `DrawPictures` does the same, which keeps this cost on both sides.
        scene.renderer.draws.clear();
    }
}

void DrawPictures(benchmark::State& state)
{
    TBenchScene& scene = Scene();
    for (auto _ : state) {
        for (const auto& picture : scene.pictures)
            picture->Draw(1.0f, 0xFFFFFFFFu);
        scene.renderer.draws.clear();
    }
}

void HitObjects(benchmark::State& state)
{
    TBenchScene& scene = Scene();
    int hits = 0;
    for (auto _ : state)
        for (const auto& object : scene.hit)
            hits += object->ContainsPoint(kEmptySpace) ? 1 : 0;
    // A hit would mean that the grid and the probe no longer fit together and that the time isn't
    // that of a miss. Reading the sum here also keeps the calls from being optimised away.
    if (hits != 0)
        state.SkipWithError("the probe hit an object");
}

// Tests the probe against each of the 1000 stored borders directly, without going through the
// objects. The sum is only kept alive for the optimiser; the check for hits is in `HitObjects`.
void EvenOddEveryBorder(benchmark::State& state)
{
    TBenchScene& scene = Scene();
    int hits = 0;
    for (auto _ : state)
        for (const TPolygonList& border : scene.borders)
            hits += IsPointInPolygons(kEmptySpace, border) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
}

} // namespace

int main(int argc, char** argv)
{
    // Builds the scene before any benchmark runs, so the first one doesn't have to set it up.
    Scene();
    Compare("objects_render", "`TManagedObject::Render` without render hook", "300 objects with a picture",
            "plain `TPictureIO::Draw` of the same 300 pictures", TimeAtMost(1.2), RenderObjects,
            DrawPictures);
    Compare("objects_hit", "`ContainsPoint` at a point on empty space", "1000 objects, 50-point borders",
            "even-odd test of every border", SpeedAtLeast(10.0), HitObjects, EvenOddEveryBorder);
    return RunComparisons(argc, argv);
}
