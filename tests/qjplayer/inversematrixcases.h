#pragma once
// One table of the scripts' inverse matrix for every hit test that reads it (a click's walk
// target, scene objects, characters, interface buttons): each path must send the same point to
// the same place, also for values far outside int and for NaN.

#include <cmath>
#include <vector>

#include "baselib/geometry.h"

struct TInverseMatrixCase {
    const char* name;
    std::vector<float> matrix; ///< nine values, row vector times matrix: translation in 6 and 7
    wxPoint from;
    wxPoint to;
};

inline const std::vector<TInverseMatrixCase>& InverseMatrixCases()
{
    static const std::vector<TInverseMatrixCase> cases{
        {"translation", {1, 0, 0, 0, 1, 0, 30, -20, 1}, wxPoint(50, 60), wxPoint(80, 40)},
        {"1e10", {1e10f, 0, 0, 0, 1, 0, 0, 0, 1}, wxPoint(50, 60), wxPoint(1000000, 60)},
        {"-1e10", {1, 0, 0, 0, -1e10f, 0, 0, 0, 1}, wxPoint(50, 60), wxPoint(50, -1000000)},
        {"NaN", {std::nanf(""), 0, 0, 0, 1, 0, 0, 0, 1}, wxPoint(50, 60), wxPoint(0, 60)},
    };
    return cases;
}
