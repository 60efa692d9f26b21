#pragma once
// The SDL2_mixer backend behind AudioBackend: the window's sound. Game scripts never see it.
#include <memory>
#include <string>

#include "platform/audio/Audio.h"

namespace eng {

// SDL2_mixer; null when no audio device opens, with the reason in `why`. The sound libraries'
// own complaints while trying are kept off stderr: the caller says it in one line of its own.
std::unique_ptr<AudioBackend> makeMixerAudio(std::string* why = nullptr);

}  // namespace eng
