#pragma once
// Layout helpers: a titled group box (its title sits above its top edge, inside the
// top margin it reserves), a separator that takes part in layout but draws nothing
// and never consumes an event, and a spacer of a fixed size.

#include <string>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"

class StaticBox : public Container, public CssSkinnedObject
{
  public:
    explicit StaticBox(const std::string& title);
    ~StaticBox() override;

    void Paint() override;
    /// The container's size, then margins 5, line height + 5, 5, 5 for the title.
    void UpdateSize() override;
    void Layout() override { Container::Layout(); }

    const std::string& GetTitle() const { return m_title; }

  private:
    std::string m_title;
};

class StaticLine : public Component
{
  public:
    StaticLine();
    ~StaticLine() override;

    bool HandleEvent(Event*) override { return false; }
    void Paint() override {}
};

class EmptySpace : public Component
{
  public:
    EmptySpace(int width, int height);
    ~EmptySpace() override;
};
