#pragma once
// Small polygons for the way-system tests: axis-aligned squares, and polygon lists
// joined into the one flat point list the way system stores.

#include <vector>

#include "qjcommon/geometry.h"

/// The square with its top-left corner at (left, top), corners clockwise on screen.
inline TPolygon Square(int left, int top, int size)
{
    return {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
}

/// The polygons joined as JoinPolygons stores them.
inline std::vector<wxPoint> Flat(const TPolygonList& polygons)
{
    std::vector<wxPoint> flat;
    JoinPolygons(polygons, flat);
    return flat;
}
