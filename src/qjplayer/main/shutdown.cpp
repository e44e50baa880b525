#include "qjplayer/main/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "baselib/xmlCommon.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/shaderTextureSlot.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "mmedialib/sound.h"
#include "mmedialib/soundFFMPEG.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/console/remoteDebugger.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/scripting/playerCommands.h"
#include "qjtables/gloamcrestGame.h"

void ShutdownPlayer(bool writeVolumes)
{
    GetMainState().m_bVolumesSet = false;
    LuaProfilerReport();
    TGloamcrestGame* game = nullptr;
    if (TGameControl* control = GetGameControl()) {
        const TSoundInterface* sound = control->GetSoundInterface();
        if (sound && writeVolumes)
            WriteConfigVolumes(sound->GetMusicVolume(), sound->GetSoundVolume(), sound->GetSpeechVolume(),
                               sound->GetMovieVolume(), sound->GetGlobalVolume());
        game = control->GetGame();
        SetRemoteConsole(nullptr);
        // The movies' sound threads ask the sound interface, which goes with the game control;
        // the scripts' movies would otherwise close only with the scripts, after it.
        TMovie::CloseAll();
        // Deleting it stops and joins the audio thread with the sound system it owns.
        delete control;
        SetGameControl(nullptr);
    }
    ShutdownPlayerScripting();
    ClearXMLNames();
    delete game;
    SetSlotPictureLoader(nullptr);
    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
        // The clear frees every cached sprite, held ones too: the scripts' shaders give back the
        // pictures their texture slots hold (by path) first, while those sprites still exist.
        renderer->ReleaseScriptShaders();
        renderer->ClearSpriteCache();
        SetGraphicsInterface(nullptr);
        delete renderer;
    }
    DoneFreetype();
    CloseLogFile();
    TMainState& state = GetMainState();
    if (state.m_glContext) {
        SDL_GL_DeleteContext(state.m_glContext);
        state.m_glContext = nullptr;
    }
    if (state.m_pWindow) {
        UnblockLostWindowHide();
        SDL_DestroyWindow(state.m_pWindow);
        state.m_pWindow = nullptr;
        SettleLostWindow();
    }
}

void EndWithoutDisplay(int status)
{
    // Early in the start the sound system still has its defaults, not the user's volumes.
    if (TGameControl* control = GetGameControl(); control && GetMainState().m_bVolumesSet)
        if (const TSoundInterface* sound = control->GetSoundInterface())
            WriteConfigVolumes(sound->GetMusicVolume(), sound->GetSoundVolume(), sound->GetSpeechVolume(),
                               sound->GetMovieVolume(), sound->GetGlobalVolume());
    CloseAudioDevice();
    CloseLogFile();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
