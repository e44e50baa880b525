#pragma once
// Texture space bookkeeping: the rectangle packer that finds places for pictures
// in a texture page (five placement rules, batch insertion, freeing with merging
// of the free space) and the rectangle helpers it is built on.

#include <vector>

#include "baselib/geometry.h"

/// Placement rules of TRectPacker::Insert, ScoreRect and InsertAll.
enum ePlacementRule : int {
    ePlaceShortSide = 0,
    ePlaceLongSide = 1,
    ePlaceArea = 2,
    ePlaceBottomLeft = 3,
    ePlaceContact = 4,
};

/// Free space of one bin as maximal free rectangles. One owner, one thread.
class TRectPacker
{
  public:
    TRectPacker() = default;
    TRectPacker(int width, int height, bool allowRotation);

    /// Empties both lists and makes the whole bin free.
    void Reset(int width, int height, bool allowRotation);
    /// Empties both lists: no room until the next reset.
    void ClearLists();
    /// Frees the storage of both lists (no room afterwards either).
    void Clear();
    /// Books r (usually a finder's result) and returns the stored entry.
    const wxRect& PlaceRect(const wxRect& r);
    /// Gives a placed rectangle back and merges it into the free space.
    void Free(const wxRect& r);

    // Finders: nothing changes; width and height 0 mean nothing fits.
    wxRect FindBottomLeft(int width, int height, int& bestY, int& bestX) const;
    wxRect FindShortSideFit(int width, int height, int& bestShort, int& bestLong) const;
    wxRect FindLongSideFit(int width, int height, int& bestShort, int& bestLong) const;
    wxRect FindAreaFit(int width, int height, int& bestArea, int& bestShort) const;
    wxRect FindContactPoint(int width, int height, int& bestScore) const;
    /// Length of the candidate's border that touches the bin's edges and placed rectangles.
    int ContactScore(int x, int y, int width, int height) const;
    /// The free rectangle of largest area (the first of equals); (0, 0, 0, 0) when none.
    wxRect GetLargestFreeRect() const;

    /// Finds a place by rule and books it; a result of height 0 books nothing.
    wxRect Insert(int width, int height, int rule);
    /// Finds a place by rule without booking; lower scores are better.
    wxRect ScoreRect(int width, int height, int rule, int& score1, int& score2) const;
    /// Books as many sizes as fit, best-scoring first; booked ones leave sizes.
    void InsertAll(std::vector<wxRect>& sizes, std::vector<wxRect>& results, int rule);
    /// Placed area divided by the bin's area.
    float GetOccupancy() const;
    /// a grown over its adjacent neighbour b; (0, 0, 0, 0) when they are not adjacent.
    static wxRect CombineRects(const wxRect& a, const wxRect& b);

    int GetBinWidth() const { return m_nBinWidth; }
    int GetBinHeight() const { return m_nBinHeight; }
    const std::vector<wxRect>& GetUsedRects() const { return m_usedRects; }
    const std::vector<wxRect>& GetFreeRects() const { return m_freeRects; }

  private:
    /// Scores of one candidate, lower first; the contact rule negates its score.
    template <class Score>
    wxRect FindBest(int width, int height, Score score, int& best1, int& best2) const;
    bool SplitFreeRect(const wxRect& freeRect, const wxRect& node);
    void PruneFreeList();

    int m_nBinWidth = 0;
    int m_nBinHeight = 0;
    bool m_bAllowRotation = false;
    std::vector<wxRect> m_usedRects;
    std::vector<wxRect> m_freeRects;
};

/// Overlap length of a1 .. a2 and b1 .. b2; 0 when they lie apart.
int CommonIntervalLength(int a1, int a2, int b1, int b2);
/// a lies inside b.
bool RectIsContainedIn(const wxRect& a, const wxRect& b);
/// Each side's gap is at most tolerance (overlap, side and corner contact count).
bool RectsTouch(const wxRect& a, const wxRect& b, int tolerance);
/// a lies within b's extent on one axis and directly beside b on the other.
bool RectsAdjacent(const wxRect& a, const wxRect& b);
/// The common part of two rectangles within tolerance of each other (edge contact gives a
/// line of width or height 0). Throws std::runtime_error with the reason (UTF-8) when
/// they lie apart or, with strict, when the result would exceed both; catch it at the call.
wxRect combined(const wxRect& a, const wxRect& b, int tolerance, bool strict);
