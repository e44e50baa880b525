/*
 * Registers the Characters fields and supplies their values at two moments. InitCharacter prepares
 * a row created at run time, with its name text and first outfit; UpdateCharacter resets the
 * run-time state after a row was read from project data.
 */
#include "qjtables/character.h"

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

// These fields are also part of project data, so they belong to creation and not to
// UpdateCharacter.
constexpr TFieldDefault kCharacterDefaults[] = {
    BoolDefault(XmlId::CharacterScale, true),
    IntDefault(XmlId::CharacterScaleFactor, 100),
    IntDefault(XmlId::CharacterDialogVerticalSpace, 10),
    PointDefault(XmlId::CharacterActionDestPosition, -1, -1),
};

// A character read from project data is active and fully visible, faces right,
// follows nobody and is drawn at full size, untinted.
constexpr TFieldDefault kCharacterStartValues[] = {
    BoolDefault(XmlId::CharacterActive, true),           IntDefault(XmlId::CharacterAnimIndex, 0),
    IntDefault(XmlId::CharacterVisibility, 100),         IntDefault(XmlId::CharacterDestVisibility, 100),
    IntDefault(XmlId::CharacterTimeToDestVisibility, 0), IntDefault(XmlId::CharacterDirection, 0),
    IntDefault(XmlId::CharacterFollowReachDistance, -1), IntDefault(XmlId::CharacterTint, -1),
    FloatDefault(XmlId::CharacterSize, 100.0f),
};

// Kept apart from the table above because WriteDefaults takes one last argument for a whole table,
// and these are written with 1 instead of 2.
constexpr TFieldDefault kCharacterDrawStartValues[] = {
    IntDefault(XmlId::CharacterMatrixId, 1),
    IntDefault(XmlId::CharacterShaderSet, -1),
    BoolDefault(XmlId::CharacterLightmapActive, true),
};

} // namespace

void DefineCharacterTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eCharacters), kCharacterFields, dataVersion, projectVersion,
                      InitCharacter, UpdateCharacter);
}

void InitCharacter(TGloamcrestObject* character)
{
    CreateChildRow(character, eTexts, XmlId::CharacterName);
    // A new character always wears the one outfit it owns.
    const TZorObjRef outfit = CreateChildRow(character, eOutfits, XmlId::CharacterOutfits);
    // The outfit row must exist first, as the link is made from its id.
    character->AddLink(XmlId::CharacterCurrentOutfit, outfit.GetId(), true);
    WriteDefaults(character, kCharacterDefaults, 2);
}

void UpdateCharacter(TGloamcrestObject* character)
{
    // Current and destination visibility are both 100 with no time left, so no fade is pending.
    WriteDefaults(character, kCharacterStartValues, 2);
    WriteDefaults(character, kCharacterDrawStartValues, 1);
}
