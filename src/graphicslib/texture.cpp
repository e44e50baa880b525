#include "graphicslib/texture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace {

int64_t RightEdge(const wxRect& r)
{
    return static_cast<int64_t>(r.x) + r.width;
}

int64_t BottomEdge(const wxRect& r)
{
    return static_cast<int64_t>(r.y) + r.height;
}

bool WithinHorizontalExtent(const wxRect& a, const wxRect& b)
{
    return a.x >= b.x && RightEdge(a) <= RightEdge(b);
}

bool WithinVerticalExtent(const wxRect& a, const wxRect& b)
{
    return a.y >= b.y && BottomEdge(a) <= BottomEdge(b);
}

// Removes every entry that lies inside another; of two equal entries the earlier goes.
void RemoveContained(std::vector<wxRect>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (RectIsContainedIn(list[i], list[j])) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
                break;
            }
            if (RectIsContainedIn(list[j], list[i])) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                --j;
            }
        }
}

} // namespace

TRectPacker::TRectPacker(int width, int height, bool allowRotation)
{
    Reset(width, height, allowRotation);
}

void TRectPacker::Reset(int width, int height, bool allowRotation)
{
    m_nBinWidth = width;
    m_nBinHeight = height;
    m_bAllowRotation = allowRotation;
    ClearLists();
    m_freeRects.emplace_back(0, 0, width, height);
}

void TRectPacker::ClearLists()
{
    m_usedRects.clear();
    m_freeRects.clear();
}

void TRectPacker::Clear()
{
    std::vector<wxRect>().swap(m_usedRects);
    std::vector<wxRect>().swap(m_freeRects);
}

template <class Score>
wxRect TRectPacker::FindBest(int width, int height, Score score, int& best1, int& best2) const
{
    wxRect best;
    best1 = INT_MAX;
    best2 = INT_MAX;
    const auto tryCandidate = [&](const wxRect& f, int w, int h) {
        if (f.width < w || f.height < h)
            return;
        const auto [s1, s2] = score(f, w, h);
        if (s1 < best1 || (s1 == best1 && s2 < best2)) {
            best = wxRect(f.x, f.y, w, h);
            best1 = s1;
            best2 = s2;
        }
    };
    for (const wxRect& f : m_freeRects) {
        tryCandidate(f, width, height);
        if (m_bAllowRotation)
            tryCandidate(f, height, width);
    }
    return best;
}

namespace {

struct TScores
{
    int first;
    int second;
};

TScores Leftovers(const wxRect& f, int w, int h)
{
    return {std::abs(f.width - w), std::abs(f.height - h)};
}

} // namespace

wxRect TRectPacker::FindBottomLeft(int width, int height, int& bestY, int& bestX) const
{
    return FindBest(
        width, height, [](const wxRect& f, int, int h) { return TScores{f.y + h, f.x}; }, bestY, bestX);
}

wxRect TRectPacker::FindShortSideFit(int width, int height, int& bestShort, int& bestLong) const
{
    return FindBest(
        width, height,
        [](const wxRect& f, int w, int h) {
            const TScores l = Leftovers(f, w, h);
            return TScores{std::min(l.first, l.second), std::max(l.first, l.second)};
        },
        bestShort, bestLong);
}

wxRect TRectPacker::FindLongSideFit(int width, int height, int& bestShort, int& bestLong) const
{
    return FindBest(
        width, height,
        [](const wxRect& f, int w, int h) {
            const TScores l = Leftovers(f, w, h);
            return TScores{std::max(l.first, l.second), std::min(l.first, l.second)};
        },
        bestLong, bestShort);
}

wxRect TRectPacker::FindAreaFit(int width, int height, int& bestArea, int& bestShort) const
{
    const int area = width * height;
    return FindBest(
        width, height,
        [area](const wxRect& f, int w, int h) {
            const TScores l = Leftovers(f, w, h);
            return TScores{f.width * f.height - area, std::min(l.first, l.second)};
        },
        bestArea, bestShort);
}

wxRect TRectPacker::FindContactPoint(int width, int height, int& bestScore) const
{
    // Larger contact is better and the first of equals wins: negate it, no second score.
    int negated = 0, unused = 0;
    const wxRect best = FindBest(
        width, height,
        [this](const wxRect& f, int w, int h) { return TScores{-ContactScore(f.x, f.y, w, h), 0}; }, negated,
        unused);
    bestScore = best.height == 0 && best.width == 0 ? -1 : -negated;
    return best;
}

int CommonIntervalLength(int a1, int a2, int b1, int b2)
{
    if (a2 < b1 || b2 < a1)
        return 0;
    return std::min(a2, b2) - std::max(a1, b1);
}

int TRectPacker::ContactScore(int x, int y, int width, int height) const
{
    int score = 0;
    if (x == 0 || x + width == m_nBinWidth)
        score += height;
    if (y == 0 || y + height == m_nBinHeight)
        score += width;
    for (const wxRect& u : m_usedRects) {
        if (u.x == x + width || u.x + u.width == x)
            score += CommonIntervalLength(u.y, u.y + u.height, y, y + height);
        if (u.y == y + height || u.y + u.height == y)
            score += CommonIntervalLength(u.x, u.x + u.width, x, x + width);
    }
    return score;
}

wxRect TRectPacker::GetLargestFreeRect() const
{
    wxRect best;
    int64_t bestArea = -1;
    for (const wxRect& f : m_freeRects) {
        const int64_t area = static_cast<int64_t>(f.width) * f.height;
        if (area > bestArea) {
            best = f;
            bestArea = area;
        }
    }
    return best;
}

bool TRectPacker::SplitFreeRect(const wxRect& f, const wxRect& node)
{
    if (node.x >= RightEdge(f) || RightEdge(node) <= f.x || node.y >= BottomEdge(f) || BottomEdge(node) <= f.y)
        return false;
    if (node.y > f.y)
        m_freeRects.emplace_back(f.x, f.y, f.width, node.y - f.y);
    if (BottomEdge(node) < BottomEdge(f))
        m_freeRects.emplace_back(f.x, node.y + node.height, f.width, f.y + f.height - node.y - node.height);
    if (f.x < node.x && node.x < RightEdge(f))
        m_freeRects.emplace_back(f.x, f.y, node.x - f.x, f.height);
    if (RightEdge(node) < RightEdge(f))
        m_freeRects.emplace_back(node.x + node.width, f.y, f.x + f.width - node.x - node.width, f.height);
    return true;
}

void TRectPacker::PruneFreeList()
{
    RemoveContained(m_freeRects);
}

const wxRect& TRectPacker::PlaceRect(const wxRect& node)
{
    size_t n = m_freeRects.size();
    for (size_t i = 0; i < n; ++i) {
        // Copy: the split appends and may move the list.
        const wxRect f = m_freeRects[i];
        if (SplitFreeRect(f, node)) {
            m_freeRects.erase(m_freeRects.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
            --n;
        }
    }
    PruneFreeList();
    m_usedRects.push_back(node);
    return m_usedRects.back();
}

wxRect TRectPacker::ScoreRect(int width, int height, int rule, int& score1, int& score2) const
{
    wxRect result;
    score1 = INT_MAX;
    score2 = INT_MAX;
    switch (rule) {
    case ePlaceShortSide:
        result = FindShortSideFit(width, height, score1, score2);
        break;
    case ePlaceLongSide:
        result = FindLongSideFit(width, height, score2, score1);
        break;
    case ePlaceArea:
        result = FindAreaFit(width, height, score1, score2);
        break;
    case ePlaceBottomLeft:
        result = FindBottomLeft(width, height, score1, score2);
        break;
    case ePlaceContact: {
        int contact = 0;
        result = FindContactPoint(width, height, contact);
        score1 = -contact;
        score2 = INT_MAX;
        break;
    }
    default:
        break;
    }
    if (result.height == 0) {
        score1 = INT_MAX;
        score2 = INT_MAX;
    }
    return result;
}

wxRect TRectPacker::Insert(int width, int height, int rule)
{
    int score1 = 0, score2 = 0;
    const wxRect result = ScoreRect(width, height, rule, score1, score2);
    if (result.height != 0)
        PlaceRect(result);
    return result;
}

void TRectPacker::InsertAll(std::vector<wxRect>& sizes, std::vector<wxRect>& results, int rule)
{
    results.clear();
    while (!sizes.empty()) {
        int best1 = INT_MAX, best2 = INT_MAX;
        size_t bestIndex = sizes.size();
        wxRect bestRect;
        for (size_t i = 0; i < sizes.size(); ++i) {
            int s1 = 0, s2 = 0;
            const wxRect r = ScoreRect(sizes[i].width, sizes[i].height, rule, s1, s2);
            if (r.height == 0)
                continue;
            if (bestIndex == sizes.size() || s1 < best1 || (s1 == best1 && s2 < best2)) {
                best1 = s1;
                best2 = s2;
                bestIndex = i;
                bestRect = r;
            }
        }
        if (bestIndex == sizes.size())
            return;
        results.push_back(PlaceRect(bestRect));
        sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
}

float TRectPacker::GetOccupancy() const
{
    uint32_t used = 0;
    for (const wxRect& u : m_usedRects)
        used += static_cast<uint32_t>(u.width) * static_cast<uint32_t>(u.height);
    return static_cast<float>(used) / (static_cast<float>(m_nBinWidth) * static_cast<float>(m_nBinHeight));
}

bool RectIsContainedIn(const wxRect& a, const wxRect& b)
{
    return a.x >= b.x && a.y >= b.y && RightEdge(a) <= RightEdge(b) && BottomEdge(a) <= BottomEdge(b);
}

bool RectsTouch(const wxRect& a, const wxRect& b, int tolerance)
{
    return a.IsWithinDistance(b, tolerance);
}

bool RectsAdjacent(const wxRect& a, const wxRect& b)
{
    return (WithinHorizontalExtent(a, b) && (a.y == BottomEdge(b) || BottomEdge(a) == b.y)) ||
           (WithinVerticalExtent(a, b) && (a.x == RightEdge(b) || RightEdge(a) == b.x));
}

wxRect TRectPacker::CombineRects(const wxRect& a, const wxRect& b)
{
    if (WithinHorizontalExtent(a, b)) {
        if (a.y == BottomEdge(b))
            return {a.x, b.y, a.width, a.y + a.height - b.y};
        if (BottomEdge(a) == b.y)
            return {a.x, a.y, a.width, b.y + b.height - a.y};
    }
    if (WithinVerticalExtent(a, b)) {
        if (a.x == RightEdge(b))
            return {b.x, a.y, a.x + a.width - b.x, a.height};
        if (RightEdge(a) == b.x)
            return {a.x, a.y, b.x + b.width - a.x, a.height};
    }
    return {};
}

void TRectPacker::Free(const wxRect& r)
{
    const auto used = std::find(m_usedRects.begin(), m_usedRects.end(), r);
    if (used != m_usedRects.end())
        m_usedRects.erase(used);

    // Gather the free rectangles connected to r (contact within one pixel or overlap).
    std::vector<wxRect> merged;
    const auto moveTouching = [&](const wxRect& around) {
        bool moved = false;
        for (size_t i = 0; i < m_freeRects.size();) {
            if (RectsTouch(m_freeRects[i], around, 1)) {
                merged.push_back(m_freeRects[i]);
                m_freeRects.erase(m_freeRects.begin() + static_cast<std::ptrdiff_t>(i));
                moved = true;
            } else {
                ++i;
            }
        }
        return moved;
    };
    moveTouching(r);
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t k = 0; k < merged.size(); ++k)
            moved = moveTouching(wxRect(merged[k])) || moved;
    }
    merged.push_back(r);

    for (bool changed = true; changed;) {
        changed = false;
        for (size_t a = 0; a < merged.size(); ++a)
            for (size_t b = 0; b < merged.size(); ++b) {
                if (a == b || !RectsAdjacent(merged[a], merged[b]))
                    continue;
                const wxRect grown = CombineRects(merged[a], merged[b]);
                if (grown != merged[a]) {
                    merged[a] = grown;
                    changed = true;
                }
            }
    }
    RemoveContained(merged);
    m_freeRects.insert(m_freeRects.end(), merged.begin(), merged.end());
}

wxRect combined(const wxRect& a, const wxRect& b, int tolerance, bool strict)
{
    if (!RectsTouch(a, b, tolerance))
        throw std::runtime_error(
            "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
    wxRect result(std::max(a.x, b.x), std::max(a.y, b.y), 0, 0);
    result.SetRight(std::min(a.GetRight(), b.GetRight()));
    result.SetBottom(std::min(a.GetBottom(), b.GetBottom()));
    if (strict && (result.height > std::max(a.height, b.height) || result.width > std::max(a.width, b.width)))
        throw std::runtime_error("combined(a,b): strict combination not available");
    return result;
}
