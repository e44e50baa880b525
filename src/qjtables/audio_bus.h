#pragma once
// Schema of the AudioBusses table: one node of the audio mix.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kAudioBusFields[] = {
    DataField(XmlId::AudioBusLinks, eValueLinkList, 184, -1),
    DataField(XmlId::AudioBusType, eValueInt, 184, -1),
    DataField(XmlId::AudioBusSettings, eValueString, 184, -1),
    DataField(XmlId::AudioBusValues, eValueLinkList, 184, -1),
    DataField(XmlId::AudioBusEvents, eValueLinkList, 184, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineAudioBusTypes(int dataVersion, int projectVersion);
