/*
 * Prepares the polygons of each scene's action areas ahead of time and answers which characters an
 * area concerns and which points lie in it. BuildActionAreas fills one static map from scene
 * number to owned areas; GetSceneActionAreas hands out a pointer into that map, so a rebuild or
 * ClearActionAreas ends the life of what it returned. AppliesTo reads the area's actions and the
 * game's current scene afresh on each call, while the geometry and the execute-always flag stay as
 * they were at construction.
 */
#include "qjplayer/runtime/sceneActionArea.h"

#include <unordered_map>

#include "baselib/log.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{
/// Keyed by the scene's 24-bit object number.
std::unordered_map<int32_t, TSceneActionAreaList>& Table()
{
    static std::unordered_map<int32_t, TSceneActionAreaList> table;
    return table;
}
} // namespace

bool AreaActionNamesCharacter(const TZorObjRef& areaAction, const TZorObjRef& character)
{
    const TZorObjRef named = areaAction.GetLink(XmlId::AreaActionCharacter);
    return named.IsEmpty() || named.IsAnyObject() || named == character;
}

TSceneActionArea::TSceneActionArea(const TZorObjRef& area) : m_area(area)
{
    std::vector<wxPoint> points;
    area.GetPoints(XmlId::ActionAreaPolygon, points);
    if (!SplitPolygons(points, m_polygons))
        LogAt(eLogWarning, u"Illegal polygon border for action area '%s' (id: %d)", area.GetNamePath(3),
              area.GetId().GetNumber());
    m_bounds = GetPolygonsBoundingRect(m_polygons);
    TZorObjList actions;
    area.GetLinks(XmlId::ActionAreaActions, 0, actions);
    // One action with the flag is enough to open the area to every character, in whatever scene.
    for (const TZorObjRef action : actions)
        m_bExecuteAlways = m_bExecuteAlways || action.GetBool(XmlId::AreaActionExecuteAlways);
}

bool TSceneActionArea::AppliesTo(const TZorObjRef& character) const
{
    if (m_bExecuteAlways)
        return true;
    const TZorObjRef scene = character.GetLink(XmlId::CharacterScene);
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    if (scene.IsEmpty() || !game || !(scene == game->GetMainObject().GetLink(XmlId::GameCurrentScene)))
        return false;
    TZorObjList actions;
    m_area.GetLinks(XmlId::ActionAreaActions, 0, actions);
    for (const TZorObjRef action : actions)
        if (AreaActionNamesCharacter(action, character))
            return true;
    return false;
}

bool TSceneActionArea::Contains(const wxPoint& point) const
{
    // The rectangle is the cheap test and spares the polygon walk for points far away.
    return m_bounds.Contains(point) && IsPointInPolygons(point, m_polygons);
}

void BuildActionAreas(TGloamcrestGame& game)
{
    ClearActionAreas();
    TZorObjList scenes;
    game.GetObjects(eScenes, scenes, false);
    for (const TZorObjRef scene : scenes) {
        TZorObjList areas;
        scene.GetLinks(XmlId::SceneActionAreas, 0, areas);
        for (const TZorObjRef area : areas)
            Table()[scene.GetId().GetNumber()].push_back(std::make_unique<TSceneActionArea>(area));
    }
}

void ClearActionAreas()
{
    Table().clear();
}

const TSceneActionAreaList* GetSceneActionAreas(const TZorObjRef& scene)
{
    if (scene.IsEmpty())
        return nullptr;
    // Unlike operator[], find adds no empty list for a scene without areas, so the answer stays
    // null and the table unchanged.
    const auto found = Table().find(scene.GetId().GetNumber());
    return found == Table().end() ? nullptr : &found->second;
}
