#pragma once
// The SDL2_mixer backend behind AudioBackend: the window's sound. Game scripts never see it.
#include <memory>

#include "platform/audio/Audio.h"

namespace eng {

std::unique_ptr<AudioBackend> makeMixerAudio();  // SDL2_mixer; null when no audio device opens

}  // namespace eng
