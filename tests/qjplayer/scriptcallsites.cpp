#include "qjplayer/scriptcallsites.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

extern "C" {
// The sanitizer runtime's symbolizer; weak, so that a tree without a sanitizer links and names nothing.
void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t size) __attribute__((weak));

int __real_lua_pcall(lua_State* L, int arguments, int results, int handler);
void __real_lua_call(lua_State* L, int arguments, int results);
int __wrap_lua_pcall(lua_State* L, int arguments, int results, int handler);
void __wrap_lua_call(lua_State* L, int arguments, int results);
}

namespace scriptcallsites
{
namespace
{

/// How many of the player's functions above the runners name a site: enough to tell apart the
/// callers that share a helper (the text's start from its paint, a handler list's walks).
constexpr size_t kDepth = 4;

/// One function of a chain, an inlined one included.
struct TFrame {
    std::string function;
    std::string file;
    bool lua = false; // in the Lua library: where a script called the player back
};

/// The test program's own code in memory, and its build's identity: the names of its addresses are
/// kept in a file beside it that every run of this build shares, so that a child run names what an
/// earlier one named without starting the sanitizer's symbolizer (a process that reads the whole
/// program's line tables, the most of what naming sites costs).
struct TProgram {
    uintptr_t base = 0;
    uintptr_t begin = 0;
    uintptr_t end = 0;
    std::string buildId;
};

TProgram FindProgram()
{
    TProgram program;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* found = static_cast<TProgram*>(data);
            // The first object is the program itself.
            found->base = info->dlpi_addr;
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                const ElfW(Phdr)& header = info->dlpi_phdr[k];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_X)) {
                    found->begin = info->dlpi_addr + header.p_vaddr;
                    found->end = found->begin + header.p_memsz;
                }
                if (header.p_type != PT_NOTE)
                    continue;
                const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
                const char* notesEnd = note + header.p_memsz;
                while (note + sizeof(ElfW(Nhdr)) <= notesEnd) {
                    const auto* head = reinterpret_cast<const ElfW(Nhdr)*>(note);
                    const char* name = note + sizeof(ElfW(Nhdr));
                    const auto* desc = reinterpret_cast<const unsigned char*>(name + ((head->n_namesz + 3) & ~3u));
                    if (head->n_type == NT_GNU_BUILD_ID && head->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                        for (unsigned byte = 0; byte < head->n_descsz; ++byte) {
                            char hex[3];
                            std::snprintf(hex, sizeof(hex), "%02x", desc[byte]);
                            found->buildId += hex;
                        }
                    note = reinterpret_cast<const char*>(desc) + ((head->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &program);
    return program;
}

struct TState {
    std::mutex mutex;
    bool collecting = false;
    std::set<std::string> seen;
    // The sites of the calls under way, innermost last, while collecting.
    std::vector<std::string> running;
    std::set<std::string> handled;
    // The child run's file and what it has been given.
    std::string file;
    std::set<std::string> written;
    std::map<void*, std::vector<TFrame>> symbols;
    std::map<std::vector<void*>, std::string> keys;
    TProgram program;
    // The names of the program's addresses (by their offset) from the shared file, read once.
    bool namesRead = false;
    std::string namesFile;
    std::unordered_map<uintptr_t, std::vector<TFrame>> names;
    bool chains = false;
};

TState& State()
{
    static TState* state = [] {
        auto* made = new TState; // lives to the process's end: child runs leave by _exit
        if (const char* file = std::getenv(kFileVariable))
            made->file = file;
        made->chains = std::getenv("QJ_SCRIPT_CALL_SITE_CHAINS") != nullptr;
        return made;
    }();
    return *state;
}

/// Drops the argument lists and template arguments, the anonymous namespace and the numbers of
/// lambdas (their numbering follows the batch the file is compiled in).
std::string ShortName(const std::string& name)
{
    std::string out;
    int parens = 0;
    int angles = 0;
    for (size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        if (c == '(' && name.compare(k, 21, "(anonymous namespace)") == 0) {
            k += 20;
            if (name.compare(k + 1, 2, "::") == 0)
                k += 2;
            continue;
        }
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '<' && parens == 0 && name.compare(k > 8 ? k - 8 : 0, 8, "operator") != 0)
            ++angles;
        else if (c == '>' && angles > 0)
            --angles;
        else if (parens == 0 && angles == 0)
            out += c;
    }
    out.erase(std::remove(out.begin(), out.end(), '>'), out.end());
    for (size_t at; (at = out.find("$_")) != std::string::npos;) {
        size_t end = at + 2;
        while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])))
            ++end;
        out.replace(at, end - at, "lambda");
    }
    // A template's name comes with its return type.
    const size_t space = out.rfind(' ');
    if (space != std::string::npos && out.compare(space, 6, " const") != 0)
        out.erase(0, space + 1);
    for (const char* tail : {" const", "::operator"})
        if (out.size() > std::strlen(tail) &&
            out.compare(out.size() - std::strlen(tail), std::string::npos, tail) == 0)
            out.erase(out.size() - std::strlen(tail));
    // A lambda's call operator, once its class is gone.
    if (out == "operator")
        out = "lambda";
    return out;
}

/// One address's functions as a line of the shared file: its offset, then function and file of each.
std::string NamesLine(uintptr_t offset, const std::vector<TFrame>& frames)
{
    std::string line = std::to_string(offset);
    for (const TFrame& frame : frames)
        line += "\t" + frame.function + "\t" + frame.file + "\t"; // each field ended, empty ones too
    return line + "\n";
}

/// Reads the shared file of this build's names; a file of an earlier build is removed.
void ReadNames(TState& state)
{
    state.namesRead = true;
    state.program = FindProgram();
    if (state.program.buildId.empty())
        return;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const std::string prefix = self.filename().string() + ".sitenames-";
    for (const auto& entry : std::filesystem::directory_iterator(self.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name != prefix + state.program.buildId)
            std::filesystem::remove(entry.path(), error);
    }
    state.namesFile = (self.parent_path() / (prefix + state.program.buildId)).string();
    // Only whole lines: another run may be appending one.
    std::ostringstream whole;
    whole << std::ifstream(state.namesFile).rdbuf();
    std::string text = whole.str();
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string offset, function, file;
        if (!std::getline(fields, offset, '\t'))
            continue;
        std::vector<TFrame> frames;
        while (std::getline(fields, function, '\t') && std::getline(fields, file, '\t')) {
            frames.push_back({function, file, false});
            fields.ignore(1); // the tab after the file
        }
        if (!frames.empty())
            state.names[std::stoull(offset)] = std::move(frames);
    }
}

const std::vector<TFrame>& Symbolize(TState& state, void* pc)
{
    auto found = state.symbols.find(pc);
    if (found != state.symbols.end())
        return found->second;
    std::vector<TFrame>& frames = state.symbols[pc];
    if (!state.namesRead)
        ReadNames(state);
    const auto address = reinterpret_cast<uintptr_t>(pc);
    const TProgram& program = state.program;
    if (!program.buildId.empty() && (address < program.begin || address >= program.end)) {
        // Another library: only whether it is Lua's matters.
        Dl_info info{};
        TFrame frame;
        frame.lua = dladdr(pc, &info) && info.dli_fname && std::strstr(info.dli_fname, "luajit");
        frames.push_back(std::move(frame));
        return frames;
    }
    const uintptr_t offset = address - program.base;
    if (auto named = state.names.find(offset); named != state.names.end()) {
        frames = named->second;
        return frames;
    }
    char text[8192] = {};
    __sanitizer_symbolize_pc(pc, "%f\t%s\t%m", text, sizeof(text));
    // One line per inlined function, innermost first, each ended by a zero, an empty one last.
    for (const char* line = text; *line && line < text + sizeof(text); line += std::strlen(line) + 1) {
        const std::string whole(line);
        const size_t tab = whole.find('\t');
        const size_t tab2 = tab == std::string::npos ? tab : whole.find('\t', tab + 1);
        TFrame frame;
        frame.function = ShortName(whole.substr(0, tab));
        if (tab != std::string::npos)
            frame.file = whole.substr(tab + 1, tab2 == std::string::npos ? tab2 : tab2 - tab - 1);
        const std::string module = tab2 == std::string::npos ? "" : whole.substr(tab2 + 1);
        frame.lua = module.find("luajit") != std::string::npos;
        frames.push_back(std::move(frame));
    }
    // Shared with the later runs of this build: a whole line in one write, which appends at once.
    if (!state.namesFile.empty() && !frames.empty()) {
        const int fd = open(state.namesFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            const std::string line = NamesLine(offset, frames);
            [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
            close(fd);
        }
    }
    return frames;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

/// The player's own code: its sources, not the tests, the system's headers or other libraries.
bool IsPlayers(const TFrame& frame)
{
    return Contains(frame.file, "src/") && !Contains(frame.file, "tests/") &&
           frame.file.rfind("/usr/", 0) != 0;
}

bool IsTests(const TFrame& frame)
{
    return Contains(frame.file, "tests/");
}

/// The script host's runners and the binding's hook helpers: the same for every site.
bool IsRunner(const TFrame& frame)
{
    return Contains(frame.file, "scripting/luaHooks.cpp") ||
           Contains(frame.file, "scripting/luaObjectBinding.cpp") ||
           Contains(frame.function, "RunLuaScript") || Contains(frame.function, "RunKeptLuaScript");
}

/// The site of the call whose chain (innermost first) this is; empty when a test called the
/// runner itself.
std::string SiteOf(const std::vector<const TFrame*>& chain)
{
    std::string key;
    size_t depth = 0;
    bool started = false;
    for (const TFrame* frame : chain) {
        if (!started) {
            // The wrapper, the runners and the Lua library between them come first.
            if (IsTests(*frame) && depth == 0 && !Contains(frame->file, "scriptcallsites"))
                return "";
            if (!IsPlayers(*frame) || IsRunner(*frame))
                continue;
            started = true;
        }
        // A test or the Lua library above ends the player's chain: what called them is another site.
        if (IsTests(*frame) || frame->lua)
            break;
        if (!IsPlayers(*frame) || IsRunner(*frame))
            continue;
        key += (depth ? " < " : "") + frame->function;
        if (++depth == kDepth)
            break;
    }
    if (key.empty())
        return key;
    // A field listener between: the change of a row led here; named with the code that wrote it.
    for (size_t k = 0; k < chain.size(); ++k) {
        if (!IsPlayers(*chain[k]) || !Contains(chain[k]->function, "::HandleEvent"))
            continue;
        std::string writer = "?";
        for (size_t up = k + 1; up < chain.size(); ++up) {
            const TFrame& frame = *chain[up];
            if (IsTests(frame) || frame.lua) {
                writer = frame.lua ? "a script" : "the test";
                break;
            }
            if (IsPlayers(frame) && !Contains(frame.file, "src/datastruct/")) {
                writer = frame.function;
                break;
            }
        }
        key += " [listener " + chain[k]->function + ", written by " + writer + "]";
        break;
    }
    return key;
}

/// Notes the call's site; true when it went on the list of calls under way.
bool NoteCall()
{
    if (!__sanitizer_symbolize_pc)
        return false;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.collecting && state.file.empty())
        return false;
    void* pcs[96];
    const int count = backtrace(pcs, 96);
    const std::vector<void*> stack(pcs, pcs + count);
    auto known = state.keys.find(stack);
    if (known == state.keys.end()) {
        std::vector<const TFrame*> chain;
        for (void* pc : stack)
            for (const TFrame& frame : Symbolize(state, pc))
                chain.push_back(&frame);
        known = state.keys.emplace(stack, SiteOf(chain)).first;
    }
    const std::string& key = known->second;
    if (state.collecting)
        state.running.push_back(key);
    if (state.chains && !key.empty() && state.written.count(key) == 0) {
        std::string whole = key + " ::";
        for (void* pc : stack)
            for (const TFrame& frame : Symbolize(state, pc))
                whole += " | " + frame.function + "@" + frame.file + (frame.lua ? "(lua)" : "");
        if (FILE* out = std::fopen(std::getenv("QJ_SCRIPT_CALL_SITE_CHAINS"), "a")) {
            std::fprintf(out, "%s\n", whole.c_str());
            std::fclose(out);
        }
    }
    const bool running = state.collecting;
    if (key.empty())
        return running;
    if (state.collecting)
        state.seen.insert(key);
    if (!state.file.empty() && state.written.insert(key).second) {
        const int fd = open(state.file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            const std::string line = key + "\n";
            [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
            close(fd);
        }
    }
    return running;
}

/// Takes the call off the list of calls under way when it ends, returning or raising an error
/// (LuaJIT unwinds through C++ frames).
struct TCallUnderWay {
    bool running = NoteCall();
    ~TCallUnderWay()
    {
        if (!running)
            return;
        TState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.running.empty())
            state.running.pop_back();
    }
};

/// Lua: notes the innermost site under way whose script called it.
int NoteHandler(lua_State*)
{
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto site = state.running.rbegin(); site != state.running.rend(); ++site)
        if (!site->empty()) {
            state.handled.insert(*site);
            break;
        }
    return 0;
}

} // namespace

bool CanName()
{
    return __sanitizer_symbolize_pc != nullptr;
}

void Begin()
{
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.seen.clear();
    state.handled.clear();
    state.running.clear();
    state.collecting = true;
}

std::set<std::string> End()
{
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.collecting = false;
    state.running.clear();
    return std::move(state.seen);
}

std::set<std::string> EndHandled()
{
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.collecting = false;
    state.running.clear();
    state.seen.clear();
    return std::move(state.handled);
}

void RegisterHandlerNote(lua_State* L, const char* name)
{
    lua_register(L, name, &NoteHandler);
}

bool Covers(const std::string& reached, const std::string& site)
{
    // A test enters the player lower down than the play does: its chain is the play's cut short.
    const auto split = [](const std::string& key) {
        const size_t at = key.find(" [");
        return std::make_pair(key.substr(0, at), at == std::string::npos ? std::string() : key.substr(at));
    };
    const auto [reachedChain, reachedListener] = split(reached);
    const auto [siteChain, siteListener] = split(site);
    return reachedListener == siteListener &&
           (siteChain == reachedChain || siteChain.rfind(reachedChain + " < ", 0) == 0);
}

std::set<std::string> ReadFile(const std::string& path)
{
    std::set<std::string> sites;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            sites.insert(line);
    return sites;
}

std::set<std::string> TableSites()
{
    return ReadFile(QJ_REENTRY_SITES_LIST);
}

std::set<std::string> WithoutCells(const std::set<std::string>& reached)
{
    std::set<std::string> covering = TableSites();
    covering.insert(std::begin(kStartScriptsSites), std::end(kStartScriptsSites));
    std::set<std::string> without;
    for (const std::string& site : reached) {
        if (std::find(std::begin(kSitesWithoutScripts), std::end(kSitesWithoutScripts), site) !=
            std::end(kSitesWithoutScripts))
            continue;
        if (std::none_of(covering.begin(), covering.end(),
                         [&site](const std::string& place) { return Covers(place, site); }))
            without.insert(site);
    }
    return without;
}

namespace
{

/// The check of a run's sites: the first process of the run (the one CTest started) empties the
/// file, its children append to it, and at its end it fails on each site without cells.
class TSitesCheck : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        const char* check = std::getenv(kCheckVariable);
        const char* file = std::getenv(kFileVariable);
        if (!check || std::strcmp(check, "1") != 0 || !file || !*file)
            return;
        // The children see another value: only this process checks.
        setenv(kCheckVariable, std::to_string(getpid()).c_str(), 1);
        m_file = file;
        std::ofstream(m_file, std::ios::trunc);
        TState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.written.clear();
    }
    void TearDown() override
    {
        if (m_file.empty() || !CanName())
            return;
        for (const std::string& site : WithoutCells(ReadFile(m_file)))
            ADD_FAILURE() << "a run called script code at a site the re-entry table has no cells for: " << site
                          << "\n(give it a place in SavegameLoadTest's re-entry table, or name it in "
                             "scriptcallsites.h if no script runs there)";
    }

  private:
    std::string m_file;
};

[[maybe_unused]] const ::testing::Environment* const g_sitesCheck =
    ::testing::AddGlobalTestEnvironment(new TSitesCheck);

} // namespace

} // namespace scriptcallsites

int __wrap_lua_pcall(lua_State* L, int arguments, int results, int handler)
{
    const scriptcallsites::TCallUnderWay call;
    return __real_lua_pcall(L, arguments, results, handler);
}

void __wrap_lua_call(lua_State* L, int arguments, int results)
{
    const scriptcallsites::TCallUnderWay call;
    __real_lua_call(L, arguments, results);
}
