#pragma once
// Animations rows for tests: frames f0, f1, ... (sprites without files, named by index) with
// one pause for all and a number of loops.

#include <string>
#include <vector>

#include "baselib/sprite.h"
#include "datastruct/zorobjref.h"
#include "qjtables/xmlNames.h"

inline void SetTestFrames(const TZorObjRef& definition, int frames, int pause, int loops)
{
    std::vector<TSprite> sprites(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        sprites[static_cast<size_t>(i)].SetName(TUTF8String(("f" + std::to_string(i)).c_str()));
    definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
    definition.SetInt(XmlId::AnimationPause, pause, 0);
    definition.SetInt(XmlId::AnimationNumberOfLoops, loops, 0);
}
