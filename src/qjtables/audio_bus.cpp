/*
 * Registers the AudioBusses fields without callbacks, so new rows get no defaults here.
 */
#include "qjtables/audio_bus.h"

#include "qjtables/schema.h"

void DefineAudioBusTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eAudioBusses), kAudioBusFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
