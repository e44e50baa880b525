/*
 * Books the time between Lua hook events to the nodes of a call tree. Each event closes the
 * running interval, walks the stack from the outermost function inwards, and descends or extends
 * the tree to the node of the function on top, which is then timed. Functions are interned as
 * integer ids and nodes live in one vector, linked by index. The report turns own times into
 * totals in place, sorts siblings and writes the tree parent first, so it can be built just once.
 */
#include "qjplayer/console/luaProfiler.h"

#include <algorithm>
#include <charconv>

#include "qjplayer/console/debugConnection.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/frameProfiler.h"

namespace
{

constexpr uint32_t kLuaProfilerBuckets = 128;
constexpr int kCallTreeWaitMs = 5000;

/// The key's name form: an object path before the first ':' becomes the object's name.
std::string NamedCallTreeKey(const std::string& key, const TLuaProfiler::TObjectNamer& namer)
{
    // Only a key whose source begins with '(' can be an object path. With a namer that answers
    // "Door", "(4,12):7:OnUse" becomes "Door:7:OnUse"; a refused path leaves the key as it was.
    if (key.empty() || key[0] != '(' || !namer)
        return key;
    const size_t colon = key.find(':');
    std::string name;
    if (!namer(key.substr(0, colon), name))
        return key;
    return colon == std::string::npos ? name : name + key.substr(colon);
}

} // namespace

TLuaProfiler::TLuaProfiler() : m_functionIds(kLuaProfilerBuckets), m_rootNodes(kLuaProfilerBuckets) {}

void TLuaProfiler::StopTimer()
{
    // Negative means nothing is being timed: before the first event, after an earlier stop, or
    // when the stack was empty.
    if (m_iCurrentNode < 0)
        return;
    m_nodes[static_cast<size_t>(m_iCurrentNode)].m_dTime += ProfilerElapsedMs(m_qwNodeMark);
    m_iCurrentNode = -1;
}

// An id is the key's position in m_functionKeys, so the vector and the map must grow together and
// no key may ever be removed.
int TLuaProfiler::FunctionId(const std::string& key)
{
    int id = 0;
    if (m_functionIds.Find(key, id))
        return id;
    id = static_cast<int>(m_functionKeys.size());
    m_functionKeys.push_back(key);
    m_functionIds[key] = id;
    return id;
}

// Hands out an index rather than a reference, because a later push_back may move every node.
int TLuaProfiler::NewNode(int function)
{
    TLuaProfileNode node;
    node.m_iFunction = function;
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size() - 1);
}

void TLuaProfiler::Step(lua_State* L)
{
    // Closing the interval before the walk, and taking the new mark after it, keeps the profiler's
    // own cost out of the tree.
    StopTimer();
    lua_Debug record{};
    int levels = 0;
    // Level 0 is the running function, so the outermost one ends up at levels - 1.
    while (lua_getstack(L, levels, &record))
        ++levels;
    int callerLine = 0;
    int node = -1;
    std::string key;
    for (int level = levels - 1; level >= 0; --level) {
        if (!lua_getstack(L, level, &record) || !lua_getinfo(L, "lnS", &record))
            break;
        key.assign(record.source ? record.source : "");
        key += ':';
        char digits[16];
        key.append(digits, std::to_chars(digits, digits + sizeof digits, callerLine).ptr);
        if (record.name && *record.name) {
            key += ':';
            key += record.name;
        }
        const int function = FunctionId(key);
        if (node < 0) {
            int& root = m_rootNodes[static_cast<uint32_t>(function)];
            // Stored one above the index, so that the map's new entries (0) mean "none yet".
            if (root == 0)
                root = NewNode(function) + 1;
            // Undoes the offset: a stored 1 is node 0.
            node = root - 1;
        } else {
            int child = -1;
            for (int candidate : m_nodes[static_cast<size_t>(node)].m_children)
                if (m_nodes[static_cast<size_t>(candidate)].m_iFunction == function) {
                    child = candidate;
                    break;
                }
            if (child < 0) {
                // Making the node may reallocate m_nodes, so the parent is looked up again by
                // index afterwards instead of being held by reference.
                child = NewNode(function);
                m_nodes[static_cast<size_t>(node)].m_children.push_back(child);
            }
            node = child;
        }
        // The line this function is at is where the next inner one was called; Lua gives -1 for a
        // C function.
        callerLine = record.currentline;
    }
    if (node < 0)
        return;
    m_iCurrentNode = node;
    m_qwNodeMark = ProfilerCounter();
}

// Own time moves to m_dSelf and m_dTime becomes the total: a parent with 3 ms of its own and one
// child of 2 ms ends with self 3 and time 5.
void TLuaProfiler::ComputeCallTreeTimes()
{
    // Children are always made after their parent: walking the nodes backwards finishes every
    // child before its parent, without recursion as deep as the Lua stack was.
    for (TLuaProfileNode& node : m_nodes)
        node.m_dSelf = node.m_dTime;
    // The test comes before the decrement, so the unsigned index ends at 0 and an empty tree is
    // skipped.
    for (size_t i = m_nodes.size(); i-- > 0;)
        for (int child : m_nodes[i].m_children)
            m_nodes[i].m_dTime += m_nodes[static_cast<size_t>(child)].m_dTime;
}

// Longest total first, so the totals must be computed already. Only the index lists are reordered;
// the nodes stay where they are, and equal times keep the order in which they were made.
void TLuaProfiler::SortCallTreeChildren()
{
    for (TLuaProfileNode& node : m_nodes)
        std::stable_sort(node.m_children.begin(), node.m_children.end(), [this](int a, int b) {
            return m_nodes[static_cast<size_t>(a)].m_dTime > m_nodes[static_cast<size_t>(b)].m_dTime;
        });
}

void TLuaProfiler::AppendCallTreeChildren(std::string& out, const std::vector<int>& roots,
                              const TObjectNamer& namer) const
{
    // An explicit stack replaces recursion. Entries go on in reverse so that the first root or
    // child is popped first, and each node's child count lets a reader rebuild the nesting.
    std::vector<int> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const TLuaProfileNode& node = m_nodes[static_cast<size_t>(pending.back())];
        pending.pop_back();
        AppendFixedField(out, node.m_dTime);
        AppendFixedField(out, node.m_dSelf);
        AppendTextField(out, NamedCallTreeKey(m_functionKeys[static_cast<size_t>(node.m_iFunction)], namer));
        AppendIntField(out, static_cast<int64_t>(node.m_children.size()));
        pending.insert(pending.end(), node.m_children.rbegin(), node.m_children.rend());
    }
}

std::string TLuaProfiler::BuildReport(const TObjectNamer& namer)
{
    StopTimer();
    std::vector<int> roots;
    m_rootNodes.ForEach([&roots](uint32_t, int& value) { roots.push_back(value - 1); });
    ComputeCallTreeTimes();
    SortCallTreeChildren();
    std::stable_sort(roots.begin(), roots.end(), [this](int a, int b) {
        return m_nodes[static_cast<size_t>(a)].m_dTime > m_nodes[static_cast<size_t>(b)].m_dTime;
    });
    std::string payload;
    AppendIntField(payload, static_cast<int64_t>(roots.size()));
    AppendCallTreeChildren(payload, roots, namer);
    return payload;
}

void TLuaProfiler::Report(TDebugChannel* channel, const TObjectNamer& namer,
                          const std::function<void(int)>& sleep)
{
    const std::string payload = BuildReport(namer);
    if (!HasRoots())
        return;
    // A null channel skips the sending but not the wait.
    if (channel)
        channel->SendMessage(kDebugCallTree, payload);
    if (sleep)
        sleep(kCallTreeWaitMs);
}
