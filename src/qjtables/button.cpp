/*
 * Registers the Buttons fields with two callbacks for different moments. InitButton gives a new
 * button its child rows and defaults, while UpdateButton sets the drawing state that is declared
 * for savegames only and so is absent from project data.
 */
#include "qjtables/button.h"

#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

// A command button used on objects.
constexpr TFieldDefault kButtonDefaults[] = {
    IntDefault(XmlId::ButtonType, 3),
    IntDefault(XmlId::ButtonCommandType, 0),
    IntDefault(XmlId::ButtonUse, 2),
    BoolDefault(XmlId::ButtonDraggable, false),
};

// A button read from project data is untransformed and unshaded.
constexpr TFieldDefault kButtonStartValues[] = {
    FloatDefault(XmlId::ButtonRotation, 0.0f), PointDefault(XmlId::ButtonRotationCenter, -1, -1),
    IntDefault(XmlId::ButtonShaderSet, -1),    FloatDefault(XmlId::ButtonScale, 1.0f),
    FloatDefault(XmlId::ButtonScaleX, 1.0f),   FloatDefault(XmlId::ButtonScaleY, 1.0f),
    IntDefault(XmlId::ButtonMatrixId, 1),
};

} // namespace

void DefineButtonTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eButtons), kButtonFields, dataVersion, projectVersion, InitButton,
                      UpdateButton);
}

void InitButton(TGloamcrestObject* button)
{
    // The four links get rows of their own: two texts and two sprites.
    CreateChildRow(button, eTexts, XmlId::ButtonName);
    CreateChildRow(button, eTexts, XmlId::ButtonConjunction);
    CreateChildRow(button, eSprites, XmlId::ButtonActiveSprite);
    CreateChildRow(button, eSprites, XmlId::ButtonInactiveSprite);
    WriteDefaults(button, kButtonDefaults, 1);
}

void UpdateButton(TGloamcrestObject* button)
{
    // The table must list only fields that project data does not carry; any other would lose the
    // value just read.
    WriteDefaults(button, kButtonStartValues, 1);
}
