/*
 * Turns a tree of layout nodes into sizers, a notebook and its pages, and frees the child nodes
 * that items own. BuildLayout starts the recursion without a parent sizer, and a row, column or
 * notebook nested in a row or column hangs its sizer in the one above. A notebook page starts
 * afresh as its own container, so the first sizer built for it belongs to the page.
 */
#include "guilib/layoutDescription.h"

#include "guilib/container.h"
#include "guilib/notebook.h"
#include "guilib/sizer.h"

LayoutItem& LayoutItem::operator=(LayoutItem&& other) noexcept
{
    // Without this test a self-move would delete the node and then keep the dangling pointer.
    if (this != &other) {
        if (m_kind == 1)
            delete static_cast<LayoutNode*>(m_pointer);
        m_pointer = std::exchange(other.m_pointer, nullptr);
        m_kind = std::exchange(other.m_kind, 0);
    }
    return *this;
}

LayoutItem::~LayoutItem()
{
    // The cast matters: deleting through a void pointer would not run the node's destructor, which
    // frees the nodes below it.
    if (m_kind == 1)
        delete static_cast<LayoutNode*>(m_pointer);
}

namespace
{

/// A new sizer becomes the container's own at the top, else an item of the enclosing sizer.
void InstallLayoutSizer(Container& container, AlignSizer* parent, AlignSizer* sizer)
{
    if (parent)
        parent->Add(sizer, -1, 0);
    else
        container.SetSizer(sizer);
}

void BuildLayoutNode(Container& container, const LayoutNode* node, AlignSizer* parent)
{
    if (!node)
        return;
    const std::string& name = node->GetName();
    if (name == "notebook") {
        auto* sizer = new AlignSizer(0);
        InstallLayoutSizer(container, parent, sizer);
        auto* notebook = new Notebook;
        sizer->Add(notebook, -1, 0);
        for (const LayoutItem& item : node->GetItems()) {
            // A page needs a title, which only a node carries.
            const LayoutNode* pageNode = item.GetNode();
            if (!pageNode)
                continue;
            auto* page = new Container("tab");
            notebook->AddPage(pageNode->GetName(), page);
            if (pageNode->GetItems().empty())
                continue;
            // Only the first item of a page is used, so several components need a "v" or "h" node
            // around them.
            const LayoutItem& first = pageNode->GetItems().front();
            if (const LayoutNode* inner = first.GetNode())
                BuildLayoutNode(*page, inner, nullptr);
            else if (Component* component = first.GetComponent())
                page->Add(component);
        }
        return;
    }
    if (name != "v" && name != "h")
        return;
    auto* sizer = new AlignSizer(name == "v" ? 1 : 0);
    InstallLayoutSizer(container, parent, sizer);
    for (const LayoutItem& item : node->GetItems()) {
        if (const LayoutNode* inner = item.GetNode())
            BuildLayoutNode(container, inner, sizer);
        else if (Component* component = item.GetComponent())
            sizer->Add(component, -1, 0);
    }
}

} // namespace

void Container::BuildLayout(LayoutNode* node) { BuildLayoutNode(*this, node, nullptr); }
