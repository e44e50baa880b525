// The number conversions and the checks of the b2 module's support layer, called directly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "bindings/box2dSupport.h"

// Calls the support functions behind the b2 module directly, with no script in between: the number
// conversions, the test of polygon points, chain creation with its ghost vertex flags, and the
// test of mass data. Each test builds the Box2D objects it needs itself, so the tests share no
// state and can run in any order.
TEST(Box2DSupport, IntegersTruncateTowardZeroAndSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        double value;
        int32 integer;
        uint32 flags;
    };
    // Finite values outside the int32 range clamp as an integer, while flags keep the low 32 bits:
    // 4294967296 + 5 gives 2147483647 but flags 5, and -4.9 gives -4 and 4294967292, which is 2^32
    // - 4.
    const TCase cases[] = {
        {4.9, 4, 4u},
        {-4.9, -4, 4294967292u},
        {-1.0, -1, 4294967295u},
        {4294967296.0 + 5.0, 2147483647, 5u},
        {std::nan(""), 0, 0u},
        {inf, 2147483647, 4294967295u},
        {-inf, -2147483647 - 1, 0u},
        {1e300, 2147483647, 4294967295u},
        {-2147483648.9, -2147483647 - 1, 2147483648u},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(qjb2::ToInteger(c.value), c.integer) << c.value;
        EXPECT_EQ(qjb2::ToFlags(c.value), c.flags) << c.value;
    }
}

TEST(Box2DSupport, PolygonHullsMustSpanAnArea)
{
    const b2Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const b2Vec2 line[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    const b2Vec2 welded[] = {{0, 0}, {0.001f, 0}, {0, 0.001f}};
    EXPECT_TRUE(qjb2::PolygonHullUsable(square, 4));
    EXPECT_FALSE(qjb2::PolygonHullUsable(line, 4));
    EXPECT_FALSE(qjb2::PolygonHullUsable(welded, 3));
}

TEST(Box2DSupport, ChainGhostVerticesFollowTheOlderFlags)
{
    b2ChainShape chain;
    const b2Vec2 vertices[] = {{0, 0}, {1, 0}, {2, 1}};
    qjb2::CreateChain(&chain, vertices, 3);
    EXPECT_FALSE(qjb2::HasPrevVertex(&chain));
    EXPECT_FALSE(qjb2::HasNextVertex(&chain));
    // The ghost vertex is extrapolated from the first edge: (0,0) - ((1,0) - (0,0)) = (-1,0).
    EXPECT_EQ(chain.m_prevVertex, b2Vec2(-1, 0));
    qjb2::SetPrevVertex(&chain, b2Vec2(-1, 1));
    EXPECT_TRUE(qjb2::HasPrevVertex(&chain));
    qjb2::SetHasPrevVertex(&chain, false);
    EXPECT_FALSE(qjb2::HasPrevVertex(&chain));
    // A second chain replaces the first instead of failing Box2D's check.
    qjb2::CreateChain(&chain, vertices, 2);
    EXPECT_EQ(chain.m_count, 2);
    qjb2::CreateLoop(&chain, vertices, 3);
    EXPECT_EQ(chain.GetChildCount(), 3);
}

TEST(Box2DSupport, MassDataNeedsAPositiveInertiaAboutItsCentre)
{
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    b2MassData data;
    data.mass = 1.0f;
    data.center.Set(2.0f, 0.0f);
    // The inertia is about the body's origin, and Box2D subtracts mass times the squared distance
    // of the centre: 1 - 1 * 4 = -3, while 5 - 4 = 1 is usable.
    data.I = 1.0f;
    EXPECT_FALSE(qjb2::MassDataUsable(body, &data));
    data.I = 5.0f;
    EXPECT_TRUE(qjb2::MassDataUsable(body, &data));
    body->SetFixedRotation(true);
    // With fixed rotation the inertia is not used, so the value refused above passes.
    data.I = 1.0f;
    EXPECT_TRUE(qjb2::MassDataUsable(body, &data));
}
