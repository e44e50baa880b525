// Scenes: the per-frame draw order of 500 static objects and 20 characters against a stable
// sort of all 520 items, and the hit test of a point that misses 500 objects with 50-point
// borders against a plain even-odd test of every border.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "qjcommon/geometry.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"

namespace
{

using namespace qjbench;

// Both comparisons run over one scene that is built once and does not change while it is timed.
// TBenchScenes creates the game objects, lets the scene load them, and then takes copies of the
// draw list and the borders. The engine functions work on the scene itself, and the baselines work
// on those copies, so both sides see the same objects.
constexpr int kStatics = 500;
constexpr int kMovers = 20;
constexpr int kBorderPoints = 50;

// Puts characters into the scene by setting the inherited list directly. The pointers are
// borrowed: TBenchScenes owns the characters.
class TBenchSceneObject : public TGScene
{
  public:
    void SetCharacters(const std::vector<TGCharacter*>& characters) { m_characters = characters; }
};

struct TBenchScenes {
    TBenchScenes() : control(&game)
    {
        SetPlayerMode(true);
        const TZorObjRef row = game.CreateObject(eScenes, game.GetMainObject(), XmlId::GameSceneLinks);
        // Circles of 50 points in a grid of 25 x 20 cells of 100 pixels; the probe lies between.
        for (int n = 0; n < kStatics; ++n) {
            const TZorObjRef object = game.CreateObject(eObjects, row, XmlId::SceneObjects);
            // Scatters the values so that they do not rise with creation order: 0, 919, 838 and so
            // on. No two of the 500 are equal, since 7919 shares no factor with 1000.
            object.SetInt(XmlId::ObjectCenter, (n * 7919) % 1000, 0);
            // Object 27 falls in column 2, row 1, with its centre at (250, 150). A radius of 45 in
            // cells of 100 leaves about 10 pixels between neighbours.
            const int cx = (n % 25) * 100 + 50, cy = (n / 25) * 100 + 50;
            std::vector<wxPoint> border;
            for (int k = 0; k < kBorderPoints; ++k) {
                const double a = 2.0 * 3.14159265358979 * k / kBorderPoints;
                border.emplace_back(cx + TruncateToInt(45.0 * std::cos(a)), cy + TruncateToInt(45.0 * std::sin(a)));
            }
            object.SetPoints(XmlId::ObjectPolygon, border, 0);
        }
        const TZorObjRef outfit = game.CreateObject(eOutfits, TZorObjRef(), -1);
        std::vector<TGCharacter*> movers;
        for (int n = 0; n < kMovers; ++n) {
            const TZorObjRef character = game.CreateObject(eCharacters, TZorObjRef(), -1);
            character.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
            characters.push_back(std::make_unique<THCharacter>(character, row));
            characters.back()->SetPosition(100, (n * 104729) % 1000);
            movers.push_back(characters.back().get());
        }
        scene.Assign(row.GetPtr());
        scene.CreateObjects();
        scene.SetCharacters(movers);
        // The order of these calls matters: objects and characters must be in place before the
        // draw order is worked out, and the list is copied right after.
        scene.UpdateDrawOrder();
        items.assign(scene.GetDrawList().begin(), scene.GetDrawList().end());
        // Reversed, so that the baseline's sort does not start from a list that is already in
        // order.
        std::reverse(items.begin(), items.end());
        for (THObject* object : scene.GetObjects())
            borders.push_back(object->GetPolygons());
    }
    // Declared before control, which takes its address in the constructor.
    TGloamcrestGame game;
    TFakeGameControl control;
    std::vector<std::unique_ptr<THCharacter>> characters;
    TBenchSceneObject scene;
    std::vector<TManagedObject*> items;
    std::vector<TPolygonList> borders;
};

TBenchScenes& Scenes()
{
    static TBenchScenes* s_scenes = new TBenchScenes;
    return *s_scenes;
}

// Lies where four cells meet. The nearest centres, such as (1150, 950), are about 70.7 pixels
// away, well outside their radius of 45.
const wxPoint kEmptySpace(1200, 1000);

void UpdateDrawOrder(benchmark::State& state)
{
    TBenchScenes& scenes = Scenes();
    for (auto _ : state) {
        scenes.scene.UpdateDrawOrder();
        benchmark::DoNotOptimize(scenes.scene.GetDrawList().data());
    }
}

void StableSortAll(benchmark::State& state)
{
    TBenchScenes& scenes = Scenes();
    std::vector<TManagedObject*> list;
    for (auto _ : state) {
        // Each iteration sorts a fresh copy; otherwise all but the first would sort a sorted list.
        // The copy is part of the measured time.
        list = scenes.items;
        std::stable_sort(list.begin(), list.end(), TManagedObject::CompareSortY);
        benchmark::DoNotOptimize(list.data());
    }
}

void HitTestScene(benchmark::State& state)
{
    TBenchScenes& scenes = Scenes();
    int hits = 0;
    for (auto _ : state)
        hits += scenes.scene.HitTest(kEmptySpace) ? 1 : 0;
    // A hit would mean that the timed case was not the intended miss, so the result is marked as
    // an error.
    if (hits != 0)
        state.SkipWithError("the probe hit an object");
}

void EvenOddEveryBorder(benchmark::State& state)
{
    TBenchScenes& scenes = Scenes();
    int hits = 0;
    // Tests all 500 borders with no early exit, and the sum keeps the compiler from dropping the
    // calls.
    for (auto _ : state)
        for (const TPolygonList& border : scenes.borders)
            hits += IsPointInPolygons(kEmptySpace, border) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
}

} // namespace

int main(int argc, char** argv)
{
    // Builds the scene before any benchmark runs, so the set-up does not fall into the first one.
    Scenes();
    Compare("scene_draw_order", "`TGScene::UpdateDrawOrder`", "500 static objects, 20 characters",
            "`std::stable_sort` of all 520 items", SpeedAtLeast(2.0), UpdateDrawOrder, StableSortAll);
    Compare("scene_hit_test", "`TGScene::HitTest` of a point on empty space", "500 objects, 50-point borders",
            "even-odd test of every border", TimeAtMost(1.5), HitTestScene, EvenOddEveryBorder);
    return RunComparisons(argc, argv);
}
