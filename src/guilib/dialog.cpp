/*
 * Runs a popup window from showing to closing. Layout takes the title height from the styles and
 * gives the content container the rest; HandleEvent turns a press into a drag mode, and moves
 * during the drag change the bounds by that mode and lay out again. Event positions, the close
 * area and m_lastMouse are in the dialog's own coordinates, while Paint adds g_origin. Close
 * reports the answer through the callback first, then leaves the root's popups.
 */
#include "guilib/dialog.h"

#include "baselib/geometry.h"
#include "graphicslib/graphicsInterface.h"
#include "guilib/baseContainer.h"
#include "guilib/sizer.h"
#include "guilib/tooltip.h"
#include "qjcommon/freetypeFont.h"

namespace
{
constexpr float kDialogMinimumSize = 300.0f;
constexpr float kDialogEdgeBand = 4.0f;
} // namespace

DialogTitle::~DialogTitle() = default;

Dialog::Dialog() : Container("dialog")
{
    m_content = new Container("");
    AdoptChild(m_content);
    SetBounds({0.0f, 0.0f, 600.0f, 600.0f});
}

Dialog::~Dialog() = default;

void Dialog::SetTitle(const std::string& text)
{
    m_titleText = text;
    // Paint draws the new text through this cache, which still belongs to the old one.
    m_titleCache.Invalidate();
}

void Dialog::SetSizer(Sizer* sizer)
{
    // The content area owns the sizer; without it (deleted by the owner) the sizer has no use.
    if (!m_content) {
        delete sizer;
        return;
    }
    m_content->SetSizer(sizer);
}

void Dialog::ChildRemoved(Component* child)
{
    Container::ChildRemoved(child);
    // SetSizer, PlaceContent and Layout test m_content for null, so clearing it here is what keeps
    // them off a deleted child.
    if (child && child == m_content)
        m_content = nullptr;
}

// Works from the size held at the call: a root 1000 wide and a dialog 600 wide give x = 200. A
// dialog larger than the root gets a negative position.
void Dialog::CentreOn(BaseContainer* root)
{
    m_x = root->m_width * 0.5f - m_width * 0.5f;
    m_y = root->m_height * 0.5f - m_height * 0.5f;
}

void Dialog::Show(BaseContainer* root)
{
    if (!root)
        return;
    root->ShowPopup(this);
    CentreOn(root);
}

// The callback is stored before the null check, so Close still reports when there was no root. The
// answer comes through onClose alone; the return value carries nothing.
bool Dialog::ShowModal(BaseContainer* root, std::function<void(bool)> onClose)
{
    m_onClose = std::move(onClose);
    if (!root)
        return false;
    root->ShowModal(this);
    // Layout may change m_height when fitting to the content, so centring has to follow it.
    Layout();
    CentreOn(root);
    return false;
}

void Dialog::Close(bool result)
{
    // Owners and the dialog's own controls may both close it; the answer counts once.
    if (m_closed)
        return;
    // Set before the callback runs, so a callback that calls Close again returns at once.
    m_closed = true;
    if (m_onClose)
        m_onClose(result);
    BaseContainer* root = GetRoot();
    // A dialog that was never shown stays its owner's to delete.
    if (root && root->IsPopup(this)) {
        // Close can be running inside this dialog's own HandleEvent, so it leaves the popups now
        // but its deletion waits.
        root->RemovePopup(this);
        root->DeletePopupLater(this);
    }
}

void Dialog::PlaceContent()
{
    if (!m_content)
        return;
    m_content->SetBounds({m_paddingLeft, m_paddingTop + float(m_titleHeight), m_width - m_paddingRight - m_paddingLeft,
                          m_height - float(m_titleHeight) - m_paddingBottom - m_paddingTop});
    m_content->Layout();
}

void Dialog::Layout()
{
    Component::Layout();
    m_title.SetParent(this);
    m_closeStyle.SetParent(this);
    m_title.ApplyStyle();
    m_closeStyle.ApplyStyle();
    if (CssFace* face = m_title.GetFace())
        m_titleHeight = face->m_height;
    PlaceContent();
    if (CssFace* face = GetFace())
        m_textBackgroundColour = face->m_backgroundColour;
    if (m_fitHeight && m_content) {
        // Fitting measures the content, lays it out and measures again, then derives the dialog's
        // height: title 30, content 200 and paddings of 10 give 250. The content is placed once
        // more because its area depends on that height.
        m_content->UpdateSize();
        m_content->Layout();
        m_content->UpdateSize();
        // The content's natural height may lie beyond the int range (very many rows).
        m_height = float(TruncateToInt(double(m_titleHeight) + double(m_content->m_maxSize.y) + m_paddingBottom + m_paddingTop));
        PlaceContent();
    }
}

bool Dialog::CloseArea(Rect& area) const
{
    // Every styled holder has a face; only a sized one is a box (else it would be the whole dialog).
    const CssFace* face = m_closeStyle.GetFace();
    if (!face || face->m_width < 0 || face->m_height < 0)
        return false;
    area = face->PlaceRect({0.0f, 0.0f, m_width, m_height});
    return true;
}

void Dialog::Paint()
{
    const Rect frame{g_origin.x, g_origin.y, m_width, m_height};
    CssSkinnedObject::Paint(frame, true, false, false);
    m_title.CssSkinnedObject::Paint({g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_width - m_paddingLeft - m_paddingRight,
                   float(m_titleHeight)},
                  true, false, false);
    TFreetypeFont& font = *m_title.GetFont();
    InheritTextBackground(this, font, 0);
    font.SetColor(uint32_t(m_title.GetTextColour(true, false, false)));
    font.DrawTextString(g_origin.x + 10.0f + m_paddingLeft, g_origin.y + 5.0f + m_paddingTop, m_titleText, 1.0f,
                        m_titleCache.Get(), false);
    Rect area;
    if (CloseArea(area))
        m_closeStyle.CssSkinnedObject::Paint(frame, true, area.Contains(m_lastMouse.x, m_lastMouse.y), false);
    Container::Paint();
}

void Dialog::SetRootCursor(int kind)
{
    if (BaseContainer* root = GetRoot())
        root->SetCursor(kind);
}

bool Dialog::HandleEvent(Event* event)
{
    const float x = float(event->m_x), y = float(event->m_y);
    Rect area;
    switch (event->m_type) {
    case eKeyReleased:
        if (event->m_key == eKeyEscape) {
            Close(false);
            return true;
        }
        break;
    case eMousePressed:
        // Edges are tested before the close box and the title, left first, so a press at (2, 2)
        // with no margins resizes the width.
        if (x - m_marginLeft < kDialogEdgeBand)
            m_dragMode = 1;
        else if (x > (m_width - m_marginRight) - kDialogEdgeBand)
            m_dragMode = 2;
        else if (y - m_marginTop < kDialogEdgeBand)
            m_dragMode = 3;
        else if (y > (m_height - m_marginBottom) - kDialogEdgeBand)
            m_dragMode = 4;
        else if (CloseArea(area) && area.Contains(m_lastMouse.x, m_lastMouse.y)) {
            // The press is only consumed; closing waits for a release that is still over the box.
            m_dragMode = 0;
            return true;
        } else if (y < float(m_titleHeight) + m_paddingTop) {
            m_dragMode = 5;
            m_dragStart = {x, y};
        } else
            break;
        CaptureMouse();
        return true;
    case eMouseLeave:
        SetRootCursor(eCursorArrow);
        break;
    case eMouseMove:
        m_lastMouse = {x, y};
        if (m_dragMode > 0) {
            float d = 0.0f;
            switch (m_dragMode) {
            case 1:
                // Keeps the right edge in place: at x = 100 and width 310, a move of 30 gives 130
                // and 280, then the minimum corrects them to 110 and 300, with the right edge
                // still at 410.
                d = x - m_marginLeft;
                m_x += d, m_width -= d;
                if (m_width < kDialogMinimumSize) {
                    m_x -= kDialogMinimumSize - m_width;
                    m_width = kDialogMinimumSize;
                }
                break;
            case 2:
                m_width = x + m_marginRight;
                break;
            case 3:
                d = y - m_marginTop;
                m_y += d, m_height -= d;
                if (m_height < kDialogMinimumSize) {
                    m_y -= kDialogMinimumSize - m_height;
                    m_height = kDialogMinimumSize;
                }
                break;
            case 4:
                m_height = y + m_marginBottom;
                break;
            default:
                // The position is relative to a dialog that moves along, so its distance from the
                // grab point is just this event's step and m_dragStart stays as it is.
                m_x += x - m_dragStart.x, m_y += y - m_dragStart.y;
                break;
            }
            // Modes 2 and 4 have set the size without a limit of their own.
            if (m_width < kDialogMinimumSize)
                m_width = kDialogMinimumSize;
            if (m_height < kDialogMinimumSize)
                m_height = kDialogMinimumSize;
            Layout();
            return true;
        }
        if (x >= m_marginLeft && x < m_marginLeft + kDialogEdgeBand)
            SetRootCursor(eCursorSizeWE);
        else if (x <= m_width - m_marginRight && x > m_width - m_marginRight - kDialogEdgeBand)
            SetRootCursor(eCursorSizeWE);
        else if ((y >= m_marginTop && y < m_marginTop + kDialogEdgeBand) ||
                 (y <= m_height - m_marginBottom && y > m_height - m_marginBottom - kDialogEdgeBand))
            SetRootCursor(eCursorSizeNS);
        else
            SetRootCursor(eCursorArrow);
        break;
    case eMouseReleased:
        if (m_dragMode == 0 && CloseArea(area) && area.Contains(m_lastMouse.x, m_lastMouse.y)) {
            Close(false);
            return true;
        }
        if (m_dragMode > 0) {
            m_dragMode = 0;
            ReleaseMouse();
            SetRootCursor(eCursorArrow);
            return true;
        }
        break;
    default:
        break;
    }
    return Container::HandleEvent(event);
}

void Dialog::DebugDraw()
{
    // The origin is shared, so the shift made for the children is taken back at the end.
    g_origin.x += m_x, g_origin.y += m_y;
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->FillRect(wxRect(int(m_x), int(m_y), int(m_width), int(m_height)), 0, 0.9f);
    for (Component* child : m_children)
        child->DebugDraw();
    g_origin.x -= m_x, g_origin.y -= m_y;
}
