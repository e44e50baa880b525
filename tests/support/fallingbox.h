#pragma once
// The physics scene that the binding tests and the sample game's start script build: a static
// ground box and a dynamic box above it, stepped 60 times at 1/60 s with 8 and 3 iterations,
// made here by direct calls so that a script's numbers can be compared with these.

#include <box2d/box2d.h>

#include <cstdio>
#include <string>

struct TFallingBox {
    b2World world{b2Vec2(0.0f, -10.0f)};
    b2Body* box = nullptr;

    /// steps: how many steps the scene takes at once (0 for a caller that steps it itself).
    explicit TFallingBox(int steps = 60)
    {
        b2BodyDef groundDef;
        groundDef.position.Set(0.0f, -10.0f);
        b2PolygonShape groundBox;
        groundBox.SetAsBox(50.0f, 10.0f);
        world.CreateBody(&groundDef)->CreateFixture(&groundBox, 0.0f);
        b2BodyDef boxDef;
        boxDef.type = b2_dynamicBody;
        boxDef.position.Set(0.0f, 4.0f);
        box = world.CreateBody(&boxDef);
        b2PolygonShape shape;
        shape.SetAsBox(1.0f, 1.0f);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &shape;
        fixtureDef.density = 1.0f;
        fixtureDef.friction = 0.3f;
        box->CreateFixture(&fixtureDef);
        for (int i = 0; i < steps; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
    }
};

/// A number as Lua's print shows it.
inline std::string LuaNumberText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", value);
    return text;
}
