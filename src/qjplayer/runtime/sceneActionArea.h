#pragma once
// The game-wide table of the scenes' action areas: each area's polygons, bounding rectangle and
// execute-always flag, worked out once when the game is set up and kept per scene, so that the
// characters' per-step area checks only test points.

#include <memory>
#include <vector>

#include "baselib/geometry.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/geometry.h"

class TGloamcrestGame;

/// One ActionAreas row of a scene, ready for point tests.
class TSceneActionArea
{
  public:
    /// Splits ActionAreaPolygon (a polygon of one or two points is logged at Warning) and
    /// takes the execute-always flag from the area's actions.
    explicit TSceneActionArea(const TZorObjRef& area);

    /// With execute-always every character; otherwise a character in the current scene that one
    /// of the area's actions names (the any-object, no character or that character).
    bool AppliesTo(const TZorObjRef& character) const;
    /// Inside the bounding rectangle and inside the polygons.
    bool Contains(const wxPoint& point) const;
    const TZorObjRef& GetArea() const { return m_area; }
    bool IsExecuteAlways() const { return m_bExecuteAlways; }
    const wxRect& GetBoundingRect() const { return m_bounds; }

  private:
    TZorObjRef m_area;
    TPolygonList m_polygons;
    wxRect m_bounds;
    bool m_bExecuteAlways = false;
};

using TSceneActionAreaList = std::vector<std::unique_ptr<TSceneActionArea>>;

/// True when the area action names the character: the any-object link, none, or that character.
bool AreaActionNamesCharacter(const TZorObjRef& areaAction, const TZorObjRef& character);
/// Builds the table from every row of Scenes (a table built before is replaced). Main thread.
void BuildActionAreas(TGloamcrestGame& game);
/// Empties the table.
void ClearActionAreas();
/// The scene's areas in SceneActionAreas order; null for a scene without areas or unknown.
const TSceneActionAreaList* GetSceneActionAreas(const TZorObjRef& scene);
