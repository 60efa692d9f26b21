#pragma once
// Sound recipes (content/sound/*.json): parts and note sequences read and checked, then
// synthesized into clips of the engine's audio backend, which scenes and script fields name.
#include <map>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/content/ContentReader.h"

namespace eng {
class Engine;
}  // namespace eng

namespace eng::content {

class SoundLoader : public ContentReader {
public:
    SoundLoader(Shared& shared, Engine& e) : ContentReader(shared), e_(e) {}  // clips go to e's audio
    void loadSounds();                    // every recipe in sound/
    void loadSoundsReusing();             // every recipe in sound/, reusing clips the engine already has
    void loadSound(const std::string& name, const std::string& f, bool registerClip);  // one recipe file
    SoundClip soundClip(const std::string& name, const Where& w, const std::string& field);  // a loaded clip, or a problem

private:
    static bool parseWave(const std::string& s, SoundPart::Wave& w);
    static bool noteFreq(const std::string& n, float& hz);
    bool readPart(const json& p, SoundPart& part, const Where& w, const std::string& pre);
    void readSequence(const json& s, SoundRecipe& r, const Where& w, const std::string& pre);

    Engine& e_;
    std::map<std::string, int, std::less<>> sounds_;  // recipe name -> clip id
};

}  // namespace eng::content
