/*
 * Finds room for pictures inside larger textures and gives it back. Each texture page has a
 * TRectPacker, which keeps booked rectangles and free ones, the free ones being allowed to
 * overlap. To place a picture, TGraphicsInterface trims it, cuts it into pieces where needed,
 * books them on pages and stores them in the sprite; releasing a piece returns its room and drops
 * the page's texture once nothing is booked there. TFitRect is a separate tree of split regions: a
 * search leaves its result in file-wide variables and AllocateBestFit takes it from there, so no
 * other search may come between the two.
 */
#include "graphicslib/texture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"

namespace {

// The sum is formed in 64 bits, because position plus size of a rectangle near the int limit would
// overflow an int. The edge is exclusive: x 5 and width 10 give 15.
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
    // Both indices are unsigned, and stepping back from 0 wraps until the loop's increment brings
    // it to 0 again. So after an erase the entry that moved into the gap is still examined.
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
    // The whole bin starts as one free rectangle; the later free rectangles are cut from it or
    // come back through Free.
    m_freeRects.emplace_back(0, 0, width, height);
}

// Leaves the free list empty as well, so nothing fits until Reset or Free adds room. The vectors
// keep their memory for the next use.
void TRectPacker::ClearLists()
{
    m_usedRects.clear();
    m_freeRects.clear();
}

// Swapping with empty vectors hands the memory back, which clear() alone would not do. The packer
// needs a Reset before it can place again.
void TRectPacker::Clear()
{
    std::vector<wxRect>().swap(m_usedRects);
    std::vector<wxRect>().swap(m_freeRects);
}

// Shared search behind the Find methods: tries the size in each free rectangle, turned as well if
// rotation is allowed, and keeps the lowest score pair. The result lies at the free rectangle's
// top left corner and is not booked yet. If nothing fits, it is an empty rectangle and both scores
// stay at INT_MAX.
template <class Score>
wxRect TRectPacker::FindBest(int width, int height, Score score, int& best1, int& best2) const
{
    wxRect best;
    best1 = INT_MAX;
    best2 = INT_MAX;
    // A negative side fits nowhere: it would pass every size test and be booked as a
    // rectangle that covers nothing.
    if (width < 0 || height < 0)
        return best;
    const auto tryCandidate = [&](const wxRect& f, int w, int h) {
        if (f.width < w || f.height < h)
            return;
        const auto [s1, s2] = score(f, w, h);
        // The second score only breaks ties, and the strict comparison keeps the earlier candidate
        // when both are equal.
        if (s1 < best1 || (s1 == best1 && s2 < best2)) {
            best = wxRect(f.x, f.y, w, h);
            best1 = s1;
            best2 = s2;
        }
    };
    for (const wxRect& f : m_freeRects) {
        tryCandidate(f, width, height);
        // A turned candidate comes back with its sides swapped, so a caller that allows rotation
        // must read width and height from the result.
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
    // The lowest bottom edge wins, then the smallest x. A height of 20 in free rectangles at y 0
    // and y 30 scores 20 and 50, so the first is taken.
    return FindBest(
        width, height, [](const wxRect& f, int, int h) { return TScores{f.y + h, f.x}; }, bestY, bestX);
}

// Judges by the smaller of the two leftovers, then by the larger. A 10x10 request in a 12x30 free
// rectangle leaves 2 and 20, which scores 2, then 20.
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

// Judges by the larger leftover first, so its scores go to bestLong and then bestShort, the
// reverse of the parameter order. A 10x10 request in a 12x30 free rectangle scores 20, then 2.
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
    return FindBest(
        width, height,
        [](const wxRect& f, int w, int h) {
            const TScores l = Leftovers(f, w, h);
            // Products of large sides leave the int range: the area left over is reckoned
            // in 64 bits and a score beyond the range counts as the worst.
            const int64_t left = static_cast<int64_t>(f.width) * f.height - static_cast<int64_t>(w) * h;
            return TScores{static_cast<int>(std::min<int64_t>(left, INT_MAX)), std::min(l.first, l.second)};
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
    // An empty result is reported as -1, which tells "no room" apart from a real position that
    // touches nothing and scores 0.
    bestScore = best.height == 0 && best.width == 0 ? -1 : -negated;
    return best;
}

// Length shared by the intervals a1..a2 and b1..b2. For 0..10 and 4..20 it is 10 - 4 = 6;
// intervals that only meet at an end share 0.
int CommonIntervalLength(int a1, int a2, int b1, int b2)
{
    if (a2 < b1 || b2 < a1)
        return 0;
    return std::min(a2, b2) - std::max(a1, b1);
}

// Adds up how much of the rectangle's outline lies against the bin's edges and the booked
// rectangles. A 10x20 rectangle at 0,0 of an empty, larger bin scores 20 for its left side and 10
// for its top, 30 in all.
int TRectPacker::ContactScore(int x, int y, int width, int height) const
{
    int score = 0;
    if (x == 0 || x + width == m_nBinWidth)
        score += height;
    if (y == 0 || y + height == m_nBinHeight)
        score += width;
    // A booked neighbour counts only for the stretch both sides share; one that meets the
    // rectangle just at a corner adds 0.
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
    // Starting below 0 lets even a free rectangle without area be chosen; with an empty free list
    // the result is an empty rectangle. The first of equal areas is kept.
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

// Appends what remains of f around node as up to four strips, each as long or as wide as f itself,
// so the strips overlap at the corners. Taking 30x20 from the top left of a 100x100 rectangle
// leaves 100x80 below and 70x100 to the right. The caller must remove f when this returns true;
// mere contact along an edge is no overlap and returns false.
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

// Books node by cutting it out of every free rectangle it overlaps, since these overlap each other
// and one position may lie in several. It does not test whether node was free. The returned
// reference holds only until the list of booked rectangles changes.
const wxRect& TRectPacker::PlaceRect(const wxRect& node)
{
    // n counts the entries that were there before the call. The strips appended behind them
    // already avoid node and need no second look, so the loop stops before them.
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
    // Splitting overlapping rectangles leaves strips that lie wholly inside others; without this
    // step the list would grow with entries that offer no extra room.
    PruneFreeList();
    m_usedRects.push_back(node);
    return m_usedRects.back();
}

// Brings the placement rules to one scale, where lower is better and score1 decides before score2,
// so that InsertAll can compare sizes. Nothing is booked here.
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
        // The scores are passed in swapped order because FindLongSideFit returns the short side
        // first, while the long side has to be the deciding score here.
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
        // More contact is better, so the sign is turned to match the other rules.
        score1 = -contact;
        score2 = INT_MAX;
        break;
    }
    default:
        break;
    }
    // A height of 0 means no room or an unknown rule. The scores are set again because the contact
    // rule would otherwise leave 1 here, from its -1 for "nothing found".
    if (result.height == 0) {
        score1 = INT_MAX;
        score2 = INT_MAX;
    }
    return result;
}

// Finds and books in one step. A result with height 0 means that nothing fitted and the packer is
// unchanged.
wxRect TRectPacker::Insert(int width, int height, int rule)
{
    int score1 = 0, score2 = 0;
    const wxRect result = ScoreRect(width, height, rule, score1, score2);
    if (result.height != 0)
        PlaceRect(result);
    return result;
}

// Places the sizes greedily: each round scores those still waiting, books the best one and scores
// the rest anew, because the booking changed the free list. Results follow the order of placement,
// not that of the input. Placed entries are removed from sizes, so whatever is left there on
// return did not fit.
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
            // The first size that fits is taken whatever its score; bestIndex equal to the list's
            // size stands for "none yet".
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
    // The booked rectangles are summed instead of subtracting the free ones, which overlap and
    // would be counted more than once.
    for (const wxRect& u : m_usedRects)
        used += static_cast<uint32_t>(u.width) * static_cast<uint32_t>(u.height);
    return static_cast<float>(used) / (static_cast<float>(m_nBinWidth) * static_cast<float>(m_nBinHeight));
}

// Shared edges count as inside, so a rectangle is contained in itself.
bool RectIsContainedIn(const wxRect& a, const wxRect& b)
{
    return a.x >= b.x && a.y >= b.y && RightEdge(a) <= RightEdge(b) && BottomEdge(a) <= BottomEdge(b);
}

bool RectsTouch(const wxRect& a, const wxRect& b, int tolerance)
{
    return a.IsWithinDistance(b, tolerance);
}

// The test is one-sided: a must share an edge line with b and, along that edge, must not reach
// beyond b. A small rectangle under a wide one is adjacent to it, but not the wide one to the
// small one.
bool RectsAdjacent(const wxRect& a, const wxRect& b)
{
    return (WithinHorizontalExtent(a, b) && (a.y == BottomEdge(b) || BottomEdge(a) == b.y)) ||
           (WithinVerticalExtent(a, b) && (a.x == RightEdge(b) || RightEdge(a) == b.x));
}

// Extends a across the whole depth of b and keeps a's own extent along the shared edge. With a at
// 2,10 sized 5x5 and b at 0,0 sized 10x10 the result is at 2,0 sized 5x15. The conditions mirror
// RectsAdjacent, so the empty result is returned only for pairs which that function rejects.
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

// Returns r to the free list and rebuilds the large free rectangles around it. The connected free
// rectangles are taken out, each is grown across its neighbours until nothing changes, and the
// ones swallowed on the way are dropped. A rectangle that was not booked is freed all the same.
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
    // Repeats until no further free rectangle joins, so that chains of touching rectangles are
    // collected whole, not just the direct neighbours of r.
    for (bool moved = true; moved;) {
        moved = false;
        // The entry is copied before the call, because moveTouching appends to merged and may move
        // its storage. The call stands before the || so that it runs even when something has
        // already moved.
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
                // Only real growth counts as a change. A neighbour without depth leaves the
                // rectangle as it was, and counting that would keep the loop running for ever.
                if (grown != merged[a]) {
                    merged[a] = grown;
                    changed = true;
                }
            }
    }
    RemoveContained(merged);
    m_freeRects.insert(m_freeRects.end(), merged.begin(), merged.end());
}

// The result is the area a and b have in common, not the one enclosing both. Rectangles farther
// apart than the tolerance raise an exception.
wxRect combined(const wxRect& a, const wxRect& b, int tolerance, bool strict)
{
    if (!RectsTouch(a, b, tolerance))
        throw std::runtime_error(
            "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
    wxRect result(std::max(a.x, b.x), std::max(a.y, b.y), 0, 0);
    // Right and bottom are the last pixel inside. Spans 0..9 and 5..14 give x 5 and right 9, hence
    // width 5; spans that merely touch give width 0.
    result.SetRight(std::min(a.GetRight(), b.GetRight()));
    result.SetBottom(std::min(a.GetBottom(), b.GetBottom()));
    if (strict && (result.height > std::max(a.height, b.height) || result.width > std::max(a.width, b.width)))
        throw std::runtime_error("combined(a,b): strict combination not available");
    return result;
}

// ---------------------------------------------------------------------------
// Render sprites and texture pages

namespace {

// Lists the living sprites without owning them; the constructor and destructor of TRenderSprite
// keep it up to date.
std::vector<TRenderSprite*> s_renderSprites;

// The stride counts pixels, not bytes, and alpha is the last of a pixel's four bytes.
uint8_t AlphaAt(const uint8_t* pixels, int64_t stride, int x, int y)
{
    return pixels[(static_cast<int64_t>(y) * stride + x) * 4 + 3];
}

// Copying the bytes avoids an unaligned read. The number depends on the machine's byte order,
// which does not matter for comparing pixels with each other.
uint32_t PixelWord(const uint8_t* pixels, int64_t index)
{
    uint32_t word;
    std::memcpy(&word, pixels + index * 4, 4);
    return word;
}

// The alpha bytes of two 4-byte pixels read as one 64-bit word, whatever the byte order.
const uint64_t kAlphaMask = [] {
    const uint8_t pattern[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t mask;
    std::memcpy(&mask, pattern, 8);
    return mask;
}();

// Whether any of the four pixels at p has a non-zero alpha.
bool AnyAlphaIn4(const uint8_t* p)
{
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return ((a | b) & kAlphaMask) != 0;
}

// First column in [from, to) of the row whose alpha is not 0, or to. Four pixels at a time.
int FirstOpaque(const uint8_t* row, int from, int to)
{
    int x = from;
    // The fast loop stops at a block with some alpha in it or when fewer than four pixels remain;
    // the loop below then finds the exact column.
    while (x + 4 <= to && !AnyAlphaIn4(row + static_cast<int64_t>(x) * 4))
        x += 4;
    for (; x < to; ++x)
        if (row[static_cast<int64_t>(x) * 4 + 3] != 0)
            return x;
    return to;
}

// Last column in (after, end) of the row whose alpha is not 0, or after.
int LastOpaque(const uint8_t* row, int after, int end)
{
    int x = end;
    // The comparison is strict so that the block of four does not reach the column "after", which
    // lies outside the searched range.
    while (x - 4 > after && !AnyAlphaIn4(row + static_cast<int64_t>(x - 4) * 4))
        x -= 4;
    for (--x; x > after; --x)
        if (row[static_cast<int64_t>(x) * 4 + 3] != 0)
            return x;
    return after;
}

// An empty range counts as transparent, since FirstOpaque then returns its end.
bool RowTransparent(const uint8_t* row, int from, int to)
{
    return FirstOpaque(row, from, to) == to;
}

} // namespace

TRenderSprite::TRenderSprite()
{
    s_renderSprites.push_back(this);
}

// Only takes the sprite off the list. The room its pieces hold on the pages is given back by
// FreeRenderSprite, so deleting a sprite directly leaves that room booked.
TRenderSprite::~TRenderSprite()
{
    const auto it = std::find(s_renderSprites.begin(), s_renderSprites.end(), this);
    if (it != s_renderSprites.end())
        s_renderSprites.erase(it);
}

// Stores a copy on the heap, so a piece keeps its address when the vector grows.
void TRenderSprite::AddPiece(const TTextureHandle& piece)
{
    m_pieces.push_back(std::make_unique<TTextureHandle>(piece));
}

// Takes ownership of the mask and frees the previous one. A null mask removes it and sets the row
// size to 0, so the two stay consistent.
void TRenderSprite::SetHitMask(std::unique_ptr<uint8_t[]> mask, int rowBytes)
{
    m_pHitMask = std::move(mask);
    m_nHitMaskRowBytes = m_pHitMask ? rowBytes : 0;
}

const std::vector<TRenderSprite*>& GetRenderSprites()
{
    return s_renderSprites;
}

// Rotation stays off because the placing code works with the piece's own width and height and
// would not notice a turned result.
TTexturePage::TTexturePage(int pageSize, int usedWidth, int usedHeight)
    : used(usedWidth * usedHeight), packer(pageSize, pageSize, false)
{
}

// Copies the highest set bit of v - 1 into all lower bits and adds 1: 5 becomes 4, then 7, then 8.
// Taking 1 off first keeps a power of two as it is, so 8 stays 8. 0 wraps round and gives 0.
unsigned NextPowerOfTwo(unsigned v)
{
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Each call replaces the file's earlier contents. If the file cannot be opened, the text is
// dropped without a report.
void WriteStderrLog(const std::string& text)
{
    if (FILE* file = std::fopen("stderr.log", "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void TGraphicsInterface::TrimTransparentBorders(int& left, int& top, int& width, int& height, const uint8_t* pixels)
{
    // The stride is passed by value, so it keeps the full row length while width itself shrinks
    // during the trimming.
    TrimTransparentBordersInRect(left, top, width, height, width, 0, 0, pixels);
}

// Cuts fully transparent rows and columns off the four sides, adding to left and top and reducing
// width and height. PlaceInTexturePages starts left and top at 0; the later scans use them as
// offsets from base. A wholly transparent picture ends with height 0 and its width unchanged.
void TGraphicsInterface::TrimTransparentBordersInRect(int& left, int& top, int& width, int& height, int stride,
                                                      int y0, int x0, const uint8_t* pixels)
{
    // Rows are scanned one after the other (never down a column), so the scan reads the
    // buffer in memory order and stops early in each row.
    const uint8_t* base = pixels + (static_cast<int64_t>(y0) * stride + x0) * 4;
    const auto row = [&](int y) { return base + static_cast<int64_t>(y) * stride * 4; };
    // An opaque first pixel means that neither the first row nor the first column can be
    // transparent, so both scans can be skipped.
    if (width > 0 && height > 0 && AlphaAt(base, stride, 0, 0) == 0) {
        int rows = 0;
        while (rows < height && RowTransparent(row(rows), 0, width))
            ++rows;
        top += rows;
        height -= rows;
        if (height <= 0)
            return;
        int columns = width;
        // The limit shrinks to the smallest transparent run seen so far, and later rows are read
        // only up to it. At 0 nothing can be cut on the left and the scan ends.
        for (int y = top; y < top + height && columns > 0; ++y)
            columns = FirstOpaque(row(y), 0, columns);
        left += columns;
        width -= columns;
    }
    if (height <= 0 || width <= 0)
        return;
    int bottomRows = 0;
    for (int y = top + height - 1; y > 0 && RowTransparent(row(y), left, left + width); --y)
        ++bottomRows;
    height -= bottomRows;
    // The rightmost opaque column of the remaining rows; columns right of it are trimmed,
    // column 0 never.
    int lastOpaque = 0;
    const int end = left + width;
    for (int y = top; y < top + height && lastOpaque < end - 1; ++y)
        lastOpaque = LastOpaque(row(y), lastOpaque, end);
    // Columns behind the last opaque one are taken off. With left 2, width 8 and the last opaque
    // column at 6, end is 10 and 9 - 6 = 3 go, leaving columns 2 to 6.
    width -= (end - 1) - std::max(lastOpaque, std::max(left, 0));
}

// Counts the full rows at the top and then the columns at the left, below those rows, that equal
// the first pixel in all four bytes. In a picture 4 wide and 3 high with a uniform first row, and
// runs of 2 and 1 in the others, rows is 1 and columns 1. A picture of one colour gives rows h and
// columns w.
void TGraphicsInterface::CountUniformBorders(const uint8_t* pixels, int w, int h, int& rows, int& columns)
{
    const uint32_t first = PixelWord(pixels, 0);
    const auto equalRun = [&](int y, int limit) {
        int x = 0;
        const int64_t start = static_cast<int64_t>(y) * w;
        while (x < limit && PixelWord(pixels, start + x) == first)
            ++x;
        return x;
    };
    rows = 0;
    while (rows < h && equalRun(rows, w) == w)
        ++rows;
    columns = w;
    for (int y = rows; y < h && columns > 0; ++y)
        columns = equalRun(y, columns);
}

// Creates a page's texture and returns its index, or -1 on failure. The page comes back with
// nothing booked, so the caller must place its rectangle and set the used area before the page is
// searched or released.
int TGraphicsInterface::MakePage(int width, int height, int bytesPerTexel, bool onePiece)
{
    // A slot whose texture is gone is used again. Slots are not removed on release, because pieces
    // refer to pages by index and a shift would make them point to the wrong page.
    size_t index = 0;
    while (index < m_pages.size() && m_pages[index]->lpTexture)
        ++index;
    if (index == m_pages.size())
        m_pages.push_back(std::make_unique<TTexturePage>(m_nPageSize, 0, 0));
    TTexturePage& page = *m_pages[index];
    page.onePiece = onePiece;
    if (!CreateRenderTexture(width, height, bytesPerTexel, page) || !page.lpTexture)
        return -1;
    // A page whose texture is smaller than the page size packs only inside its texture. The
    // device texture may be larger than asked (compressed storage comes in whole blocks):
    // texture coordinates count in its real size.
    page.packer.Reset(width, height, false);
    page.width = static_cast<float>(page.lpTexture->m_nWidth);
    page.height = static_cast<float>(page.lpTexture->m_nHeight);
    page.bytesPerTexel = bytesPerTexel;
    page.used = 0;
    return static_cast<int>(index);
}

void TGraphicsInterface::WarnWhenPreallocated() const
{
    if (m_bPreallocated)
        LogAt(eLogWarning, u"Preallocated textures are used but no free texture was found. You should increase "
                           u"the preallocated textures.");
}

// Takes the first page with room for the piece, then may cut the piece to fill a gap, and only
// then makes a new page. It books the place, returns the page's index and sets the position. The
// caller must work out its coverage afterwards, since pw, ph and the border flags may have
// changed.
int TGraphicsInterface::PlaceInSharedPage(int& pw, int& ph, int bytesPerTexel, bool noTrim, bool& rightOnBorder,
                                          bool& bottomOnBorder, wxPoint& place)
{
    const size_t count = m_pages.size();
    for (size_t i = 0; i < count; ++i) {
        TTexturePage& page = *m_pages[i];
        // Pieces share a page only with others of the same texel size, and pages that are almost
        // full are passed over without searching their free lists.
        if (!page.lpTexture || page.bytesPerTexel != bytesPerTexel || page.FillRatio() >= 0.99f)
            continue;
        int shortSide = 0, longSide = 0;
        const wxRect found = page.packer.FindLongSideFit(pw, ph, shortSide, longSide);
        if (found.height != 0) {
            page.packer.PlaceRect(found);
            page.used += pw * ph;
            place = found.GetPosition();
            return static_cast<int>(i);
        }
        if (noTrim || page.FillRatio() >= 0.98f)
            continue;
        // Nearly full page: fill its largest free rectangle with part of the piece.
        const wxRect largest = page.packer.GetLargestFreeRect();
        const int64_t area = static_cast<int64_t>(largest.width) * largest.height;
        // The gap must be worth a cut: more than 30 percent of the piece, more than 10000 texels
        // and over 100 on each side. A 150x120 gap has 18000 texels, which passes for a 200x200
        // piece that needs more than 12000, and the piece is cut to 150x120.
        if (static_cast<double>(area) > 0.3 * pw * ph && area > 10000 && largest.width > 100 && largest.height > 100) {
            if (largest.width < pw) {
                // A piece cut here ends inside the picture, so it needs a texel of its neighbour
                // on that side and no longer counts as ending at the picture's edge.
                rightOnBorder = false;
                pw = largest.width;
            }
            if (largest.height < ph) {
                bottomOnBorder = false;
                ph = largest.height;
            }
            page.packer.PlaceRect(wxRect(largest.x, largest.y, pw, ph));
            page.used += pw * ph;
            place = largest.GetPosition();
            return static_cast<int>(i);
        }
    }
    WarnWhenPreallocated();
    const int index = MakePage(m_nPageSize, m_nPageSize, bytesPerTexel);
    if (index < 0) {
        QJ_ASSERT(false);
        return -1;
    }
    TTexturePage& page = *m_pages[static_cast<size_t>(index)];
    page.packer.PlaceRect(wxRect(0, 0, pw, ph));
    page.used = pw * ph;
    place = wxPoint(0, 0);
    return index;
}

// Puts a picture of b bytes per pixel on one or more pages and adds the pieces to the sprite.
// Trimmed or uniform parts get no texture, so success with no pieces at all is possible. On
// failure the pieces placed so far are released and the sprite holds none.
bool TGraphicsInterface::PlaceInTexturePages(int w, int h, int b, TRenderSprite* sprite, bool noTrim,
                                             const uint8_t* pixels)
{
    int left = 0, top = 0;
    const int fullWidth = w, fullHeight = h;
    if (b == 4 && h > 0 && w > 0 && !noTrim)
        TrimTransparentBorders(left, top, w, h, pixels);
    // Uniform borders are looked for only if the transparent trimming took nothing off. Their
    // colour and counts are kept in the sprite, because the pieces then cover only the rest of the
    // picture.
    if (b == 4 && w == fullWidth && h == fullHeight && !noTrim && w > 0 && h > 0) {
        int rows = 0, columns = 0;
        CountUniformBorders(pixels, w, h, rows, columns);
        sprite->m_uniformColour = PixelWord(pixels, 0);
        sprite->m_nUniformRows = rows;
        sprite->m_nUniformColumns = columns;
        left = columns;
        top = rows;
        w -= columns;
        h -= rows;
    }
    sprite->m_nTextureBytes = 0;
    // Nothing is left to store, as for a wholly transparent picture or one of a single colour.
    // This counts as success.
    if (w <= 0 || h <= 0)
        return true;

    const auto fail = [&] {
        for (const auto& piece : sprite->m_pieces)
            ReleaseTextureHandle(*piece);
        sprite->m_pieces.clear();
        sprite->m_nTextureBytes = 0;
        return false;
    };
    const auto textureSide = [this](int side) {
        return m_bPowerOfTwoTextures ? static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(side))) : side;
    };
    const int pageSize = m_nPageSize;

    if (m_bTexturePerPiece && w < pageSize && h < pageSize) {
        const int index = MakePage(textureSide(w), textureSide(h), b, true);
        if (index < 0)
            return fail();
        TTexturePage& page = *m_pages[static_cast<size_t>(index)];
        // One texel of gutter to the right and below, booked and released alike.
        page.packer.PlaceRect(wxRect(0, 0, w + 1, h + 1));
        // The page holds just this piece, so releasing it brings the used area to 0 and frees the
        // texture.
        page.used = (w + 1) * (h + 1);
        TTextureHandle piece;
        piece.srcLeft = left;
        piece.srcTop = top;
        piece.srcRight = left + w;
        piece.srcBottom = top + h;
        // The right edge is w although w + 1 was booked, because ReleaseTextureHandle adds the
        // gutter itself: for w 30 both sides reckon with 31.
        piece.pageRight = w;
        piece.pageBottom = h;
        piece.texture = index;
        sprite->AddPiece(piece);
    } else {
        // This packer works in picture coordinates, not on a page. Its free rectangles are the
        // parts of the picture without a piece, and the loop ends when none is left.
        TRectPacker uncovered(w, h, true);
        while (!uncovered.GetFreeRects().empty()) {
            const wxRect f = uncovered.GetFreeRects().front();
            // The 3 extra texels are one of gutter and one copied from the neighbour on either
            // side. The copies are taken off again where the piece ends at the picture's edge.
            int pw = std::min(f.width + 3, pageSize);
            int ph = std::min(f.height + 3, pageSize);
            bool rightOnBorder = f.x + pw >= w;
            bool bottomOnBorder = f.y + ph >= h;
            const bool leftInside = f.x != 0;
            const bool topInside = f.y != 0;
            // For a picture 600 wide and pages of 512, the first piece gets pw 512 - 1 = 511 and
            // covers 509 columns. The second starts at 509 with 91 columns left: 94 - 1 = 93,
            // which covers exactly 91.
            pw -= rightOnBorder + !leftInside;
            ph -= bottomOnBorder + !topInside;

            int index = -1;
            wxPoint place(0, 0);
            if (m_bTexturePerPiece) {
                index = MakePage(textureSide(pw - 1), textureSide(ph - 1), b, true);
                if (index >= 0) {
                    TTexturePage& page = *m_pages[static_cast<size_t>(index)];
                    page.packer.PlaceRect(wxRect(0, 0, pw, ph));
                    page.used = pw * ph;
                } else {
                    --pw;
                    --ph;
                }
            }
            if (index < 0)
                index = PlaceInSharedPage(pw, ph, b, noTrim, rightOnBorder, bottomOnBorder, place);
            // The picture columns this piece newly covers: its booked width without the gutter and
            // the copied texels. It is reckoned after placing because PlaceInSharedPage may have
            // cut the piece.
            const int cw = pw - 1 - !rightOnBorder - leftInside;
            const int ch = ph - 1 - !bottomOnBorder - topInside;
            // Each round has to cover at least one pixel, or the loop would not come to an end.
            if (index < 0 || cw <= 0 || ch <= 0) {
                if (index >= 0) {
                    // The place is already booked but no piece of the sprite refers to it, so
                    // fail() would miss it. This handle spans the same rectangle and gives it
                    // back.
                    TTextureHandle lost;
                    lost.pageLeft = place.x;
                    lost.pageTop = place.y;
                    lost.pageRight = place.x + pw - 1;
                    lost.pageBottom = place.y + ph - 1;
                    lost.texture = index;
                    ReleaseTextureHandle(lost);
                }
                return fail();
            }
            uncovered.PlaceRect(wxRect(f.x, f.y, cw, ch));
            TTextureHandle piece;
            // The trimmed offset is added to return to full picture coordinates, and the range
            // includes the copied texels. In the 600 wide example the pieces take columns 0 to 510
            // and 508 to 600, so they overlap by two at the seam.
            piece.srcLeft = f.x + left - leftInside;
            piece.srcTop = f.y + top - topInside;
            piece.srcRight = f.x + cw + left + !rightOnBorder;
            piece.srcBottom = f.y + ch + top + !bottomOnBorder;
            piece.pageX = static_cast<float>(place.x);
            piece.pageY = static_cast<float>(place.y);
            piece.pageLeft = place.x;
            piece.pageTop = place.y;
            piece.pageRight = place.x + pw - 1;
            piece.pageBottom = place.y + ph - 1;
            piece.texture = index;
            // Records which sides carry a texel copied from the neighbouring piece, so that it can
            // be told apart from the piece's own area.
            piece.borders = static_cast<uint8_t>((leftInside ? ePieceBorderLeft : 0) |
                                                 (!rightOnBorder ? ePieceBorderRight : 0) |
                                                 (topInside ? ePieceBorderTop : 0) |
                                                 (!bottomOnBorder ? ePieceBorderBottom : 0));
            sprite->AddPiece(piece);
        }
    }
    // A picture near the largest size holds more bytes than an int counts: the figure stops
    // at the int range's end.
    int64_t bytes = 0;
    // The gutter is left out of this figure, while copied border texels count with both pieces
    // that hold them.
    for (const auto& piece : sprite->m_pieces)
        bytes += static_cast<int64_t>(piece->pageRight - piece->pageLeft) * (piece->pageBottom - piece->pageTop) * b;
    sprite->m_nTextureBytes = static_cast<int>(std::min<int64_t>(bytes, INT_MAX));
    return true;
}

// Books room for a texture piece without a sprite or pixels: on a page of its own, on a shared
// page or on a new one. If no page can be made, the piece comes back without its fields filled in.
TTextureHandle TGraphicsInterface::AllocateTexturePiece(int w, int h, int b, bool ownPage)
{
    TTextureHandle piece;
    // Fills in the piece from the booked rectangle. The edges use w and h without the gutter,
    // which ReleaseTextureHandle adds again.
    const auto book = [&](int index, const wxRect& at) {
        TTexturePage& page = *m_pages[static_cast<size_t>(index)];
        page.packer.PlaceRect(at);
        page.used += at.width * at.height;
        piece.srcRight = w;
        piece.srcBottom = h;
        piece.pageLeft = at.x;
        piece.pageTop = at.y;
        piece.pageRight = at.x + w;
        piece.pageBottom = at.y + h;
        piece.pageX = static_cast<float>(at.x);
        piece.pageY = static_cast<float>(at.y);
        piece.texture = index;
        return piece;
    };
    // Booked with the gutter every piece has, so that its release gives back what it took.
    const wxRect booked(0, 0, w + 1, h + 1);
    if (m_bTexturePerPiece && w <= m_nPageSize && h <= m_nPageSize) {
        const int index = MakePage(w, h, b);
        return index < 0 ? piece : book(index, booked);
    }
    // With ownPage the shared pages are not searched, and the new page gets exactly the requested
    // size.
    if (!ownPage) {
        for (size_t i = 0; i < m_pages.size(); ++i) {
            TTexturePage& page = *m_pages[i];
            if (!page.lpTexture || page.bytesPerTexel != b || page.FillRatio() == 1.0f)
                continue;
            int shortSide = 0, longSide = 0;
            const wxRect found = page.packer.FindLongSideFit(booked.width, booked.height, shortSide, longSide);
            if (found.height != 0)
                return book(static_cast<int>(i), found);
        }
    }
    WarnWhenPreallocated();
    const auto side = [this, ownPage](int v) {
        // Shared pages grow to a power of two, at most the page size: with a page size of 1024 a
        // side of 300 gives 512, which leaves room for later pieces.
        return ownPage ? v : std::min(static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(v))), m_nPageSize);
    };
    const int index = MakePage(side(w), side(h), b);
    if (index < 0) {
        QJ_ASSERT(false);
        return piece;
    }
    return book(index, booked);
}

// Gives a piece's room back to its page and destroys the texture when the page's used area falls
// to 0. An index outside the list, such as a negative one, is ignored.
void TGraphicsInterface::ReleaseTextureHandle(const TTextureHandle& piece)
{
    if (piece.texture < 0 || static_cast<size_t>(piece.texture) >= m_pages.size())
        return;
    TTexturePage& page = *m_pages[static_cast<size_t>(piece.texture)];
    // The added 1 is the gutter. The rectangle has to equal the booked one exactly, because Free
    // looks it up by equality and the used area must return to 0.
    const wxRect r(piece.pageLeft, piece.pageTop, piece.pageRight - piece.pageLeft + 1,
                   piece.pageBottom - piece.pageTop + 1);
    page.packer.Free(r);
    page.used -= r.width * r.height;
    if (page.used <= 0) {
        Assert(page.lpTexture != nullptr, "textures[handle.texture]->lpTexture != NULL", __FILE__, __LINE__);
        if (page.lpTexture)
            DestroyRenderTexture(page);
        // An empty texture pointer marks the slot as reusable. The page object itself stays, and
        // MakePage resets its packer before the slot serves again.
        page.lpTexture.reset();
    }
}

// Releases the pages' room first, because the destructor does not, and then deletes the sprite.
// The pointer must not be used afterwards; null is accepted.
void TGraphicsInterface::FreeRenderSprite(TRenderSprite* sprite)
{
    if (!sprite)
        return;
    for (const auto& piece : sprite->m_pieces)
        ReleaseTextureHandle(*piece);
    sprite->m_pieces.clear();
    delete sprite;
}

// Leaves each page without free room, while textures and used areas stay as they are. A page takes
// new pieces again after MakePage resets its packer or a release returns room.
void TGraphicsInterface::ResetTexturePages()
{
    for (const auto& page : m_pages)
        page->packer.ClearLists();
}

// ---------------------------------------------------------------------------
// Best-fit region tree

namespace {

// Result of the last search: the node, the parts of it to use, and the score. They are shared by
// all trees, so a new search on one tree replaces the result of another.
TFitRect* s_bestFitRect = nullptr;
int s_bestFitRectUsedFlag = 0;
float s_fBestFitScore = 0.0f;

int EdgeWidth(const TEdgeRect& r)
{
    return r.right - r.left;
}

int EdgeHeight(const TEdgeRect& r)
{
    return r.bottom - r.top;
}

} // namespace

TFitRect::TFitRect(const TEdgeRect& region, int usedWidth, int usedHeight, TFitRect* parent)
    : m_nLeft(region.left), m_nTop(region.top), m_nRight(region.right), m_nBottom(region.bottom),
      m_nRegionWidth(EdgeWidth(region)), m_nRegionHeight(EdgeHeight(region))
{
    Init(usedWidth, usedHeight);
    // Set after Init, which asserts that the node has no parent.
    m_pParent = parent;
}

TFitRect::~TFitRect()
{
    // A search result must not outlive its node.
    if (s_bestFitRect == this) {
        s_bestFitRect = nullptr;
        s_bestFitRectUsedFlag = 0;
    }
}

// Splits the region at the lower right corner of the used area into four parts and marks the
// corner part as taken. Child nodes are destroyed, so calling this on a root empties the whole
// tree.
void TFitRect::Init(int usedWidth, int usedHeight)
{
    Assert(m_pParent == nullptr, "m_pParent == NULL", __FILE__, __LINE__);
    m_nSplitX = m_nLeft + usedWidth;
    m_nSplitY = m_nTop + usedHeight;
    m_nUsedParts = eFitCorner;
    for (auto& child : m_children)
        child.reset();
    m_nUsedWidth = usedWidth;
    m_nUsedHeight = usedHeight;
    m_nRestWidth = m_nRegionWidth - usedWidth;
    m_nRestHeight = m_nRegionHeight - usedHeight;
}

// Returns the area of one part, or of two neighbouring parts taken together. For a region of
// 100x100 with 40x30 used, the right part is 40,0 to 100,30 and right with bottom right is 40,0 to
// 100,100. Other combinations form no supported rectangle and give an inverted one.
TEdgeRect TFitRect::GetPartRect(int type) const
{
    const int x = m_nSplitX, y = m_nSplitY;
    switch (type) {
    case eFitCorner: return {m_nLeft, m_nTop, x, y};
    case eFitRight: return {x, m_nTop, m_nRight, y};
    case eFitBottom: return {m_nLeft, y, x, m_nBottom};
    case eFitBottomRight: return {x, y, m_nRight, m_nBottom};
    case eFitCorner | eFitBottom: return {m_nLeft, m_nTop, x, m_nBottom};
    case eFitCorner | eFitRight: return {m_nLeft, m_nTop, m_nRight, y};
    case eFitRight | eFitBottomRight: return {x, m_nTop, m_nRight, m_nBottom};
    case eFitBottom | eFitBottomRight: return {m_nLeft, y, m_nRight, m_nBottom};
    default: return {0, 0, -1, -1};
    }
}

void TFitRect::Offer(int type, float area)
{
    const TEdgeRect r = GetPartRect(type);
    // The score is the share of the part that the request would fill: 20x30 in a part of 40x30
    // gives 600 / 1200 = 0.5. A tighter part scores higher, and the first of equal scores stays.
    const float score = area / static_cast<float>(static_cast<int64_t>(EdgeWidth(r)) * EdgeHeight(r));
    if (score > s_fBestFitScore) {
        s_fBestFitScore = score;
        s_bestFitRect = this;
        s_bestFitRectUsedFlag = type;
    }
}

// Offers every fitting free part of this node and of the child nodes below it; the best one ends
// up in the file-wide result. Nothing is booked.
void TFitRect::Search(int width, int height, float area)
{
    // Children too small for the request are skipped with everything below them. This check also
    // covers the side that the pair tests leave out. The root has no such check, so a request must
    // not exceed the root's region.
    for (const auto& child : m_children)
        if (child && child->m_nRegionWidth >= width && child->m_nRegionHeight >= height)
            child->Search(width, height, area);

    // A part is open while its bit is clear. The other three also need some extent, since a used
    // area as wide or as high as the region leaves them empty.
    bool corner = (m_nUsedParts & eFitCorner) == 0;
    bool right = (m_nUsedParts & eFitRight) == 0 && m_nSplitX < m_nRight;
    bool bottom = (m_nUsedParts & eFitBottom) == 0 && m_nSplitY < m_nBottom;
    bool bottomRight = (m_nUsedParts & eFitBottomRight) == 0 && m_nSplitX < m_nRight && m_nSplitY < m_nBottom;
    // Pairs are judged before any of them takes its parts; a pair spans the node's full height
    // or width, so only its other side is tested, and a fitting pair keeps its parts from
    // being offered alone.
    const bool cornerBottom = corner && bottom;
    const bool cornerRight = corner && right;
    const bool rightBottomRight = right && bottomRight;
    const bool bottomBottomRight = bottom && bottomRight;
    if (cornerBottom && width <= m_nUsedWidth) {
        corner = bottom = false;
        Offer(eFitCorner | eFitBottom, area);
    }
    if (cornerRight && height <= m_nUsedHeight) {
        corner = right = false;
        Offer(eFitCorner | eFitRight, area);
    }
    if (rightBottomRight && width <= m_nRestWidth) {
        right = bottomRight = false;
        Offer(eFitRight | eFitBottomRight, area);
    }
    if (bottomBottomRight && height <= m_nRestHeight) {
        bottom = bottomRight = false;
        Offer(eFitBottom | eFitBottomRight, area);
    }
    if (corner && width <= m_nUsedWidth && height <= m_nUsedHeight)
        Offer(eFitCorner, area);
    if (right && width <= m_nRestWidth && height <= m_nUsedHeight)
        Offer(eFitRight, area);
    if (bottomRight && width <= m_nRestWidth && height <= m_nRestHeight)
        Offer(eFitBottomRight, area);
    if (bottom && width <= m_nUsedWidth && height <= m_nRestHeight)
        Offer(eFitBottom, area);
}

// Clears the previous result before searching, so a failed search leaves no old node for
// AllocateBestFit to take. A request without area scores 0 and is therefore not found.
bool TFitRect::FindBestFit(int width, int height, float& score)
{
    s_fBestFitScore = 0.0f;
    s_bestFitRect = nullptr;
    s_bestFitRectUsedFlag = 0;
    Search(width, height, static_cast<float>(static_cast<int64_t>(width) * height));
    score = s_fBestFitScore;
    return s_bestFitRect != nullptr;
}

// Books the part found by the last FindBestFit, which must have succeeded for the same size. The
// result stays set afterwards, so search again before the next allocation; otherwise the same part
// would be handed out twice.
TEdgeRect AllocateBestFit(int width, int height)
{
    TFitRect* node = s_bestFitRect;
    Assert(node != nullptr && s_bestFitRectUsedFlag != 0, "s_bestFitRect != NULL && s_bestFitRectUsedFlag != 0",
           __FILE__, __LINE__);
    if (node == nullptr || s_bestFitRectUsedFlag == 0)
        return {0, 0, -1, -1};
    node->m_nUsedParts |= s_bestFitRectUsedFlag;
    const TEdgeRect region = node->GetPartRect(s_bestFitRectUsedFlag);
    // A part larger than the request is split further by a child node, whose corner part is the
    // request. Without that child the rest of the part would count as taken.
    if (EdgeWidth(region) > width || EdgeHeight(region) > height) {
        int i = 0;
        // Four slots are enough, because each child stands for at least one of the node's four
        // parts and those parts are marked as taken.
        while (i < 4 && node->m_children[i])
            ++i;
        Assert(i < 4, "i < 4", __FILE__, __LINE__);
        if (i < 4)
            node->m_children[i] = std::make_unique<TFitRect>(region, width, height, node);
    }
    // This is the whole part, which may be larger than the request; the request itself lies at its
    // top left corner.
    return region;
}

// Walks down to the deepest node whose region contains r and frees it there. Freeing in a higher
// node would open a part that a child still divides.
void TFitRect::Free(const TEdgeRect& r)
{
    TFitRect* node = this;
    for (;;) {
        TFitRect* inner = nullptr;
        for (const auto& child : node->m_children)
            if (child && EdgeRectContains(*child, r)) {
                inner = child.get();
                break;
            }
        if (inner == nullptr)
            break;
        node = inner;
    }
    node->FreeIn(r);
}

// Opens each part that r overlaps. A node below the root with nothing taken is then removed and
// its region freed in the parent, which may empty the parent in turn, so empty branches fold up
// towards the root.
void TFitRect::FreeIn(const TEdgeRect& r)
{
    // Touching the split line is not enough to open a part. With the split at 40,30 a rectangle
    // from 0,0 to 40,30 opens the corner alone, since its right edge is not beyond 40.
    if (r.left < m_nSplitX && r.top < m_nSplitY)
        m_nUsedParts &= ~eFitCorner;
    if (r.right > m_nSplitX) {
        if (r.top < m_nSplitY)
            m_nUsedParts &= ~eFitRight;
        if (r.bottom > m_nSplitY)
            m_nUsedParts &= ~eFitBottomRight;
    }
    if (r.left < m_nSplitX && r.bottom > m_nSplitY)
        m_nUsedParts &= ~eFitBottom;
    // The root stays even when it is empty, as no parent slot owns it.
    if (m_pParent == nullptr || m_nUsedParts != 0)
        return;

    TFitRect* parent = m_pParent;
    int i = 0;
    while (i < 4 && parent->m_children[i].get() != this)
        ++i;
    Assert(i < 4, "i < 4", __FILE__, __LINE__);
    // A node its parent does not hold is not the tree's to destroy.
    if (i == 4)
        return;
    // This node dies when the slot's owner leaves scope, after its region is freed above.
    const std::unique_ptr<TFitRect> self = std::move(parent->m_children[i]);
    // The node was moved out of its slot first, so it survives this call even if the parent is
    // destroyed by it. The local owner deletes it on return, and no member may be touched after
    // that.
    parent->FreeIn(GetRegion());
}

bool EdgeRectContains(const TEdgeRect& outer, const TEdgeRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Null before the first search, after one that found nothing, and once the found node has been
// destroyed.
TFitRect* GetBestFitRect()
{
    return s_bestFitRect;
}

int GetBestFitRectUsedFlag()
{
    return s_bestFitRectUsedFlag;
}
