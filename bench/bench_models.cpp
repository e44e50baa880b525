// 3D model benchmarks: posing a skeleton with time moving forward, where the key search resumes
// from the keys found last, beside the same poses at random times, where it starts over. And the
// import of the sample's and the tests' models (made by tools/make-models.py at run time) through
// the model cache, a trial in the worker process and the import, beside the model library's own
// import of the same bytes; and the first import of a process, which starts the worker, beside
// the library's import in a process of its own likewise.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjcommon/models/modelCache.h"
#include "qjcommon/models/modelImport.h"
#include "support/benchtable.h"
#include "support/modelscenes.h"

namespace
{

using namespace qjbench;
using namespace modelscenes;

constexpr int kChannels = 60;
constexpr int kKeys = 500;

/// A root with 60 bone nodes, each animated by 500 keys of every kind, one per tick.
aiScene& AnimatedScene()
{
    static aiScene* s_scene = [] {
        aiNode* root = MakeNode("root");
        std::vector<TChannelSpec> channels;
        for (int c = 0; c < kChannels; ++c) {
            const std::string name = "bone" + std::to_string(c);
            AddChild(root, MakeNode(name));
            TChannelSpec spec{name, {}, {}, {}};
            for (int k = 0; k < kKeys; ++k) {
                const float f = float(k) / float(kKeys);
                spec.positions.push_back({double(k), aiVector3D(f, float(c), 0.0f)});
                spec.rotations.push_back({double(k), aiQuaternion(aiVector3D(0, 0, 1), f)});
                spec.scalings.push_back({double(k), aiVector3D(1.0f + f)});
            }
            channels.push_back(std::move(spec));
        }
        aiScene* scene = MakeScene({}, {}, root).release();
        AddAnimation(*scene, double(kKeys), channels);
        return scene;
    }();
    return *s_scene;
}

void BM_AnimateForward(benchmark::State& state)
{
    TModelAnimator animator(&AnimatedScene(), 0);
    int time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.Animate(time, 1000.0));
        time = (time + 1) % kKeys;
    }
}

void BM_AnimateRandom(benchmark::State& state)
{
    TModelAnimator animator(&AnimatedScene(), 0);
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> pick(0, kKeys - 1);
    std::vector<int> times(4096);
    for (int& t : times)
        t = pick(generator);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.Animate(times[next], 1000.0));
        next = (next + 1) % times.size();
    }
}

/// The model files of the tests and of the sample game, made once in a temporary folder.
const std::vector<std::string>& ModelFiles()
{
    static const std::vector<std::string> s_files = [] {
        std::vector<std::string> files;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qj_bench_import_models";
        const std::string tool = std::string("python3 ") + QJ_MODEL_TOOL;
        if (std::system((tool + " tests '" + dir.string() + "'").c_str()) != 0 ||
            std::system((tool + " moth '" + dir.string() + "'").c_str()) != 0)
            return files;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".gltf")
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }();
    return s_files;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// The model library's own import of the file, with the player's flags, as the player's
/// import does it after its trial: from the bytes in memory.
bool LibraryImport(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    const aiScene* scene =
        aiImportFileFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), ModelImportFlags(), "");
    if (!scene)
        return false;
    aiReleaseImport(scene);
    return true;
}

void BM_ImportThroughCache(benchmark::State& state)
{
    const std::vector<std::string>& files = ModelFiles();
    if (files.empty()) {
        state.SkipWithError("the models could not be made");
        return;
    }
    TModelFileCache cache;
    for (auto _ : state) {
        for (const std::string& file : files)
            if (!cache.Load(FromUTF8(file), TZorObjRef())) {
                state.SkipWithError("a model did not import");
                return;
            }
        cache.DestroyAll();
    }
    state.counters["models"] = static_cast<double>(files.size());
}

void BM_LibraryImport(benchmark::State& state)
{
    const std::vector<std::string>& files = ModelFiles();
    for (auto _ : state)
        for (const std::string& file : files)
            if (!LibraryImport(file)) {
                state.SkipWithError("a model did not import");
                return;
            }
}

/// A process forked before anything was imported, so that its own children start without a
/// worker: each request (one byte, 't' for a trial import, 'l' for the library's) forks a child
/// that imports the sample's moth that way and ends; the answer is one byte, 1 when it did.
struct TFirstImportForker {
    explicit TFirstImportForker(std::string file) : m_strFile(std::move(file))
    {
        if (m_strFile.empty())
            return;
        int requests[2], answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0)
            return;
        const pid_t forker = fork();
        if (forker == 0) {
            close(requests[1]);
            close(answers[0]);
            // Ends at 'q': the trial worker of this process, forked with the pipes open, keeps
            // the request pipe from ever reporting its end.
            char kind = 0;
            while (read(requests[0], &kind, 1) == 1 && kind != 'q') {
                const pid_t child = fork();
                if (child == 0) {
                    bool done = false;
                    if (kind == 't') {
                        const std::string bytes = FileBytes(m_strFile);
                        std::string error;
                        const aiScene* scene = ImportModelBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                bytes.size(), ModelImportFlags(), error);
                        done = scene != nullptr;
                        if (scene)
                            aiReleaseImport(scene);
                    } else {
                        done = LibraryImport(m_strFile);
                    }
                    _exit(done ? 0 : 1);
                }
                int status = 0;
                const char answer = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                                    WEXITSTATUS(status) == 0;
                if (write(answers[1], &answer, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(requests[0]);
        close(answers[1]);
        m_iRequests = requests[1];
        m_iAnswers = answers[0];
        m_forker = forker;
    }
    ~TFirstImportForker()
    {
        const char end = 'q';
        if (m_forker > 0 && write(m_iRequests, &end, 1) == 1)
            waitpid(m_forker, nullptr, 0);
        if (m_iRequests >= 0)
            close(m_iRequests);
        if (m_iAnswers >= 0)
            close(m_iAnswers);
    }
    bool Import(char kind) const
    {
        char answer = 0;
        return m_forker > 0 && write(m_iRequests, &kind, 1) == 1 && read(m_iAnswers, &answer, 1) == 1 && answer;
    }

    std::string m_strFile;
    int m_iRequests = -1;
    int m_iAnswers = -1;
    pid_t m_forker = -1;
};

TFirstImportForker* s_pForker = nullptr;

void FirstImportLoop(benchmark::State& state, char kind)
{
    if (!s_pForker || s_pForker->m_forker <= 0) {
        state.SkipWithError("no process for the first imports");
        return;
    }
    for (auto _ : state)
        if (!s_pForker->Import(kind)) {
            state.SkipWithError("the model did not import");
            return;
        }
}

void RegisterAll()
{
    // Not 2.5x: the trial imports every file a second time in the worker (2x is the floor), and
    // its request and answer cross the socket; 2.9-3.3x measured.
    Compare("model_import", "model import through the model cache (trial in the worker process and import)",
            "the tests' and the sample's glTF models", "the model library's own import of the same files",
            TimeAtMost(4.0), BM_ImportThroughCache, BM_LibraryImport);
    Compare("model_first_import", "first model import of a process (starts the trial worker)",
            "the sample's moth, in a new process each time",
            "the model library's own import, in a new process each time", TimeAtMost(2.5),
            [](benchmark::State& state) { FirstImportLoop(state, 't'); },
            [](benchmark::State& state) { FirstImportLoop(state, 'l'); });
    Compare("model_animate", "skeleton pose (`TModelAnimator::Animate`), time moving forward",
            "60 channels x 500 keys of each kind", "the same poses at random times", SpeedAtLeast(5.0),
            BM_AnimateForward, BM_AnimateRandom);
}

} // namespace

int main(int argc, char** argv)
{
    // Forked before any import, so that the first imports start without a worker.
    std::string moth;
    for (const std::string& file : ModelFiles())
        if (std::filesystem::path(file).filename() == "moth.gltf")
            moth = file;
    TFirstImportForker forker(moth);
    s_pForker = &forker;
    RegisterAll();
    const int result = RunComparisons(argc, argv);
    s_pForker = nullptr;
    return result;
}
