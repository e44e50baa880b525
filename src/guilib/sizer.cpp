/*
 * Divides a container's area among components and nested sizers, in a row or a column. Layout
 * measures the items, sorts them, gives small ones their own size, splits the rest evenly, then
 * writes the rectangles and descends into nested sizers. UpdateSizeHint works from the items
 * upward: a nested sizer's hint is the size its outer sizer measures it by. Rectangles are in the
 * container's coordinates at every depth.
 */
#include "guilib/sizer.h"

#include <algorithm>

#include "baselib/format.h"
#include "baselib/geometry.h"
#include "graphicslib/graphicsInterface.h"
#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "qjcommon/freetypeFont.h"

namespace
{

// Compared with ==, so only this exact value means no limit; 12000 is an ordinary size. Margins
// are added only after testing for it, or the sum would no longer be recognised.
constexpr float kSizerUnlimited = 10000.0f;

/// Skin margins of a styled component: left, top, right, bottom; zero for others.
struct TSizerMargins {
    float left = 0, top = 0, right = 0, bottom = 0;
    // Set for a styled component even when its four margins are zero.
    bool skinned = false;
};

TSizerMargins SkinMarginsOf(Component* component)
{
    TSizerMargins m;
    if (auto* skinned = dynamic_cast<CssSkinnedObject*>(component)) {
        m = {skinned->m_marginLeft, skinned->m_marginTop, skinned->m_marginRight, skinned->m_marginBottom, true};
    }
    return m;
}

void DrawSizerLabel(const wxString& text, float x, float y)
{
    GetGuiDefaultFont().DrawTextString(x, y, ToUTF8(text), 1.0f, nullptr, false);
}

} // namespace

Sizer::InnerArea Sizer::GetInnerArea() const
{
    InnerArea area;
    // The parent is tested first, because a nested sizer is given the container too. A container
    // 300 wide with side margins of 10 and 20 gives left 10 and width 270. With neither parent nor
    // container the area is all zero; margins larger than the room give a negative size.
    if (m_parent) {
        area.left = TruncateToInt(float(m_x) + m_marginLeft);
        area.top = TruncateToInt(float(m_y) + m_marginTop);
        area.width = TruncateToInt(float(m_width) - m_marginRight - m_marginLeft);
        area.height = TruncateToInt(float(m_height) - m_marginBottom - m_marginTop);
    } else if (m_container) {
        // A container may be larger than an int holds (fitted to very tall content).
        area.left = TruncateToInt(m_marginLeft);
        area.top = TruncateToInt(m_marginTop);
        area.width = TruncateToInt(m_container->m_width - m_marginRight - m_marginLeft);
        area.height = TruncateToInt(m_container->m_height - m_marginBottom - m_marginTop);
    }
    return area;
}


AlignSizer::~AlignSizer()
{
    for (AlignSizerItem& item : m_items)
        delete item.sizer;
}

void AlignSizer::Add(Component* component, int position, int group)
{
    if (!component)
        return;
    // The count is taken before the item goes in, so the third item added with -1 gets position 2.
    m_items.push_back({component, nullptr, position == -1 ? int(m_items.size()) : position, group});
    if (m_container) {
        m_container->AdoptChild(component);
    }
    Layout();
}

void AlignSizer::Add(Sizer* sizer, int position, int group)
{
    if (!sizer)
        return;
    // Both links must be set before Layout, which finds the nested area through them. The
    // container is taken as it is now: a later SetContainer on this sizer is not passed on.
    sizer->SetContainer(m_container);
    sizer->SetParent(this);
    m_items.push_back({nullptr, sizer, position == -1 ? int(m_items.size()) : position, group});
    Layout();
}

void AlignSizer::Clear() { m_items.clear(); }

void AlignSizer::Remove(Component* component)
{
    // Every entry of the component goes, here and in nested sizers. No layout follows, so the
    // other items keep their rectangles until the next one.
    std::erase_if(m_items, [component](const AlignSizerItem& item) { return item.component == component; });
    for (AlignSizerItem& item : m_items)
        if (item.sizer)
            item.sizer->Remove(component);
}

bool AlignSizer::HasVisibleItems() const
{
    for (const AlignSizerItem& item : m_items)
        if ((item.component && item.component->IsVisible()) || (item.sizer && item.sizer->HasVisibleItems()))
            return true;
    return false;
}

// Along the main direction sizes add up, across it the largest counts. A row with margins of 5 on
// all sides and unskinned components of 100 x 20 and 50 x 30 gets the hint 160 x 40.
void AlignSizer::UpdateSizeHint()
{
    const bool row = m_vertical == 0;
    // Refreshes an item's own hint; false when it does not count.
    auto refresh = [](const AlignSizerItem& item) {
        if (item.component) {
            if (!item.component->IsVisible())
                return false;
            item.component->UpdateSize();
            return true;
        }
        if (!item.sizer || !item.sizer->HasVisibleItems())
            return false;
        item.sizer->UpdateSizeHint();
        return true;
    };
    auto sizes = [row](const AlignSizerItem& item, float& mainSize, float& crossSize, TSizerMargins& m) {
        if (item.component) {
            const Vec2 max = item.component->GetMaxSize();
            mainSize = row ? max.x : max.y;
            crossSize = row ? max.y : max.x;
            m = SkinMarginsOf(item.component);
        } else {
            mainSize = row ? item.sizer->m_widthHint : item.sizer->m_heightHint;
            crossSize = row ? item.sizer->m_heightHint : item.sizer->m_widthHint;
            m = {};
        }
    };
    const float crossMargins = row ? m_marginTop + m_marginBottom : m_marginLeft + m_marginRight;
    const float mainMargins = row ? m_marginLeft + m_marginRight : m_marginTop + m_marginBottom;

    // Each item is measured once for both passes: a nested sizer measured again in the second
    // pass measured its own nested sizers twice as well, doubling the work with every level.
    std::vector<char> counted(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        counted[i] = refresh(m_items[i]);

    // The -1 marks a row in which nothing has been counted; it becomes unlimited height at the
    // end, while an empty column keeps width 0.
    float cross = row ? -1.0f : 0.0f;
    bool crossEnded = false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const AlignSizerItem& item = m_items[i];
        if (!counted[i])
            continue;
        float mainSize = 0, crossSize = 0;
        TSizerMargins m;
        sizes(item, mainSize, crossSize, m);
        // One unlimited item makes the whole direction unlimited, whatever the others need.
        if (crossSize == kSizerUnlimited) {
            cross = kSizerUnlimited;
            crossEnded = true;
            break;
        }
        const float skin = row ? m.top + m.bottom : m.left + m.right;
        cross = std::max(cross, crossSize + crossMargins + skin);
    }
    // Sizes and margins that happen to reach exactly 10000 are not taken for the no-limit mark:
    // 9990 plus margins of 10 gives 0.
    if (!crossEnded && cross == kSizerUnlimited)
        cross = 0.0f;

    float main = mainMargins;
    bool mainEnded = false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const AlignSizerItem& item = m_items[i];
        if (!counted[i])
            continue;
        float mainSize = 0, crossSize = 0;
        TSizerMargins m;
        sizes(item, mainSize, crossSize, m);
        if (mainSize == kSizerUnlimited) {
            main = kSizerUnlimited;
            mainEnded = true;
            break;
        }
        main += mainSize + (row ? m.left + m.right : m.top + m.bottom);
    }
    if (!mainEnded && main == kSizerUnlimited)
        main = 0.0f;
    // Comes after the test above, which would otherwise turn this unlimited value into 0.
    if (cross == -1.0f)
        cross = kSizerUnlimited;
    m_widthHint = row ? main : cross;
    m_heightHint = row ? cross : main;
}

void AlignSizer::Layout()
{
    const bool row = m_vertical == 0;
    // Copies of the items: a child's UpdateSize or Layout may add items to this sizer (a widget that
    // fills its container on its first layout), which moves the list.
    struct TKept {
        AlignSizerItem item;
        float size; ///< along the main direction
        bool fixed;
        int fixedSize;
    };
    std::vector<TKept> kept;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const AlignSizerItem item = m_items[i];
        if (item.component) {
            Component* c = item.component;
            // Hidden components are measured too, since visibility is tested only after
            // UpdateSize; in UpdateSizeHint the test comes first.
            c->UpdateSize();
            if (!c->IsVisible())
                continue;
            const TSizerMargins m = SkinMarginsOf(c);
            if (m.skinned) {
                // The item competes for space with its skin margins included: 100 with margins of
                // 4 and 6 counts as 110. The placing loop below takes them off again, so both
                // places must treat the unlimited value alike.
                if (c->m_maxSize.x != kSizerUnlimited)
                    c->m_maxSize.x += m.left + m.right;
                if (c->m_maxSize.y != kSizerUnlimited)
                    c->m_maxSize.y += m.top + m.bottom;
            }
            kept.push_back({item, row ? c->m_maxSize.x : c->m_maxSize.y, false, 0});
        } else if (item.sizer) {
            item.sizer->UpdateSizeHint();
            if (!item.sizer->HasVisibleItems())
                continue;
            kept.push_back({item, row ? item.sizer->m_widthHint : item.sizer->m_heightHint, false, 0});
        }
    }
    // Group comes before position; items equal in both keep the order in which they were added.
    std::stable_sort(kept.begin(), kept.end(), [](const TKept& a, const TKept& b) {
        if (a.item.group != b.item.group)
            return a.item.group < b.item.group;
        return a.item.position < b.item.position;
    });

    const auto [left, top, freeWidth, freeHeight] = GetInnerArea();
    int freeMain = row ? freeWidth : freeHeight;
    int n = int(kept.size());
    // Items smaller than an even share keep their size, which raises the share for the rest, so
    // the search starts again from the first item. With 300 free and sizes 120, 50 and unlimited,
    // the share is 100 and 50 is fixed; 250 for two gives 125 and 120 is fixed; the last item gets
    // 130. Each round fixes one item, so the loop ends.
    while (true) {
        const int share = n ? freeMain / n : freeMain;
        TKept* chosen = nullptr;
        for (TKept& k : kept)
            if (!k.fixed && k.size < float(share) && k.size != kSizerUnlimited) {
                chosen = &k;
                break;
            }
        if (!chosen)
            break;
        chosen->fixed = true;
        // Space is counted in whole units, while the component keeps its fraction: 50.7 uses up 50
        // and leaves the width at 50.7.
        chosen->fixedSize = int(chosen->size);
        freeMain -= chosen->fixedSize;
        --n;
        if (Component* c = chosen->item.component)
            (row ? c->m_width : c->m_height) = chosen->size;
    }
    // The division drops the remainder: 100 for three items gives 33 each and leaves one unit free
    // at the end. When all items are fixed, the space left over stays empty.
    const int share = n ? freeMain / n : freeMain;

    int offset = 0;
    for (TKept& k : kept) {
        const int length = k.fixed ? k.fixedSize : share;
        const int mainStart = (row ? left : top) + offset;
        offset += length;
        if (Component* c = k.item.component) {
            if (row) {
                c->m_x = float(mainStart), c->m_y = float(top), c->m_height = float(freeHeight);
                // A fixed item already got its main size when it was chosen.
                if (!k.fixed)
                    c->m_width = float(length);
            } else {
                c->m_y = float(mainStart), c->m_x = float(left), c->m_width = float(freeWidth);
                if (!k.fixed)
                    c->m_height = float(length);
            }
            const TSizerMargins m = SkinMarginsOf(c);
            if (m.skinned) {
                if (c->m_maxSize.x != kSizerUnlimited)
                    c->m_maxSize.x -= m.left + m.right;
                if (c->m_maxSize.y != kSizerUnlimited)
                    c->m_maxSize.y -= m.top + m.bottom;
                // The component is set inside its margins: a slot at x 10, 110 wide, with margins
                // of 4 and 6 gives x 14 and width 100.
                c->m_x += m.left, c->m_y += m.top;
                c->m_width -= m.left + m.right, c->m_height -= m.top + m.bottom;
            }
            c->Layout();
        } else {
            Sizer* s = k.item.sizer;
            // The nested sizer gets the whole slot; its own margins come off in GetInnerArea when
            // it lays out.
            if (row)
                s->m_x = mainStart, s->m_y = top, s->m_width = length, s->m_height = freeHeight;
            else
                s->m_y = mainStart, s->m_x = left, s->m_height = length, s->m_width = freeWidth;
            s->Layout();
        }
    }
}

void AlignSizer::DebugDraw()
{
    if (!m_parent && m_container) {
        // Layout writes rectangles only into nested sizers, so the outermost one takes the
        // container's size here before drawing its frame.
        m_x = m_y = 0;
        m_width = int(m_container->m_width);
        m_height = int(m_container->m_height);
    }
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (renderer)
        renderer->DrawRect(wxRect(int(g_origin.x) + m_x, int(g_origin.y) + m_y, m_width, m_height), 0xFF, 1.0f);
    for (const AlignSizerItem& item : m_items) {
        Component* c = item.component;
        if (!c || !c->IsVisible())
            continue;
        const Vec2 moved{c->m_x + 1.0f, c->m_y + 1.0f};
        // Components draw relative to the origin, which is moved for each one and then restored.
        // Nested sizers below already hold container coordinates and need no move.
        g_origin.x += moved.x, g_origin.y += moved.y;
        c->DebugDraw();
        DrawSizerLabel(wxString::Format(u"c %d %d", int(c->m_maxSize.x), int(c->m_maxSize.y)), g_origin.x + 5.0f,
                       g_origin.y + 20.0f);
        g_origin.x -= moved.x, g_origin.y -= moved.y;
    }
    for (const AlignSizerItem& item : m_items) {
        Sizer* s = item.sizer;
        if (!s || !s->HasVisibleItems())
            continue;
        if (renderer)
            renderer->FillRect(wxRect(int(float(s->m_x) + g_origin.x + 5.0f), int(float(s->m_y) + g_origin.y + 5.0f),
                                      s->m_width - 10, s->m_height - 10),
                               0xFF0000, 0.1f);
        s->DebugDraw();
        DrawSizerLabel(wxString::Format(u"q %d %d", int(s->m_widthHint), int(s->m_heightHint)),
                       float(s->m_x) + g_origin.x + 45.0f, float(s->m_y) + g_origin.y + 5.0f);
    }
}
