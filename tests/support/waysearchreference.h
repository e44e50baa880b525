#pragma once
// The way-point search in its plain exhaustive form: depth first over every
// simple path from the start, relations tried nearest to the goal first
// (Manhattan distance, ties in link order), cut when a path is already no
// shorter than the best found. The runtime's search must give the same route;
// tests compare the two and benchmarks measure how this one grows.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qjplayer/runtime/waySystemSource.h"

class TReferenceWaySearch
{
  public:
    /// Searches from start to goal; visitCap bounds the calls (the search then stops where it is).
    TReferenceWaySearch(const TWaySystemSource& source, TWayPointHandle goal, long visitCap = LONG_MAX)
        : m_source(source), m_goal(goal), m_visitCap(visitCap)
    {
    }

    /// True when a path was found; the route is then the shortest one found first.
    bool Run(TWayPointHandle start)
    {
        m_route.clear();
        m_best = -1;
        m_current = 0;
        m_visits = 0;
        m_capped = false;
        Search(start);
        return m_best != -1;
    }

    const std::vector<wxPoint>& GetRoute() const { return m_route; }
    long long GetLength() const { return m_best; }
    long GetVisits() const { return m_visits; }
    bool WasCapped() const { return m_capped; }

  private:
    static long long Length(const wxPoint& a, const wxPoint& b)
    {
        const double dx = double(a.x) - b.x;
        const double dy = double(a.y) - b.y;
        return static_cast<long long>(std::sqrt(dx * dx + dy * dy));
    }

    bool Search(TWayPointHandle point)
    {
        if (++m_visits > m_visitCap) {
            m_capped = true;
            return false;
        }
        if (std::find(m_stack.begin(), m_stack.end(), point) != m_stack.end())
            return false;
        m_stack.push_back(point);
        bool found = false;
        if (point == m_goal) {
            if (m_best == -1 || m_current < m_best) {
                m_best = m_current;
                m_route.clear();
                for (TWayPointHandle onPath : m_stack)
                    m_route.push_back(m_source.GetPosition(onPath));
                found = true;
            }
        } else if (m_best == -1 || m_current < m_best) {
            const wxPoint here = m_source.GetPosition(point);
            const wxPoint goal = m_source.GetPosition(m_goal);
            std::vector<TWayPointHandle> relations;
            m_source.GetRelations(point, relations);
            auto manhattan = [&](TWayPointHandle h) {
                const wxPoint p = m_source.GetPosition(h);
                return std::llabs(int64_t{p.x} - goal.x) + std::llabs(int64_t{p.y} - goal.y);
            };
            std::stable_sort(relations.begin(), relations.end(), [&](TWayPointHandle a, TWayPointHandle b) {
                return manhattan(a) < manhattan(b);
            });
            for (TWayPointHandle next : relations) {
                const long long length = Length(here, m_source.GetPosition(next));
                if (m_best == -1 || m_current + length < m_best) {
                    m_current += length;
                    if (Search(next))
                        found = true;
                    m_current -= length;
                }
            }
        }
        m_stack.pop_back();
        return found;
    }

    const TWaySystemSource& m_source;
    TWayPointHandle m_goal;
    long m_visitCap;
    std::vector<TWayPointHandle> m_stack;
    std::vector<wxPoint> m_route;
    long long m_best = -1;
    long long m_current = 0;
    long m_visits = 0;
    bool m_capped = false;
};
