/*
 * Builds a screen panel from its table row, maps a scrolled window of items onto the active
 * placeholder buttons, fades the panel, paints it and answers hit tests. Construction creates the
 * buttons and evaluates their conditions, which gives the count of active placeholders. That count
 * or a walk over the active placeholders, together with the row's scroll position, decides which
 * item sits in which slot; painting, hit testing and activation must agree on this mapping.
 * UpdateButtons refreshes the count before it calls UpdateScrollButtons. THInterface turns writes
 * to the row into calls on the panel.
 */
#include "qjplayer/runtime/interfaceGame.h"

#include <algorithm>
#include <cstdint>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/xmlNames.h"

namespace
{

bool IsCommandType(int type)
{
    return type == kButtonTypeCommand || type == kButtonTypeCommandInGroup;
}

/// The interface's shader exclusion value that leaves interfaces untransformed.
constexpr int kShaderExcludeInterfaces = 1;

} // namespace

// ---------------------------------------------------------------------------------------------
// TObjIdMap

TObjIdMap::TObjIdMap(size_t buckets) : m_buckets(std::max<size_t>(buckets, 1)) {}

size_t TObjIdMap::BucketOf(const TObjId& id) const
{
    // The cast keeps the index in range for negative sums: -1 becomes 4294967295 and, with 128
    // buckets, lands in bucket 127.
    const uint32_t key = static_cast<uint32_t>(id.GetNumber() + id.GetTable());
    return key % m_buckets.size();
}

// The pointer leads into the bucket's vector, so a later FindOrAdd that appends to the same bucket
// may invalidate it.
const int* TObjIdMap::Find(const TObjId& id) const
{
    for (const TNode& node : m_buckets[BucketOf(id)])
        if (node.id == id)
            return &node.value;
    return nullptr;
}

int& TObjIdMap::FindOrAdd(const TObjId& id)
{
    std::vector<TNode>& chain = m_buckets[BucketOf(id)];
    for (TNode& node : chain)
        if (node.id == id)
            return node.value;
    chain.push_back(TNode{id, 0});
    ++m_count;
    return chain.back().value;
}

// Empties the chains but keeps the bucket array, because BucketOf divides by its size.
void TObjIdMap::Clear()
{
    for (std::vector<TNode>& chain : m_buckets)
        chain.clear();
    m_count = 0;
}

// ---------------------------------------------------------------------------------------------
// TGInterface

TGInterface::TGInterface(const TZorObjRef& row) : TZorObjRef(row)
{
    m_fadeWatch.Start();
    Init();
}

TGInterface::~TGInterface()
{
    // m_buttons, m_commands and the scroll pointers do not own their objects. Once the owners are
    // gone they dangle until cleared below, so nothing in between may dereference them.
    m_pScrollUpOwner.reset();
    m_pScrollDownOwner.reset();
    m_extraScrollButtons.clear();
    m_actionAreas.clear();
    m_commandOwners.clear();
    m_commands.clear();
    m_placeholders.clear();
    m_activePlaceholders = 0;
    m_buttons.clear();
    m_buttonIndex.Clear();
    m_itemIndex.Clear();
    m_pActiveCommand = nullptr;
    m_pScrollUp = nullptr;
    m_pScrollDown = nullptr;
    m_items.clear();
}

// Reads the row into a new panel. The active command link is settled before the buttons are
// compared with it, and UpdateButtons runs last, when all buttons exist.
void TGInterface::Init()
{
    ApplyVisible();
    InitActiveCommand();
    m_background.Assign(GetSprite(XmlId::InterfaceSprite));
    SetViewSize(0, 0);
    SetSize(0, 0);
    m_rect = wxRect();
    std::vector<wxPoint> border;
    GetPoints(XmlId::InterfaceBorder, border);
    SetBorder(border);

    TZorObjList rows;
    GetLinksSorted(XmlId::InterfaceButtons, rows);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        if (row.IsEmpty())
            continue;
        TManagedObject* button = nullptr;
        switch (row.GetInt(XmlId::ButtonType)) {
        case 0:
            m_placeholders.push_back(std::make_unique<TGPlaceHolder>(row, this));
            button = m_placeholders.back().get();
            break;
        case 1:
        case 2: {
            auto scroll = std::make_unique<TGScrollButton>(row, this);
            button = scroll.get();
            // Of several scroll buttons of one direction the last one is kept.
            std::unique_ptr<TGScrollButton>& owner =
                row.GetInt(XmlId::ButtonType) == 1 ? m_pScrollUpOwner : m_pScrollDownOwner;
            // The displaced button must stay alive because m_buttons already points to it.
            // UpdateButtons then treats it as an ordinary button, shown by its condition alone.
            if (owner)
                m_extraScrollButtons.push_back(std::move(owner));
            owner = std::move(scroll);
            (row.GetInt(XmlId::ButtonType) == 1 ? m_pScrollUp : m_pScrollDown) = owner.get();
            break;
        }
        case kButtonTypeCommand:
        case kButtonTypeCommandInGroup:
            // The raw pointer taken from the owner stays valid when the vector grows, as only the
            // unique_ptr moves.
            m_commandOwners.push_back(std::make_unique<TGCommand>(row, this));
            m_commands.push_back(m_commandOwners.back().get());
            button = m_commands.back();
            break;
        case 4:
            m_actionAreas.push_back(std::make_unique<TGActionArea>(row, this));
            button = m_actionAreas.back().get();
            break;
        default:
            break;
        }
        // An unknown button type creates no object and gets no entry, which keeps the positions in
        // m_buttonIndex in step with m_buttons.
        if (!button)
            continue;
        m_buttons.push_back(button);
        m_buttonIndex.FindOrAdd(row.GetId()) = static_cast<int>(m_buttons.size() - 1);
    }

    const TZorObjRef active = GetLink(XmlId::InterfaceActiveCommand);
    for (TGCommand* command : m_commands) {
        const bool on = !active.IsEmpty() && *command == active;
        command->SetHighlighted(on);
        if (on)
            m_pActiveCommand = command;
    }
    UpdateButtons(true);
}

// The standard command wins, otherwise the first command button in sorted order; with neither, the
// link stays as it is. This runs inside the base constructor, before THInterface registers its
// handler, so these writes do not reach that handler and are not propagated to the character or
// the game.
void TGInterface::InitActiveCommand()
{
    const TZorObjRef standard = GetLink(XmlId::InterfaceStandardCommand);
    if (!standard.IsEmpty()) {
        ClearLink(XmlId::InterfaceActiveCommand, false);
        AddLink(XmlId::InterfaceActiveCommand, standard, false);
        return;
    }
    TZorObjList rows;
    GetLinksSorted(XmlId::InterfaceButtons, rows);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        if (!row.IsEmpty() && IsCommandType(row.GetInt(XmlId::ButtonType))) {
            ClearLink(XmlId::InterfaceActiveCommand, false);
            AddLink(XmlId::InterfaceActiveCommand, row, false);
            return;
        }
    }
}

bool TGInterface::IsButtonShown(const TManagedObject* button)
{
    // A condition that is true without negation shows the button, and so does a false one with
    // negation; true with negation hides it.
    return TSCondition(button->GetLink(XmlId::ButtonCondition)).Evaluate() !=
           button->GetBool(XmlId::ButtonConditionNegate);
}

void TGInterface::UpdateButtons(bool refreshMouse)
{
    m_background.EnsureSize();
    const int width = m_background.GetWidth();
    const int height = m_background.GetHeight();
    SetViewSize(width, height);
    SetSize(width, height);
    // This rectangle replaces one that SetBorder took from the polygons; the border still narrows
    // the test in ContainsPoint.
    m_rect = wxRect(0, 0, width, height);
    m_activePlaceholders = 0;
    for (TManagedObject* button : m_buttons) {
        if (button->IsEmpty()) {
            button->SetActive(false);
            continue;
        }
        // The scroll buttons are left out because their state also depends on the item window,
        // which is known only after the placeholders are counted. UpdateScrollButtons sets them
        // below.
        if (button != m_pScrollUp && button != m_pScrollDown)
            button->SetActive(IsButtonShown(button));
        if (button->IsActive() && button->GetInt(XmlId::ButtonType) == kButtonTypePlaceholder)
            ++m_activePlaceholders;
    }
    // An active command whose condition has just switched it off gives the selection up to another
    // command.
    if (m_pActiveCommand && !m_pActiveCommand->IsActive())
        TSInterface(*this).SelectNextCommand();
    UpdateScrollButtons();
    if (refreshMouse)
        if (TGameControl* control = GetGameControl())
            control->RepeatMouseMove();
}

// The window covers the items s to n + s - 1. With scroll position 2, 4 active placeholders and 10
// items it is 2 to 5: both scroll directions are open, since 2 > 0 and 5 < 9. At position 6 it is
// 6 to 9, and scrolling down is off because 9 < 9 fails.
void TGInterface::UpdateScrollButtons()
{
    // In 64 bits: a project or savegame may hold any scroll position.
    const int64_t s = GetInt(XmlId::InterfaceItemsScrollPosition);
    const int64_t n = m_activePlaceholders;
    const int64_t m = static_cast<int64_t>(m_items.size());
    if (m_pScrollUp)
        m_pScrollUp->SetActive(s > 0 && IsButtonShown(m_pScrollUp));
    if (m_pScrollDown)
        m_pScrollDown->SetActive(n + s - 1 < m - 1 && IsButtonShown(m_pScrollDown));
    // Without active placeholders the upper bound is s - 1, so no item is active.
    for (int64_t i = 0; i < m; ++i)
        m_items[static_cast<size_t>(i)]->SetActive(s <= i && i <= n + s - 1);
}

void TGInterface::SetItems(const TZorObjList& rows)
{
    std::vector<std::unique_ptr<TGItem>> items;
    items.reserve(rows.size());
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        // Moving an item out leaves a null entry in m_items, hence the null check. A row listed
        // twice reuses the old item once and gets a new one for its second occurrence.
        auto old = std::find_if(m_items.begin(), m_items.end(), [&](const std::unique_ptr<TGItem>& item) {
            return item && item->GetId() == row.GetId();
        });
        if (old != m_items.end()) {
            items.push_back(std::move(*old));
            continue;
        }
        auto item = std::make_unique<THItem>(row, true);
        // A new item takes over the panel's present visibility here, because StepFade does nothing
        // once the fade has reached its target.
        item->SetVisibility(TruncateToInt(m_visibility * 100.0f), 0);
        items.push_back(std::move(item));
    }
    TGameControl* control = GetGameControl();
    // The items still in m_items have no row in the new list. The action text is told before each
    // one goes, and during a paint they are parked instead of destroyed, since one of them may be
    // in the middle of its Render.
    for (std::unique_ptr<TGItem>& old : m_items) {
        if (!old)
            continue;
        if (control)
            control->GetActionText().ObjectDeleted(*old);
        if (m_iPaintDepth > 0)
            m_retiredItems.push_back(std::move(old));
        else
            old.reset();
    }
    // Changes even when the same rows come in again, so a running paint stops using the indices it
    // worked out for the old list.
    ++m_itemsGeneration;
    m_items.swap(items);
    m_itemIndex.Clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_itemIndex.FindOrAdd(m_items[i]->GetId()) = static_cast<int>(i);

    int position = GetInt(XmlId::InterfaceItemsScrollPosition);
    const int count = static_cast<int>(m_items.size());
    if (count == 0) {
        position = 0;
    } else {
        // A step of zero or less leaves the position untouched, even beyond the end of the list;
        // it also keeps the division below from dividing by zero.
        const int step = GetInt(XmlId::InterfaceScrollStepSize);
        if (step > 0) {
            // Back by whole steps until it lies in the list; counted, as a position near the int
            // range's end is two thousand million steps away.
            if (position >= count) {
                // With position 12, 10 items and a step of 5, one step is taken: (12 - 10) / 5 + 1
                // = 1, giving 7.
                const int64_t steps = (int64_t(position) - count) / step + 1;
                position = static_cast<int>(int64_t(position) - steps * step);
            }
            // A step larger than the position overshoots: position 12 less a step of 20 is -8,
            // which becomes 0.
            position = std::max(position, 0);
        }
    }
    SetInt(XmlId::InterfaceItemsScrollPosition, position, 2);
    UpdateScrollButtons();
}

void TGInterface::DeleteItems()
{
    ++m_itemsGeneration;
    // Moving leaves null pointers behind, so the clear below destroys nothing that a running paint
    // still uses.
    if (m_iPaintDepth > 0)
        for (std::unique_ptr<TGItem>& item : m_items)
            m_retiredItems.push_back(std::move(item));
    m_items.clear();
    m_itemIndex.Clear();
}

// Neither the row nor the panel's own visible flag changes, so the next UpdateButtons can switch
// the objects on again.
void TGInterface::HideAll()
{
    for (TManagedObject* button : m_buttons) {
        button->SetActive(false);
        button->HideAnimations();
    }
    for (std::unique_ptr<TGItem>& item : m_items)
        item->SetActive(false);
}

void TGInterface::AttachRunningAnimations()
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no argument.
    for (TManagedObject* button : m_buttons)
        ::AttachRunningAnimations(button);
}

void TGInterface::LoadPictures()
{
    // The cast is unchecked and relies on m_buttons holding nothing but the button classes created
    // in Init.
    for (TManagedObject* button : m_buttons)
        static_cast<TMButton*>(button)->RefreshAnimation();
    for (std::unique_ptr<TGItem>& item : m_items)
        item->RestartAnimation();
}

// An empty border keeps the present rectangle, and ContainsPoint then tests the rectangle alone.
void TGInterface::SetBorder(const std::vector<wxPoint>& points)
{
    TPolygonList border;
    SplitPolygons(points, border);
    m_border.swap(border);
    if (!m_border.empty())
        m_rect = GetPolygonsBoundingRect(m_border);
}

void TGInterface::SetVisibility(int percent, int durationMs)
{
    // A new fade starts from the value reached so far, so interrupting a running one causes no
    // jump.
    m_fadeStart = m_visibility;
    m_fadeTarget = static_cast<float>(percent) / 100.0f;
    m_fadeDuration = durationMs;
    // With duration 0 the elapsed time is not below the duration, so StepFade goes straight to the
    // target and never divides by zero.
    if (durationMs == 0)
        StepFade();
    m_fadeWatch.Start();
}

int TGInterface::GetDestVisibility() const
{
    // The visibility is not clamped: a script's percentage may reach the ends of the int range.
    return TruncateToInt(m_fadeTarget * 100.0f);
}

// Derives the value from the time elapsed, so rare paints make a fade coarser but not longer.
// Fading from 1.0 to 0.0 over 1000 ms gives 0.75 after 250 ms, and buttons and items receive 75
// percent. Once the target is reached the early return stops overwriting their own visibility.
void TGInterface::StepFade()
{
    if (m_fadeTarget == m_visibility)
        return;
    const int elapsed = m_fadeWatch.Time();
    if (elapsed < m_fadeDuration)
        m_visibility = m_fadeStart + static_cast<float>(elapsed) / static_cast<float>(m_fadeDuration) *
                                         (m_fadeTarget - m_fadeStart);
    else
        m_visibility = m_fadeTarget;
    const int percent = TruncateToInt(m_visibility * 100.0f);
    for (TManagedObject* button : m_buttons)
        button->SetVisibility(percent, 0);
    for (std::unique_ptr<TGItem>& item : m_items)
        item->SetVisibility(percent, 0);
}

void TGInterface::ApplyVisible()
{
    const bool visible = GetBool(XmlId::InterfaceVisible);
    if (IsVisible() == visible)
        return;
    SetVisible(visible);
    // Switching on goes through UpdateButtons because each button's condition still has a say;
    // switching off needs no conditions.
    if (visible) {
        UpdateButtons(true);
        return;
    }
    for (TManagedObject* button : m_buttons)
        button->SetActive(false);
    for (std::unique_ptr<TGItem>& item : m_items)
        item->SetActive(false);
}

void TGInterface::Activate()
{
    ApplyVisible();
    for (TManagedObject* button : m_buttons)
        static_cast<TMButton*>(button)->RefreshAnimation();
    for (std::unique_ptr<TGItem>& item : m_items)
        item->RestartAnimation();
    AttachRunningAnimations();
    // The order matters: the first call jumps to the stored visibility, the second fades from
    // there. With 20, a target of 100 and a time of 500, the panel goes from 0.2 to 1.0 in 500 ms.
    SetVisibility(GetInt(XmlId::InterfaceVisibility), 0);
    SetVisibility(GetInt(XmlId::InterfaceDestVisibility), GetInt(XmlId::InterfaceTimeToDestVisibility));
    // Nothing is propagated, so bringing the panel in step does not overwrite the active command
    // of the character or the game.
    SetActiveCommand(GetLink(XmlId::InterfaceActiveCommand), false);
}

void TGInterface::SetActiveCommand(const TZorObjRef& command, bool propagate)
{
    for (TGCommand* button : m_commands) {
        if (!command.IsEmpty() && *button == command) {
            button->SetHighlighted(true);
            m_pActiveCommand = button;
        } else {
            button->SetHighlighted(false);
        }
    }
    // An empty command takes the highlight off the buttons but leaves the links of the character
    // and the game alone.
    if (!propagate || command.IsEmpty())
        return;
    TGameControl* control = GetGameControl();
    if (control) {
        const TZorObjRef character = control->GetCurrentCharacterRow();
        if (!character.IsEmpty()) {
            character.AddLink(XmlId::CharacterActiveCommand, command, false);
        }
    }
    const TZorObjRef game = GameRow();
    game.AddLink(XmlId::GameActiveCommand, command, true);
}

TZorObjRef TGInterface::GetActiveCommand() const
{
    return m_pActiveCommand ? TZorObjRef(*m_pActiveCommand) : TZorObjRef();
}

wxPoint TGInterface::TransformPoint(wxPoint point) const
{
    // The matrix id is tested as in Paint, where id 0 draws untransformed, so that hits follow the
    // picture on screen.
    if (GameRow().GetInt(XmlId::GameShaderExclude) != kShaderExcludeInterfaces &&
        GetInt(XmlId::InterfaceMatrixId) != 0)
        MapByInverseMatrix(point);
    return point;
}

TManagedObject* TGInterface::HitTest(wxPoint point)
{
    if (!IsVisible())
        return nullptr;
    const wxPoint local = ScreenToScene(TransformPoint(point));
    const int64_t scroll = GetInt(XmlId::InterfaceItemsScrollPosition);
    int placeholdersBefore = 0;
    // Walks forwards while Paint draws backwards, so of two overlapping buttons the one drawn on
    // top is hit.
    for (TManagedObject* button : m_buttons) {
        const bool placeholder = button->GetInt(XmlId::ButtonType) == kButtonTypePlaceholder;
        if (button->ContainsPoint(local)) {
            if (placeholder) {
                // With scroll position 3, a hit on the second active placeholder has one before it
                // and yields item 4. A placeholder without an item is returned itself.
                const int64_t index = scroll + placeholdersBefore;
                if (index >= 0 && index < static_cast<int64_t>(m_items.size()))
                    return m_items[static_cast<size_t>(index)].get();
            }
            return button;
        }
        // Only active placeholders show items, so only they count.
        if (placeholder && button->IsActive())
            ++placeholdersBefore;
    }
    return nullptr;
}

bool TGInterface::ContainsPoint(wxPoint point)
{
    const wxPoint transformed = TransformPoint(point);
    // The origin and the rectangle follow the game file's resolution and sizes, any int each.
    const wxPoint local(ClampToInt(int64_t{transformed.x} - GetOrigin().x),
                        ClampToInt(int64_t{transformed.y} - GetOrigin().y));
    // The right and bottom edges count as inside: x = 100 still hits a rectangle at 0 with width
    // 100. The sums are 64-bit so that extreme sizes cannot overflow.
    const bool inRect = local.x >= m_rect.x && local.y >= m_rect.y && local.x <= int64_t{m_rect.x} + m_rect.width &&
                        local.y <= int64_t{m_rect.y} + m_rect.height;
    return IsVisible() && inRect && (m_border.empty() || IsPointInPolygons(local, m_border));
}

TManagedObject* TGInterface::FindManagedObject(const TZorObjRef& row)
{
    if (row.IsEmpty())
        return nullptr;
    if (const int* index = m_buttonIndex.Find(row.GetId()))
        return m_buttons[static_cast<size_t>(*index)];
    // The stored positions stay valid because SetItems rebuilds this index along with the list and
    // DeleteItems clears both.
    if (const int* index = m_itemIndex.Find(row.GetId()))
        return m_items[static_cast<size_t>(*index)].get();
    return nullptr;
}

// The reverse of the mapping in HitTest: m_placeholders has the same relative order as m_buttons,
// and the index advances only on active placeholders. An item scrolled out of the window yields
// null.
TManagedObject* TGInterface::FindPlaceholderForItem(TGItem* item)
{
    int64_t index = GetInt(XmlId::InterfaceItemsScrollPosition);
    for (const std::unique_ptr<TGPlaceHolder>& placeholder : m_placeholders) {
        if (!placeholder->IsActive())
            continue;
        if (index >= 0 && index < static_cast<int64_t>(m_items.size()) &&
            m_items[static_cast<size_t>(index)].get() == item)
            return placeholder.get();
        ++index;
    }
    return nullptr;
}

void TGInterface::Paint()
{
    // A hidden panel does not step its fade here, but the watch runs on, so the first paint after
    // showing it catches up.
    if (!IsVisible() || IsEmpty())
        return;
    StepFade();
    SetCurrent(this);
    // The background takes the interface's matrix id, read at each paint as a script may set it.
    m_background.m_bTransformable = GetInt(XmlId::InterfaceMatrixId) != 0;
    m_background.Draw(m_visibility, static_cast<uint32_t>(-1));
    // Buttons and items of an interface outside the scripts' matrix draw untransformed.
    const TMatrix1Off untransformed(GetInt(XmlId::InterfaceMatrixId) == 0);

    // Counts nested paints, and its destructor releases the parked items on each way out of Paint,
    // early returns included.
    struct TPaintPass {
        explicit TPaintPass(TGInterface& interface) : self(interface) { ++self.m_iPaintDepth; }
        ~TPaintPass()
        {
            if (--self.m_iPaintDepth > 0)
                return;
            std::vector<std::unique_ptr<TGItem>> retired;
            // The swap empties the member before any item is destroyed, so an item's destructor
            // does not meet a half-cleared list.
            retired.swap(self.m_retiredItems);
        }
        TPaintPass(const TPaintPass&) = delete;
        TPaintPass& operator=(const TPaintPass&) = delete;
        TGInterface& self;
    };
    const TPaintPass pass(*this);
    const uint64_t generation = m_itemsGeneration;
    // In 64 bits: a project or savegame may hold any scroll position.
    const int64_t s = GetInt(XmlId::InterfaceItemsScrollPosition);
    const int64_t n = m_activePlaceholders;
    const int64_t m = static_cast<int64_t>(m_items.size());
    const int64_t last = std::min(n + s - 1, m - 1);
    // The loop runs backwards, so the count starts at the last slot. With scroll position 2, 3
    // active placeholders and 4 items the indices are 4, 3 and 2; 4 lies beyond the last item, 3,
    // and its slot stays empty.
    int64_t k = n - 1;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        TManagedObject* button = *it;
        if (button->GetInt(XmlId::ButtonType) != kButtonTypePlaceholder) {
            button->Render();
            continue;
        }
        if (!button->IsActive())
            continue;
        button->Render();
        // k goes down for empty slots too, otherwise the remaining placeholders would get their
        // neighbour's item.
        const int64_t index = s + k--;
        // The buttons are drawn to the end; the items only while they are the ones measured above.
        if (index > last || generation != m_itemsGeneration)
            continue;
        if (index < 0) {
            // Only a negative scroll position gets here; the log names this check as its source and line.
            Assert(false, "false", "interfaceGame", 624);
            continue;
        }
        // Rendering may run a script that replaces the items; this pointer survives because
        // dropped items are parked until the paint ends.
        TGItem* item = m_items[static_cast<size_t>(index)].get();
        const wxRect& r = button->GetRect();
        item->SetCentre(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        item->Render();
    }

    if (!GetBool(XmlId::InterfaceDrawActionText))
        return;
    TGameControl* control = GetGameControl();
    TFontInterface* fonts = control ? control->GetFontManager() : nullptr;
    if (!fonts)
        return;
    fonts->SelectFont(GetLink(XmlId::InterfaceActionTextFont));
    const wxString text = control->GetActionText().GetText();
    // The text size is needed for centring: a rectangle at x 100 with width 200 and a text 80 wide
    // puts the text at 100 + 100 - 40 = 160.
    const wxSize size = fonts->GetTextSize(text);
    const wxRect& rect = GetRect(XmlId::InterfaceActionTextRect);
    // The rectangle is the game's: its centre is summed in 64 bits.
    fonts->DrawText(text, wxPoint(ClampToInt(int64_t{rect.x} + rect.width / 2 - size.x / 2), rect.y), nullptr,
                    m_visibility);
}

// ---------------------------------------------------------------------------------------------
// THInterface

THInterface::THInterface(const TZorObjRef& row) : TGInterface(row)
{
    if (!IsEmpty())
        AddEventHandler(this, 1);
}

THInterface::~THInterface()
{
    // Unregisters before the base destructor takes the buttons and items down, so no row write
    // reaches a half-destroyed panel.
    if (!IsEmpty())
        RemoveEventHandler(this);
}

void THInterface::HandleEvent(int, int fieldId, TGloamcrestObject*)
{
    TGameControl* control = GetGameControl();
    switch (fieldId) {
    case XmlId::InterfaceOffset:
    case XmlId::InterfaceDisplacement:
    case XmlId::InterfaceSize:
        if (control)
            control->UpdateInterfacePositions(false, this);
        break;
    case XmlId::InterfaceVisibility:
        SetVisibility(GetInt(XmlId::InterfaceVisibility), 0);
        break;
    case XmlId::InterfaceDestVisibility:
        // The duration is read at this moment, so it must be written to the row before the target
        // visibility.
        SetVisibility(GetInt(XmlId::InterfaceDestVisibility), GetInt(XmlId::InterfaceTimeToDestVisibility));
        break;
    case XmlId::InterfaceVisible:
        ApplyVisible();
        if (control)
            control->UpdateInterfacePositions(true, this);
        break;
    case XmlId::InterfaceActiveCommand:
        // Unlike Activate, a write to the link is propagated to the current character and the
        // game.
        SetActiveCommand(GetLink(XmlId::InterfaceActiveCommand), true);
        break;
    case XmlId::InterfaceItemsScrollPosition: {
        const int position = GetInt(XmlId::InterfaceItemsScrollPosition);
        const int count = static_cast<int>(GetItems().size());
        // Limits a written position to the list: with 5 items, 9 becomes 4 and -2 becomes 0.
        // SetItems instead goes back in whole scroll steps.
        if (position < 0 || count == 0)
            SetInt(XmlId::InterfaceItemsScrollPosition, 0, 2);
        else if (position >= count)
            SetInt(XmlId::InterfaceItemsScrollPosition, count - 1, 2);
        UpdateScrollButtons();
        break;
    }
    default:
        break;
    }
}
