#pragma once
// The Box2D debug renderer scripts get from graphics.createBox2DDebugRender: Box2D's debug
// drawing as one-pixel lines of the renderer, 50 pixels per metre on a 1080-line surface with
// Box2D's y axis pointing up. Handing it to a world is the physics module's business.

#include <box2d/box2d.h>

#include "graphicslib/graphicsInterface.h"

/// Draws outlines only, at full opacity, through the installed renderer (nothing without one).
/// Draws shapes and joints unless told otherwise.
class b2DrawZor : public b2Draw
{
  public:
    b2DrawZor();

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
};

/// The world offset (metres) every debug renderer adds before mapping; starts at (0, 0).
void SetBox2DDebugRenderOffset(float x, float y);

/// A world point on the render surface, as the debug renderer maps it with the current offset.
wxPoint Box2DDebugRenderPoint(const b2Vec2& point);

/// The renderer's colour word (0x00BBGGRR) of a Box2D colour; its alpha is not used.
uint32_t Box2DDebugRenderColour(const b2Color& color);
