// Scroll buttons move their interface's items by the step size on clicks only.

#include <climits>

#include <gtest/gtest.h>

#include "qjplayer/runtime/buttonGame.h"
#include "qjplayer/interactiontestgame.h"

namespace
{

using ScrollButtonTest = InteractionTest;

TEST_F(ScrollButtonTest, ClicksScrollByTheStepAndOtherEventsDoNot)
{
    m_interface.SetInt(XmlId::InterfaceScrollStepSize, 3, 2);
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 0, 2);
    // The button added with 2 raises the position by the step, the one added with 1 lowers it.
    TGScrollButton down(AddButton(2, "down"), nullptr);
    TGScrollButton up(AddButton(1, "up"), nullptr);
    struct Case {
        TGScrollButton* button;
        int kind;
        int position;
    };
    // The cases build on each other, so their order matters: 0, 3, 3, 6, 3, 3, 0, -3. Kinds 1, 3
    // and 4 scroll, 2 and 5 leave the position alone, and the last case shows that zero is no
    // lower limit.
    for (const Case& c : {Case{&down, 1, 3}, Case{&down, 2, 3}, Case{&down, 3, 6}, Case{&up, 4, 3},
                          Case{&up, 5, 3}, Case{&up, 1, 0}, Case{&up, 1, -3}}) {
        c.button->HandleEvent(Event(c.kind, m_use));
        EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), c.position) << "kind " << c.kind;
    }
}

// The step is an author's number: a sum beyond the int range stops at its end.
TEST_F(ScrollButtonTest, PositionsBeyondTheIntRangeStopAtItsEnds)
{
    TGScrollButton down(AddButton(2, "down"), nullptr);
    TGScrollButton up(AddButton(1, "up"), nullptr);
    struct Case {
        TGScrollButton* button;
        int step;
        int position;
        int stored;
    };
    // Subtracting INT_MIN from 0 would give 2147483648, one above INT_MAX, so the up button ends
    // at INT_MAX. The last case stays in range, -1 + INT_MAX, and must come out exact.
    for (const Case& c :
         {Case{&down, INT_MAX, 1, INT_MAX}, Case{&up, INT_MIN, 0, INT_MAX}, Case{&up, INT_MAX, -2, INT_MIN},
          Case{&down, INT_MIN, -1, INT_MIN}, Case{&down, INT_MAX, -1, INT_MAX - 1}}) {
        // Step and position are both set anew, so no case depends on the one before.
        m_interface.SetInt(XmlId::InterfaceScrollStepSize, c.step, 2);
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, c.position, 2);
        c.button->HandleEvent(Event(1, m_use));
        EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), c.stored)
            << "step " << c.step << " position " << c.position;
    }
}

} // namespace
