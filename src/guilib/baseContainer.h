#pragma once
// The root of a component tree: the code that drives the toolkit hands it input,
// asks it to paint and resizes it with the window. The newest root is the one an
// unattached component answers as its root.

#include "guilib/container.h"

class BaseContainer : public Container
{
  public:
    BaseContainer();
    ~BaseContainer() override;

    void LocalToScreen(int&, int&, bool) override {}
    BaseContainer* GetRoot() override { return this; }
    void Invalidate() override { m_needsRepaint = true; }
};
