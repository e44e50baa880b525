#pragma once
// The fixed answers of an empty handle or an object that is no longer live:
// one shared value per kind, so readers can hand out references.

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/objid.h"

namespace fixeddefaults {

inline const TObjId& EmptyId()
{
    static const TObjId id;
    return id;
}

inline const TUTF8String& EmptyUtf8()
{
    static const TUTF8String empty;
    return empty;
}

inline const wxPoint& ZeroPoint()
{
    static const wxPoint point(0, 0);
    return point;
}

inline const wxRect& ZeroRect()
{
    static const wxRect rect(0, 0, 0, 0);
    return rect;
}

inline const TSprite& DefaultSprite()
{
    static const TSprite sprite;
    return sprite;
}

inline const TLink& EmptyLink()
{
    static const TLink link;
    return link;
}

} // namespace fixeddefaults
