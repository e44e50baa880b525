#pragma once
// Schema of the Scenes table: a scene's background, music, objects, way systems and action
// areas.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kSceneFields[] = {
    DataField(XmlId::SceneSprite, eValueSprite, 18, -1),
    DataField(XmlId::SceneName, eValueLink, 28, -1),
    SavedField(XmlId::SceneBackgroundMusic, eValuePath, t_DATAANDSAVEGAME, 1, -1, 43, -1),
    DataField(XmlId::SceneContinueMusic, eValueBool, 29, -1),
    DataField(XmlId::CDTrack, eValueInt, 1, -1),
    SavedField(XmlId::SceneMusicVolume, eValueInt, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    SavedField(XmlId::SceneMusicBalance, eValueInt, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    LinkField(XmlId::SceneObjects, eValueLinkList, eObjects, 1, -1),
    SavedField(XmlId::SceneScrollOnEdges, eValueBool, t_DATAANDSAVEGAME, 17, -1, 100, -1),
    DataField(XmlId::SceneIsMenu, eValueBool, 23, -1),
    DataField(XmlId::SceneCursor, eValueLink, 23, -1),
    DataField(XmlId::SceneSavegameAreas, eValueRectList, 23, -1),
    DataField(XmlId::SceneSavegameScrollStep, eValueInt, 23, -1),
    LinkField(XmlId::SceneValues, eValueLinkList, eValues, 24, -1),
    LinkField(XmlId::SceneConditions, eValueLinkList, eConditions, 24, -1),
    LinkField(XmlId::SceneActions, eValueLinkList, eActions, 24, -1),
    LinkField(XmlId::SceneSavegameFont, eValueLink, eFonts, 25, -1),
    LinkField(XmlId::SceneParticleSystem, eValueLink, eParticleContainers, 41, -1),
    SavedField(XmlId::SceneLightMap, eValuePath, t_DATAANDSAVEGAME, 46, -1, 46, -1),
    SavedField(XmlId::SceneScrollableArea, eValueRect, t_DATAANDSAVEGAME, 54, -1, 54, -1),
    SavedField(XmlId::SceneBrightness, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    LinkField(XmlId::SceneWaySystems, eValueLinkList, eWaySystems, 99, -1),
    SavedField(XmlId::SceneCurrentWaySystem, eValueLink, t_DATAANDSAVEGAME, 99, -1, 99, -1),
    LinkField(XmlId::SceneActionAreas, eValueLinkList, eActionAreas, 120, -1),
    DataField(XmlId::SceneSavegameScreenshot, eValuePath, 170, -1),
    SavedField(XmlId::SceneShaderSet, eValueInt, t_SAVEGAME, -1, -1, 179, -1),
    DataField(XmlId::SceneAudioBusses, eValueLinkList, 184, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineSceneTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitScene(TGloamcrestObject* scene);
/// Update callback: start values after the row was read from project data.
void UpdateScene(TGloamcrestObject* scene);
