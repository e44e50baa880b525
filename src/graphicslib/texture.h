#pragma once
// Texture space bookkeeping: the rectangle packer that finds places for pictures
// in a texture page (five placement rules, batch insertion, freeing with merging
// of the free space) with the rectangle helpers it is built on, and the texture
// pages, pieces and counted render sprites that pictures become, and the best-fit
// region tree, a second allocator for one rectangular area. Device textures and
// drawing are the renderer's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "graphicslib/matrices.h"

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

// ---------------------------------------------------------------------------
// Texture pages and render sprites: a picture's pixels are cut into pieces that
// lie in texture pages (one device texture each); a counted render sprite lists
// the pieces. Placement and release are the renderer's (graphicsInterface.h).

class TTexture;

/// The renderer's wrapper of one device texture (a page texture or a render target).
class TRenderTexture
{
  public:
    virtual ~TRenderTexture() = default;
    TTexture* m_pTexture = nullptr; ///< the back end's texture; owned by the renderer
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBytesPerTexel = 0;
    /// Stored in 4 x 4 blocks of a compressed format: uploads cover whole blocks.
    bool m_bCompressed = false;
};

/// Inside sides of a piece: each carries one line of its neighbour, which is not shown.
enum ePieceBorder : uint8_t {
    ePieceBorderLeft = 1,
    ePieceBorderRight = 2,
    ePieceBorderTop = 4,
    ePieceBorderBottom = 8,
};

/// One piece of a render sprite: where it comes from in the picture and where it lies in its page.
struct TTextureHandle
{
    int srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0; ///< picture pixels, right/bottom exclusive
    float pageX = 0.0f, pageY = 0.0f;
    int pageLeft = 0, pageTop = 0, pageRight = 0, pageBottom = 0; ///< page texels, right/bottom exclusive
    int texture = -1;                        ///< page index, -1 with a render texture of its own
    TRenderTexture* renderTexture = nullptr; ///< not owned
    uint8_t borders = 0;                     ///< ePieceBorder bits of the inside sides
};

/// A counted picture in texture pages. Created with count 1; the holder that releases the
/// last reference hands it to TGraphicsInterface::FreeTexture.
class TRenderSprite
{
  public:
    TRenderSprite();
    ~TRenderSprite();
    TRenderSprite(const TRenderSprite&) = delete;
    TRenderSprite& operator=(const TRenderSprite&) = delete;

    void AddRef() { ++m_nRefCount; }
    /// Only counts down; returns the new count.
    int Release() { return --m_nRefCount; }
    int GetRefCount() const { return m_nRefCount; }
    /// Appends a copy of piece.
    void AddPiece(const TTextureHandle& piece);
    const std::vector<std::unique_ptr<TTextureHandle>>& GetPieces() const { return m_pieces; }
    int GetTextureBytes() const { return m_nTextureBytes; }
    /// Takes ownership of a hit mask (one bit per 4 x 4 block, set = transparent).
    void SetHitMask(std::unique_ptr<uint8_t[]> mask, int rowBytes);
    const uint8_t* GetHitMask() const { return m_pHitMask.get(); }
    int GetHitMaskRowBytes() const { return m_nHitMaskRowBytes; }

    int m_nWidth = 0; ///< the picture's full size before trimming
    int m_nHeight = 0;
    int m_nUniformRows = 0; ///< top rows drawn as a rectangle of m_uniformColour
    int m_nUniformColumns = 0;
    uint32_t m_uniformColour = 0; ///< a pixel's four bytes as stored
    int m_nTextureBytes = 0;

  private:
    friend class TGraphicsInterface;
    std::vector<std::unique_ptr<TTextureHandle>> m_pieces;
    std::unique_ptr<uint8_t[]> m_pHitMask;
    int m_nHitMaskRowBytes = 0;
    int m_nRefCount = 1;
};

/// Every render sprite while it exists (the renderer's page view walks them). Main thread.
const std::vector<TRenderSprite*>& GetRenderSprites();

/// One device texture with its packer; a slot without texture is free for reuse.
struct TTexturePage
{
    /// Packer of pageSize x pageSize; used = usedWidth x usedHeight.
    TTexturePage(int pageSize, int usedWidth, int usedHeight);

    std::unique_ptr<TRenderTexture> lpTexture;
    float width = 0.0f; ///< size of the device texture
    float height = 0.0f;
    int used = 0; ///< texels booked, gutters included
    int bytesPerTexel = 0;
    /// Holds one piece at its top-left corner, written by one upload: the only kind of page
    /// that may be stored compressed (pieces placed anywhere else in a page, and glyphs
    /// written one by one, do not fall on the format's 4 x 4 blocks).
    bool onePiece = false;
    TRectPacker packer;

    /// used / (width x height).
    float FillRatio() const { return static_cast<float>(used) / (width * height); }
};

/// The smallest power of two not below v (0 gives 0).
unsigned NextPowerOfTwo(unsigned v);
/// Replaces "stderr.log" in the working folder with text; nothing when it cannot be opened.
void WriteStderrLog(const std::string& text);

// ---------------------------------------------------------------------------
// Best-fit region tree: every node owns a region whose top-left corner holds one
// allocation; the rest splits into the parts right, bottom and bottom-right. A
// request goes to the best-fitting free part, or pair of neighbouring free parts,
// anywhere in the tree. The search and the allocation meet through one process-wide
// result: one tree operation at a time, on one thread.

/// Parts of a node; a pair's type is the bit set of its two parts (5, 3, 10, 12).
enum eFitPart : int {
    eFitCorner = 1,
    eFitRight = 2,
    eFitBottom = 4,
    eFitBottomRight = 8,
};

/// One node of the region tree. Owns its children; the parent is borrowed.
class TFitRect
{
  public:
    /// A node for region whose usedWidth x usedHeight corner is occupied; a root has no parent.
    TFitRect(const TEdgeRect& region, int usedWidth, int usedHeight, TFitRect* parent);
    ~TFitRect();
    TFitRect(const TFitRect&) = delete;
    TFitRect& operator=(const TFitRect&) = delete;

    /// Splits at the corner usedWidth x usedHeight, marks only the corner occupied and drops
    /// the children; only for a node not yet linked to a parent.
    void Init(int usedWidth, int usedHeight);
    /// Walks this subtree (deeper nodes first) and improves the process-wide search result;
    /// area = width x height.
    void Search(int width, int height, float area);
    /// On the root: a fresh search; score gets the best score (area / candidate's area).
    /// True when some region takes the request; AllocateBestFit books it.
    bool FindBestFit(int width, int height, float& score);
    /// On the root: gives an allocation back; emptied nodes vanish bottom up.
    void Free(const TEdgeRect& r);
    /// Frees the parts of this node that r covers; an emptied child removes itself from its
    /// parent (and is destroyed) and frees its region there.
    void FreeIn(const TEdgeRect& r);
    /// The rectangle of a part or pair type; (0, 0, -1, -1) for any other type.
    TEdgeRect GetPartRect(int type) const;
    TEdgeRect GetRegion() const { return {m_nLeft, m_nTop, m_nRight, m_nBottom}; }
    operator TEdgeRect() const { return GetRegion(); }

    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0; ///< right and bottom exclusive
    int m_nUsedWidth = 0, m_nRestWidth = 0, m_nUsedHeight = 0, m_nRestHeight = 0;
    int m_nRegionWidth = 0, m_nRegionHeight = 0;
    int m_nSplitX = 0, m_nSplitY = 0; ///< the corner's right and bottom edges
    std::unique_ptr<TFitRect> m_children[4];
    TFitRect* m_pParent = nullptr;
    int m_nUsedParts = 0; ///< eFitPart bits, set also for parts a child covers

  private:
    void Offer(int type, float area);
};

/// Books the region that the last TFitRect::FindBestFit chose and returns it; the request
/// lies at its top-left corner, and a larger region becomes a child node holding it.
/// (0, 0, -1, -1) when there is no search result.
TEdgeRect AllocateBestFit(int width, int height);
/// inner lies within outer (edges may coincide).
bool EdgeRectContains(const TEdgeRect& outer, const TEdgeRect& inner);
/// The node and type chosen by the last search; null and 0 when none.
TFitRect* GetBestFitRect();
int GetBestFitRectUsedFlag();
