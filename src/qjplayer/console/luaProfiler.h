#pragma once
// The Lua call-tree profiler: on every call and return event of the debug hook
// it finds the node of the running function along the whole call path and
// books the time until the next event to it. The tree grows for the whole run
// and is sent once, at shutdown. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "baselib/hashtable.h"
#include "datastruct/idhashmap.h"

class TDebugChannel;

struct TLuaProfileNode {
    int m_iFunction = 0;
    double m_dTime = 0.0; ///< own time while running; with the descendants after the report
    double m_dSelf = 0.0;
    std::vector<int> m_children;
};

class TLuaProfiler
{
  public:
    /// Turns a key's object path ("(4,12)") into the object's name; false when it names none.
    using TObjectNamer = std::function<bool(const std::string& path, std::string& name)>;

    TLuaProfiler();
    /// The profiler step of one call or return event.
    void Step(lua_State* L);
    /// Books the time since the last event to the current node; then no node is current.
    void StopTimer();
    bool HasRoots() const { return m_rootNodes.size() > 0; }
    const std::vector<TLuaProfileNode>& GetNodes() const { return m_nodes; }
    const std::vector<std::string>& GetFunctionKeys() const { return m_functionKeys; }

    /// The PFLU payload: totals computed, children sorted, object keys named. Once per run.
    std::string BuildReport(const TObjectNamer& namer);
    /// BuildReport, then when there are roots: sent through channel (when connected) and a wait
    /// of 5000 ms through sleep.
    void Report(TDebugChannel* channel, const TObjectNamer& namer, const std::function<void(int)>& sleep);

  private:
    int FunctionId(const std::string& key);
    int NewNode(int function);
    void ComputeCallTreeTimes();
    void SortCallTreeChildren();
    void AppendCallTreeChildren(std::string& out, const std::vector<int>& roots,
                                const TObjectNamer& namer) const;

    std::vector<std::string> m_functionKeys;
    THashTable<int> m_functionIds;
    std::vector<TLuaProfileNode> m_nodes;
    IdHashMap m_rootNodes;
    int m_iCurrentNode = -1;
    int64_t m_qwNodeMark = 0;
};
