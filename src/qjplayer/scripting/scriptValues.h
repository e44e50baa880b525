#pragma once
// Values that scripts set through the graphics table and the engine code reads: the default
// shader set and the scripts' matrix with its inverse. The script commands write them; the
// drawing and hit-test code of the runtime read them.

#include <vector>

struct TScriptGraphicsValues {
    /// Shader set for objects whose own is -1; 0 means none.
    int defaultShader = 0;
    /// Nine floats, row by row, while a script has set them.
    std::vector<float> matrix1;
    /// Transforms hit-test points only while it holds exactly nine values.
    std::vector<float> invMatrix1;
};

/// The process-wide values. Main thread.
TScriptGraphicsValues& ScriptGraphicsValues();
