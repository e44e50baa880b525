#include "guilib/baseContainer.h"

BaseContainer::BaseContainer() : Container("basecontainer")
{
    m_needsRepaint = true;
    g_baseContainer = this;
}

BaseContainer::~BaseContainer()
{
    if (g_baseContainer == this)
        g_baseContainer = nullptr;
}
