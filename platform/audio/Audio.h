#pragma once
// Audio players and one-shots. A backend mixes them (SDL2_mixer in the window, see
// backend/sdl/MixerAudio.h; a silent recorder headless, which tests read).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Assets.h"

namespace eng {

class GameObject;
class Runtime;

class AudioPlayer {
public:
    GameObject* owner = nullptr;         // the object carrying the player
    SoundClip clip;                      // what play() plays
    float volume = 1;                    // 0..1
    bool loop = false;                   // play() repeats the clip until stopped
    bool enabled = true;                 // a disabled player plays nothing
    bool playOnActivate = false;         // starts playing when its object activates
    void play();                         // replaces what this player plays with `clip`
    void stop();                         // stops what play() started (one-shots ring out)
    void playOneShot(const SoundClip& c, float volume = 1);  // plays on top of whatever plays
    void setVolume(float v);             // also changes the volume of what is playing
    bool isPlaying() const;              // the clip started by play() still sounds
    int channel = -1;                    // engine side
    double playEnds = 0;                 // engine side (recorder): real time at which play()'s clip ends
};

// One recorded audio action (headless backend), for tests and the state dump.
struct AudioEvent {
    long frame = 0;                      // the frame it happened in
    std::string player;                  // path of the player's object
    std::string clip;                    // clip name ("" for stop/volume)
    enum Kind { Play, OneShot, Stop, Volume } kind = Play;  // set-and-play, one-shot, stop, volume change
    float volume = 1;                    // the player's (or the one-shot's) volume
};

// A sound recipe (content/sound/NAME.json), synthesized into a clip (by the mixer: in the
// background once the window is up, or at once where a clip is wanted first).
struct SoundPart {
    enum Wave { Sine, Square, Triangle, Saw, Noise } wave = Sine;  // the waveform
    float freq = 440, freqEnd = -1;      // freqEnd < 0: no sweep
    float start = 0, duration = 0.1f;    // seconds into the clip, and how long it sounds
    float attack = 0.005f, release = 0.05f;  // linear fade in and out, seconds
    float gain = 0.5f;                   // loudness of this part
};
struct SoundRecipe {
    std::string name;                    // the clip's name (the file name)
    float volume = 1;                    // scales the whole mix
    bool loop = false;                   // the clip loops when played by a player
    std::vector<SoundPart> parts;        // sequences are expanded into parts when read
};
// Renders a recipe to mono 16-bit samples at `rate` Hz (deterministic). A set `stop` ends it
// part-way with nothing rendered (a mixer that closes).
std::vector<short> synthesize(const SoundRecipe& r, int rate, const std::atomic<bool>* stop = nullptr);

// A recipe rendered a slice at a time, to the very samples synthesize() gives: the browser has
// one thread and renders its clips between frames, a few milliseconds at a go.
class SoundSynthesis {
public:
    SoundSynthesis(const SoundRecipe& r, int rate);  // keeps a copy of what it needs
    bool run(long samples);                  // renders about `samples` more; true once done
    bool done() const { return done_; }      // every sample is rendered
    std::vector<short> take();               // the clip once done (empty before), handed over

private:
    std::vector<SoundPart> parts_;
    float volume_ = 1;
    int rate_ = 0;
    std::vector<float> mix_;
    std::vector<short> out_;
    size_t part_ = 0;       // the part being rendered
    long at_ = 0;           // its next sample
    double phase_ = 0;
    uint32_t noise_ = 0;
    bool done_ = false;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;                                       // closes the device
    virtual int addClip(const SoundRecipe& r) = 0;                           // takes a recipe; returns the clip id
    virtual void warm() {}                                                   // renders every clip in the background from now on
    virtual void update() {}                                                 // once a frame: starts what was asked for before it was ready
    // A host with one thread (the browser) calls this between frames once warm: renders clips
    // not yet rendered for about `ms` of work; true while some are left.
    virtual bool renderSome(double /*ms*/) { return false; }
    virtual int clipId(const std::string& name) const = 0;                   // -1 when unknown
    virtual void play(AudioPlayer& p) = 0;                                   // AudioPlayer::play
    virtual void stop(AudioPlayer& p) = 0;                                   // AudioPlayer::stop
    virtual void oneShot(AudioPlayer& p, const SoundClip& c, float volume) = 0;  // AudioPlayer::playOneShot
    virtual void setVolume(AudioPlayer& p, float v) = 0;                     // AudioPlayer::setVolume
    virtual bool isPlaying(const AudioPlayer& p) const = 0;                  // AudioPlayer::isPlaying
    virtual void setMuted(bool muted) = 0;                                   // silences everything (Engine::setMuted)
    virtual bool muted() const = 0;                                          // the sound is silenced
    virtual bool hasDevice() const { return true; }                          // false: nothing can be heard
    virtual const std::vector<AudioEvent>* recorded() const { return nullptr; }  // headless only
    virtual void clearRecorded() {}                                          // forgets the recorded actions
};

// Silent; records every action (headless). With hasDevice false it stands in for a missing
// sound device: it still records, but the engine treats the sound as off.
std::unique_ptr<AudioBackend> makeRecordingAudio(bool hasDevice = true);

// The store key of the sound choice (1 muted, 0 on); not one of the game's progress keys.
inline constexpr const char* kSoundMutedKey = "soundMuted";

// The backend each engine's players play through. An engine names its backend here when it
// takes one and takes it back before it goes; players use the running engine's.
void setAudioBackend(const Runtime* runtime, AudioBackend* backend);  // null forgets the engine's
AudioBackend* audioBackend(const Runtime* runtime);                   // null when it has none

}  // namespace eng
