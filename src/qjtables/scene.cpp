/*
 * Lays out the scene type group from kSceneFields and attaches two callbacks: one gives a row
 * created at run time its name text and defaults, the other sets brightness and shader set after a
 * read from project data.
 */
#include "qjtables/scene.h"

#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kSceneDefaults[] = {
    BoolDefault(XmlId::SceneScrollOnEdges, false),
    IntDefault(XmlId::SceneMusicVolume, 100),
    IntDefault(XmlId::SceneMusicBalance, 0),
    IntDefault(XmlId::SceneSavegameScrollStep, 1),
};

// A scene read from project data is lit fully and uses no shader set.
constexpr TFieldDefault kSceneStartValues[] = {
    IntDefault(XmlId::SceneBrightness, 100),
    IntDefault(XmlId::SceneShaderSet, -1),
};

} // namespace

void DefineSceneTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eScenes), kSceneFields, dataVersion, projectVersion, InitScene,
                      UpdateScene);
}

void InitScene(TGloamcrestObject* scene)
{
    // The name is a row of its own in eTexts, created under the scene's SceneName field.
    CreateChildRow(scene, eTexts, XmlId::SceneName);
    WriteDefaults(scene, kSceneDefaults, 1);
}

void UpdateScene(TGloamcrestObject* scene)
{
    WriteDefaults(scene, kSceneStartValues, 1);
}
