#include "qjplayer/control/masterControl.h"

#include "mmedialib/sound.h"

TMasterControl::TMasterControl(std::unique_ptr<TSoundInterface> sound) : m_pSoundInterface(std::move(sound))
{
}

TMasterControl::~TMasterControl() = default;
