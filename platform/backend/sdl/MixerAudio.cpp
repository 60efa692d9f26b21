// SDL2_mixer: 44100 Hz stereo, one channel per player, one-shots on the free channels.
#include "platform/backend/sdl/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

namespace {

constexpr int kRate = 44100;
constexpr int kPlayerChannels = 16;   // reserved: each player that plays holds one
constexpr int kOneShotChannels = 16;  // shared by every one-shot

class MixerAudio final : public AudioBackend {
public:
    MixerAudio() : owner_(kPlayerChannels, nullptr) {}
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        for (auto& c : clips_)
            if (c->chunk) Mix_FreeChunk(c->chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int addClip(const SoundRecipe& r) override {
        auto c = std::make_unique<Clip>();
        c->name = r.name;
        c->loop = r.loop;
        const std::vector<short> mono = synthesize(r, kRate);
        c->samples.resize(mono.size() * 2);
        for (size_t i = 0; i < mono.size(); ++i) c->samples[2 * i] = c->samples[2 * i + 1] = mono[i];
        if (!c->samples.empty())
            c->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c->samples.data()),
                                         static_cast<Uint32>(c->samples.size() * sizeof(int16_t)));
        clips_.push_back(std::move(c));
        const int id = static_cast<int>(clips_.size()) - 1;
        byName_[r.name] = id;
        return id;
    }
    int clipId(const std::string& name) const override {
        auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }
    void play(AudioPlayer& p) override {
        if (!p.enabled) return;
        const Clip* c = find(p.clip);
        if (!c || !c->chunk) return;
        const int ch = channelFor(p);
        Mix_HaltChannel(ch);
        Mix_Volume(ch, toMix(p.volume));
        Mix_PlayChannel(ch, c->chunk, (p.loop || c->loop) ? -1 : 0);
    }
    void stop(AudioPlayer& p) override {
        if (owns(p)) Mix_HaltChannel(p.channel);
    }
    void oneShot(AudioPlayer& p, const SoundClip& clip, float volume) override {
        if (!p.enabled) return;
        const Clip* c = find(clip);
        if (!c || !c->chunk) return;
        const int ch = Mix_PlayChannel(-1, c->chunk, 0);  // -1 picks a free unreserved channel
        if (ch >= 0) Mix_Volume(ch, toMix(volume * p.volume));
    }
    void setVolume(AudioPlayer& p, float v) override {
        if (owns(p)) Mix_Volume(p.channel, toMix(v));
    }
    bool isPlaying(const AudioPlayer& p) const override { return owns(p) && Mix_Playing(p.channel) != 0; }
    void setMuted(bool m) override {
        muted_ = m;
        Mix_MasterVolume(m ? 0 : MIX_MAX_VOLUME);
    }
    bool muted() const override { return muted_; }

private:
    struct Clip {
        std::string name;
        bool loop = false;
        std::vector<int16_t> samples;  // interleaved stereo; the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };

    static int toMix(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

    const Clip* find(const SoundClip& c) const {
        int id = c.id;
        if (id < 0 && !c.name.empty()) id = clipId(c.name);
        return id >= 0 && id < static_cast<int>(clips_.size()) ? clips_[static_cast<size_t>(id)].get() : nullptr;
    }
    bool owns(const AudioPlayer& p) const {
        return p.channel >= 0 && p.channel < kPlayerChannels && owner_[static_cast<size_t>(p.channel)] == &p;
    }
    // The player's own channel; a new player takes a silent one, or the next in turn when all sound.
    int channelFor(AudioPlayer& p) {
        if (owns(p)) return p.channel;
        int ch = -1;
        for (int k = 0; k < kPlayerChannels && ch < 0; ++k) {
            const int c = (next_ + k) % kPlayerChannels;
            if (!Mix_Playing(c)) ch = c;
        }
        if (ch < 0) ch = next_;
        next_ = (ch + 1) % kPlayerChannels;
        owner_[static_cast<size_t>(ch)] = &p;
        p.channel = ch;
        return ch;
    }

    std::vector<std::unique_ptr<Clip>> clips_;
    std::map<std::string, int, std::less<>> byName_;
    std::vector<const AudioPlayer*> owner_;  // who holds each reserved channel (compared, never followed)
    int next_ = 0;
    bool muted_ = false;
};

}  // namespace

namespace {
// While the sound device is being opened, stderr points at /dev/null: ALSA and friends print a
// screenful of their own lines when there is no card, and the game says it in one line instead.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
}  // namespace

std::unique_ptr<AudioBackend> makeMixerAudio(std::string* why) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
    // No format changes allowed: SDL converts to the device, so our chunks are always S16 stereo.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        if (why) *why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kPlayerChannels + kOneShotChannels);
    Mix_ReserveChannels(kPlayerChannels);
    return std::make_unique<MixerAudio>();
}

}  // namespace eng
