// 3D model drawing in a real window (run under Xvfb with Mesa's software renderer: `xvfb-run -a`
// with SDL_VIDEODRIVER=x11): a skinned test model drawn with occlusion and a 40-texel outline
// (20 passes) against the same model drawn with every feature off. The test models are written
// by tools/make-models.py at run time.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "graphicslib/glFunctions.h"
#include "graphicslib/subsystemGL.h"
#include "qjcommon/models/model.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"
#include "support/glwindow.h"

namespace
{

using namespace qjbench;

// Each setup step that fails returns early and leaves `plain` and `featured` null. `DrawLoop`
// tests for that, so a machine without a window, GL or the model tool gets a skipped benchmark and
// not a crash.
struct TModelDrawBench
{
    TModelDrawBench()
    {
        if (!window.IsReady())
            return;
        gl.width = gl.height = 64;
        if (!gl.Init())
            return;
        SetGraphicsSubSystem(&gl);
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qj_bench_models";
        const std::string command = std::string("python3 ") + QJ_MODEL_TOOL + " tests '" + dir.string() + "'";
        if (std::system(command.c_str()) != 0)
            return;
        plain = Make((dir / "skinned60.gltf").string(), false);
        // Both models come from the same file, so the two benchmarks differ only in the outfit
        // settings chosen by `features`.
        featured = Make((dir / "skinned60.gltf").string(), true);
    }
    ~TModelDrawBench()
    {
        // The models go while `gl` is still the current graphics subsystem. Left to the member
        // destructors, they would go only after it had been reset to null.
        plain.reset();
        featured.reset();
        SetGraphicsSubSystem(nullptr);
    }
    // Creates a new outfit on each call, so the settings of one model don't reach the other.
    // Returns null if the import or the read fails.
    std::unique_ptr<TModel> Make(const std::string& path, bool features)
    {
        TZorObjRef outfit = game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetInt(XmlId::OutfitModelScaleFactor, 100, 0);
        outfit.SetInt(XmlId::OutfitLightColor, 0xFFFFFF, 0);
        outfit.SetFloat(XmlId::OutfitLightPosZ, 1.0f, 0);
        outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, features ? 100 : 0, 0);
        outfit.SetBool(XmlId::OutfitModelShowOutline, features, 0);
        // The width is 40 for both models; the flag set above turns the outline on or off.
        outfit.SetInt(XmlId::OutfitModelOutlineWidth, 40, 0);
        auto model = std::make_unique<TModel>();
        if (!model->Import(FromUTF8(path), outfit) || !model->Read())
            return nullptr;
        model->Update(-90);
        return model;
    }

    // The order of these members matters: `gl` is constructed from the window, and destruction in
    // reverse order keeps the window alive until `gl` is gone.
    TTestGLWindow window{64, 64};
    TGraphicsSubSystemGL gl{window.Get()};
    TGloamcrestGame game;
    std::unique_ptr<TModel> plain;
    std::unique_ptr<TModel> featured;
};

TModelDrawBench& Bench()
{
    // Built on the first call, which comes from a benchmark function before its timed loop starts.
    static TModelDrawBench s_bench;
    return s_bench;
}

void DrawLoop(benchmark::State& state, TModel* model)
{
    if (!model) {
        state.SkipWithError("no window or no model (run under Xvfb)");
        return;
    }
    int time = 0, frame = 0;
    for (auto _ : state) {
        model->Draw(time, 0.0, &frame);
        // Waits until the GL commands have completed, so that an iteration's time includes the
        // rendering and not just the queuing of commands.
        GL().glFinish();
        // Each draw gets a later time, 0, 16, 32 and so on, so the loop doesn't repeat one fixed
        // pose time.
        time += 16;
    }
}

void BM_DrawFeatured(benchmark::State& state)
{
    DrawLoop(state, Bench().featured.get());
}

void BM_DrawPlain(benchmark::State& state)
{
    DrawLoop(state, Bench().plain.get());
}

void RegisterAll()
{
    Compare("model_draw", "model draw (`TModel::Draw`), occlusion and outline width 40 (20 passes)",
            "skinned model of 60 bones, 1024 x 1024 targets", "the same draw with every feature off",
            TimeAtMost(6.0), BM_DrawFeatured, BM_DrawPlain);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
