/*
 * Times named sections and turns them into one payload per frame. Through the hooks set by
 * Install, sections with a negative thread key form a tree, built along a stack of raw pointers to
 * the open ones; the rest go into a flat list under a mutex. Tree and stack have no lock, so one
 * thread alone may use negative keys and report. ReportFrame closes what is open, sorts,
 * serialises and sends, then frees the tree and restarts the epoch.
 */
#include "qjplayer/console/frameProfiler.h"

#include <algorithm>

#include "baselib/profiler.h"
#include "platform/clock.h"
#include "qjplayer/console/debugConnection.h"
#include "qjplayer/console/debugProtocol.h"

namespace
{

/// Children are sorted by duration down to this level of nesting (the top level is 1).
constexpr int kSortedProfilerLevels = 5;

void SortSectionsByDuration(std::vector<std::unique_ptr<TProfilerSection>>& sections, int level)
{
    if (level > kSortedProfilerLevels)
        return;
    // Equal durations keep their begin order. Only the owning pointers move, so the open stack
    // stays valid when BuildReport sorts a frame still in progress.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a->m_dDuration > b->m_dDuration; });
    for (auto& section : sections)
        SortSectionsByDuration(section->m_children, level + 1);
}

// Writes the tree depth first, each list led by its count; a leaf writes 0, which tells a reader
// that no children follow.
void AppendSectionTree(std::string& out, const std::vector<std::unique_ptr<TProfilerSection>>& sections)
{
    AppendIntField(out, static_cast<int64_t>(sections.size()));
    for (const auto& section : sections) {
        AppendIntField(out, section->m_iCategory);
        AppendFixedField(out, section->m_dDuration);
        AppendFixedField(out, section->m_dStart);
        AppendTextField(out, section->m_strName);
        AppendSectionTree(out, section->m_children);
    }
}

} // namespace

int64_t ProfilerCounter()
{
    return static_cast<int64_t>(PlatformMonotonicNs());
}

double ProfilerElapsedMs(int64_t since)
{
    return static_cast<double>(ProfilerCounter() - since) / 1.0e6;
}

TFrameProfiler::TFrameProfiler() : m_qwEpoch(ProfilerCounter()) {}

void TFrameProfiler::BeginSection(int category, const char* name, int threadKey)
{
    if (!m_bEnabled)
        return;
    auto section = std::make_unique<TProfilerSection>();
    section->m_iCategory = category;
    section->m_qwBegin = ProfilerCounter();
    section->m_strName = name ? name : "";
    // Other threads read the epoch here while ReportFrame may replace it, hence the atomic. A
    // begin 2,500,000 ns after it gives 2.5.
    section->m_dStart = static_cast<double>(section->m_qwBegin - m_qwEpoch) / 1.0e6;
    section->m_iThreadKey = threadKey;
    if (threadKey >= 0) {
        std::lock_guard lock(m_threadMutex);
        m_threadSections.push_back(std::move(section));
        return;
    }
    // Taken before the move empties the owner; it stays good when the vectors grow, as the section
    // itself never moves.
    TProfilerSection* raw = section.get();
    if (m_openSections.empty())
        m_rootSections.push_back(std::move(section));
    else
        m_openSections.back()->m_children.push_back(std::move(section));
    m_openSections.push_back(raw);
}

// The category plays no part in the match: main thread sections must end in the reverse order of
// their begins.
void TFrameProfiler::EndSection(int category, int threadKey)
{
    (void)category;
    if (!m_bEnabled)
        return;
    if (threadKey >= 0) {
        std::lock_guard lock(m_threadMutex);
        // Searched from the newest, since a key may recur within a frame. An end that finds no
        // match changes nothing.
        for (auto it = m_threadSections.rbegin(); it != m_threadSections.rend(); ++it)
            if ((*it)->m_iThreadKey == threadKey) {
                (*it)->m_dDuration = ProfilerElapsedMs((*it)->m_qwBegin);
                break;
            }
        return;
    }
    if (m_openSections.empty())
        return;
    m_openSections.back()->m_dDuration = ProfilerElapsedMs(m_openSections.back()->m_qwBegin);
    m_openSections.pop_back();
}

void TFrameProfiler::CloseOpenSections()
{
    while (!m_openSections.empty())
        EndSection(0, -1);
}

std::string TFrameProfiler::BuildPayload(bool takeThreadSections)
{
    SortSectionsByDuration(m_rootSections, 1);
    // Top level only, as a parent's time includes its children: a 10 ms root with a 4 ms child
    // adds 10.
    double total = 0.0;
    for (const auto& section : m_rootSections)
        total += section->m_dDuration;
    std::string payload;
    AppendFixedField(payload, total);
    AppendSectionTree(payload, m_rootSections);
    AppendThreadSections(payload, takeThreadSections);
    return payload;
}

void TFrameProfiler::AppendThreadSections(std::string& out, bool take)
{
    std::lock_guard lock(m_threadMutex);
    AppendIntField(out, static_cast<int64_t>(m_threadSections.size()));
    for (const auto& section : m_threadSections) {
        AppendIntField(out, section->m_iCategory);
        AppendIntField(out, section->m_iThreadKey);
        AppendFixedField(out, section->m_dDuration);
        AppendFixedField(out, section->m_dStart);
        AppendTextField(out, section->m_strName);
    }
    if (take)
        m_threadSections.clear();
}

std::string TFrameProfiler::BuildReport()
{
    return BuildPayload(false);
}

void TFrameProfiler::ReportFrame(TDebugChannel* channel)
{
    if (!m_bEnabled)
        return;
    // Closed here so that the open stack never points into the sections freed below.
    CloseOpenSections();
    // Built even without a channel, because this also empties the thread list, which would
    // otherwise grow each frame.
    const std::string payload = BuildPayload(true);
    if (channel)
        channel->SendMessage(kDebugFrameProfile, payload);
    m_rootSections.clear();
    m_qwEpoch = ProfilerCounter();
}

// The hooks keep both raw pointers, so profiler and channel must outlive them or be removed first
// with a null call.
void TFrameProfiler::Install(TFrameProfiler* profiler, TDebugChannel* channel)
{
    if (!profiler) {
        SetProfilerHooks({});
        return;
    }
    TProfilerHooks hooks;
    hooks.begin = [profiler](int category, const char* name, int key) {
        profiler->BeginSection(category, name, key);
    };
    hooks.end = [profiler](int category, int key) { profiler->EndSection(category, key); };
    hooks.report = [profiler, channel] { profiler->ReportFrame(channel); };
    SetProfilerHooks(std::move(hooks));
}
