/*
 * Lays out the Objects table's field group and supplies its two row callbacks. InitObject prepares
 * a row made at run time: it creates the linked name text and writes the scroll factors.
 * UpdateObject runs after a row was read from project data and writes the start values of display
 * state.
 */
#include "qjtables/object.h"

#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kObjectDefaults[] = {
    IntDefault(XmlId::ObjectScrollFactorX, 100),
    IntDefault(XmlId::ObjectScrollFactorY, 100),
};

// A scene object read from project data is fully visible, untransformed and unshaded.
constexpr TFieldDefault kObjectStartValues[] = {
    IntDefault(XmlId::ObjectVisibility, 100),
    IntDefault(XmlId::ObjectDestVisibility, 100),
    PointDefault(XmlId::ObjectOffset, 0, 0),
    FloatDefault(XmlId::ObjectRotation, 0.0f),
    PointDefault(XmlId::ObjectRotationCenter, -1, -1),
    IntDefault(XmlId::ObjectShaderSet, -1),
    FloatDefault(XmlId::ObjectScale, 1.0f),
    FloatDefault(XmlId::ObjectScaleX, 1.0f),
    FloatDefault(XmlId::ObjectScaleY, 1.0f),
    IntDefault(XmlId::ObjectMatrixId, 1),
};

} // namespace

void DefineObjectTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eObjects), kObjectFields, dataVersion, projectVersion, InitObject,
                      UpdateObject);
}

void InitObject(TGloamcrestObject* object)
{
    CreateChildRow(object, eTexts, XmlId::ObjectName);
    WriteDefaults(object, kObjectDefaults, 1);
}

void UpdateObject(TGloamcrestObject* object)
{
    // The fields written here are all declared t_SAVEGAME in kObjectFields, so the values a
    // DataField brought in from the project stay as read.
    WriteDefaults(object, kObjectStartValues, 1);
}
