/*
 * Ties a strip of tab buttons to a list of pages, and separately lets a holder swap its one
 * content. A press on a button emits its click signal; AddTab's listener sets the bar's m_selected
 * and AddPage's sets the notebook's m_currentPage, which painting and event handling then use to
 * find the page. Buttons and pages are matched by position alone, so both lists must grow together
 * through AddPage.
 */
#include "guilib/notebook.h"

#include "guilib/baseContainer.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/tweens.h"

TabButton::TabButton(const std::string& title, const char* cssClass, std::function<void(int)> clicked)
    : Component(cssClass), m_title(title)
{
    m_clicked.Connect(std::move(clicked));
}

TabButton::~TabButton() = default;

bool TabButton::HandleEvent(Event* event)
{
    switch (event->m_type) {
    case eMouseEnter:
    case eMouseLeave:
        Invalidate();
        break;
    case eMousePressed:
        m_clicked.Emit(0);
        break;
    default:
        break;
    }
    return true;
}

void TabButton::UpdateSize()
{
    TFreetypeFont& font = *m_font;
    const float width = float(font.GetTextWidthString(m_title)) + m_paddingLeft + m_paddingRight;
    const float height = float(font.GetLineHeight()) + m_paddingTop + m_paddingBottom;
    m_minSize = m_maxSize = {width, height};
}

void TabButton::Paint()
{
    const bool hovered = IsHovered();
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, hovered, m_selected);
    TFreetypeFont& font = *m_font;
    if (m_textBackgroundColour == kCssNoColour)
        if (auto* parent = dynamic_cast<CssSkinnedObject*>(GetParent()))
            if (parent->m_textBackgroundColour != kCssNoColour)
                font.SetSubpixelBackground(uint32_t(parent->m_textBackgroundColour));
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(true, hovered, m_selected)));
    font.DrawTextString(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_title, 1.0f, m_textCache.Get(),
                        false);
}

TabBar::TabBar(int orientation, const char* cssClass, const char* buttonClass)
    : Container(cssClass), m_buttonClass(buttonClass), m_orientation(orientation)
{
    if (orientation == 0)
        m_minSize.y = m_maxSize.y = 23.0f;
    else
        m_minSize.x = m_maxSize.x = 23.0f;
    SetSizer(new AlignSizer(orientation));
}

TabBar::~TabBar() = default;

void TabBar::AddTab(TabButton* button)
{
    if (!button)
        return;
    // The index is the child count before this button joins, so the first gets 0. The lambda keeps
    // that value, so removing or reordering buttons later would leave it pointing at the wrong
    // tab.
    const int index = int(m_children.size());
    button->m_clicked.Connect([this, index](int) { m_selected = index; });
    auto* sizer = static_cast<AlignSizer*>(GetSizer());
    sizer->Add(button, index, 0);
    sizer->Layout();
}

void TabBar::UpdateSize()
{
    if (m_children.empty())
        return;
    // The first button speaks for the rest: with a maximum height of 21 and margins of 1 above and
    // below, a row becomes 23 high. An empty bar keeps the constructor's size.
    Component* first = m_children.front();
    const Vec2 max = first->GetMaxSize();
    const auto* skinned = dynamic_cast<CssSkinnedObject*>(first);
    if (m_orientation == 0) {
        m_maxSize.x = kGuiUnlimited;
        m_maxSize.y = max.y + (skinned ? skinned->m_marginTop + skinned->m_marginBottom : 0.0f);
    } else {
        m_maxSize.y = kGuiUnlimited;
        m_maxSize.x = max.x + (skinned ? skinned->m_marginLeft + skinned->m_marginRight : 0.0f);
    }
}

void TabBar::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, false, false);
    // This comes before Container::Paint because a button without a text background of its own
    // reads this field from its parent while it paints.
    if (m_textBackgroundColour == kCssNoColour)
        if (auto* parent = dynamic_cast<CssSkinnedObject*>(GetParent()))
            m_textBackgroundColour = parent->m_textBackgroundColour;
    Container::Paint();
}

Notebook::Notebook() : Container("notebook"), m_tabBar(0, "notebookTab", "notebookButton")
{
    // The strip answers to the notebook (styling, invalidation) without being one of its children.
    m_tabBar.SetParent(this);
}

Notebook::~Notebook()
{
    // Pages have no parent, so deleting them reaches back into nothing.
    for (Component* page : m_pages)
        delete page;
    m_pages.clear();
    m_tabBar.SetParent(nullptr);
}

void Notebook::AddPage(const std::string& title, Component* page)
{
    if (!page)
        return;
    // Read before the page is appended, so the third page gets index 2, the same number AddTab
    // works out from its own children.
    const int index = int(m_pages.size());
    m_tabBar.AddTab(new TabButton(title, m_tabBar.m_buttonClass, [this, index](int) { m_currentPage = index; }));
    page->SetSize(int(m_width), int(m_height - float(kTabStripHeight)));
    m_pages.push_back(page);
}

bool Notebook::HandleEvent(Event* event)
{
    m_tabBar.HandleEvent(event);
    // Checked after the strip has had the event, since a click there may just have changed the
    // page. With no page at that index the answer is false.
    if (m_currentPage < 0 || size_t(m_currentPage) >= m_pages.size())
        return false;
    // The page is drawn below the strip; its events are moved there too.
    event->m_y -= kTabStripHeight;
    const bool answer = m_pages[size_t(m_currentPage)]->HandleEvent(event);
    // The caller's event was changed in place, so the shift is taken back before returning: a y of
    // 40 is 15 for the page and 40 again here.
    event->m_y += kTabStripHeight;
    return answer;
}

void Notebook::Paint()
{
    m_tabBar.Paint();
    if (m_currentPage < 0 || size_t(m_currentPage) >= m_pages.size())
        return;
    g_origin.y += float(kTabStripHeight);
    m_pages[size_t(m_currentPage)]->Paint();
    g_origin.y -= float(kTabStripHeight);
}

void Notebook::Layout()
{
    m_tabBar.SetSize(int(m_width), kTabStripHeight);
    // Hidden pages are sized too, so a tab change needs no new layout. In a notebook 300 high, a
    // page gets 275.
    for (Component* page : m_pages)
        page->SetSize(int(m_width), int(m_height - float(kTabStripHeight)));
}

SwitchableComponent::SwitchableComponent(Component* content) : Component("switchable"), m_content(content) {}

SwitchableComponent::~SwitchableComponent() { delete m_content; }

Tween& SwitchableComponent::GetSwitchTween()
{
    static Tween s_tween(0.0, 1.0, 0.001, FindEasing(easeQuadInOut), false, false);
    return s_tween;
}

void SwitchableComponent::Switch(Component* content)
{
    // The content shown would be queued for deletion and kept: nothing to switch.
    if (content == m_content)
        return;
    Event out(eFocusOut);
    if (m_parent)
        m_parent->SendEvent(&out);
    GetSwitchTween() = Tween(0.0, 1.0, 0.001, FindEasing(easeQuadInOut), false, false);
    // The deletion is deferred, so a handler inside the old content can call Switch and still
    // return through a live object.
    DeleteLater(m_content);
    m_content = content;
    // The new content has been given no rectangle or parent yet; it gets them when the parent's
    // layout reaches SetSize or Layout below.
    if (m_parent)
        m_parent->Layout();
}

void SwitchableComponent::Paint()
{
    Tween& tween = GetSwitchTween();
    if (!m_previous || tween.IsFinished()) {
        m_content->Paint();
        return;
    }
    tween.Update(0.0166f);
    const float x = g_origin.x;
    g_origin.x = x - m_previous->m_width * float(tween.m_value);
    m_previous->Paint();
    g_origin.x = x + m_content->m_width * (1.0f - float(tween.m_value));
    m_content->Paint();
    g_origin.x = x;
}

void SwitchableComponent::SetSize(int width, int height)
{
    m_content->SetBounds(GetRect());
    // The content is attached to the holder's parent, not to the holder, so whatever it asks of
    // its parent skips the holder.
    m_content->SetParent(m_parent);
    m_content->SetSize(width, height);
}

void SwitchableComponent::Layout()
{
    m_content->SetBounds(GetRect());
    m_content->SetParent(m_parent);
    m_content->Layout();
}
