#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "platform/core/Object.h"
#include "platform/core/Runtime.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// Players: every call goes to the running engine's backend.

namespace {
// Which backend belongs to which engine: one entry per live engine (tests run a few at once).
std::vector<std::pair<const Runtime*, AudioBackend*>>& backends() {
    static std::vector<std::pair<const Runtime*, AudioBackend*>> list;
    return list;
}
AudioBackend* runningBackend() { return audioBackend(Runtime::current()); }
}  // namespace

void setAudioBackend(const Runtime* runtime, AudioBackend* backend) {
    auto& list = backends();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first == runtime) {
            if (backend) list[i].second = backend;
            else list.erase(list.begin() + static_cast<long>(i));
            return;
        }
    if (backend) list.emplace_back(runtime, backend);
}

AudioBackend* audioBackend(const Runtime* runtime) {
    if (!runtime) return nullptr;
    for (auto& [r, b] : backends())
        if (r == runtime) return b;
    return nullptr;
}

AudioPlayer& GameObject::addAudio() {
    AudioPlayer& a = addComponent(audio_);
    // Scripts switch a player's clip in play: room for any clip's name, so that never allocates.
    if (a.clip.name.capacity() < 48) a.clip.name.reserve(48);
    return a;
}

void AudioPlayer::play() {
    if (AudioBackend* b = runningBackend()) b->play(*this);
}

void AudioPlayer::stop() {
    if (AudioBackend* b = runningBackend()) b->stop(*this);
}

void AudioPlayer::playOneShot(const SoundClip& c, float v) {
    if (AudioBackend* b = runningBackend()) b->oneShot(*this, c, v);
}

void AudioPlayer::setVolume(float v) {
    volume = std::clamp(v, 0.0f, 1.0f);
    if (AudioBackend* b = runningBackend()) b->setVolume(*this, volume);
}

bool AudioPlayer::isPlaying() const {
    AudioBackend* b = runningBackend();
    return b && b->isPlaying(*this);
}

// ---------------------------------------------------------------------------------------------
// Synthesis.

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The noise source: a fixed-seed xorshift, so the same recipe always renders the same samples.
struct Noise {
    uint32_t s;
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s >> 8) * (2.0f / 16777215.0f) - 1.0f;
    }
};

// Smooths the jump of a square or saw edge over one sample on each side (PolyBLEP), so the
// hard edges do not alias into a harsh hiss; `dt` is the phase advance per sample.
double polyBlep(double t, double dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

float waveAt(SoundPart::Wave w, double phase, double dt, Noise& noise) {
    switch (w) {
        case SoundPart::Sine: return static_cast<float>(std::sin(kTwoPi * phase));
        case SoundPart::Square: {
            double second = phase + 0.5;
            second -= std::floor(second);
            return static_cast<float>((phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(second, dt));
        }
        case SoundPart::Triangle: return static_cast<float>(4.0 * std::fabs(phase - 0.5) - 1.0);
        case SoundPart::Saw: return static_cast<float>(2.0 * phase - 1.0 - polyBlep(phase, dt));
        case SoundPart::Noise: return noise.next();
    }
    return 0;
}

long toSamples(double seconds, int rate) { return std::lround(std::max(0.0, seconds) * rate); }

}  // namespace

SoundSynthesis::SoundSynthesis(const SoundRecipe& r, int rate) : parts_(r.parts), volume_(r.volume), rate_(rate) {
    long total = 0;
    if (rate > 0)
        for (const SoundPart& p : parts_)
            if (p.duration > 0) total = std::max(total, toSamples(p.start, rate) + toSamples(p.duration, rate));
    if (total > 0) mix_.assign(static_cast<size_t>(total), 0.0f);
    else done_ = true;
}

bool SoundSynthesis::run(long budget) {
    while (!done_ && budget > 0) {
        if (part_ >= parts_.size()) {
            out_.resize(mix_.size());
            for (size_t i = 0; i < mix_.size(); ++i) {
                const float v = std::clamp(mix_[i] * volume_, -1.0f, 1.0f);
                out_[i] = static_cast<short>(std::lround(v * 32767.0f));
            }
            mix_ = std::vector<float>();
            done_ = true;
            break;
        }
        const SoundPart& p = parts_[part_];
        const long n = p.duration > 0 ? toSamples(p.duration, rate_) : 0;
        if (at_ == 0) {  // a new part: its own noise and phase
            noise_ = static_cast<uint32_t>(0x9E3779B9u ^ ((part_ + 1) * 0x85EBCA6Bu));
            phase_ = 0;
        }
        const long first = toSamples(p.start, rate_);
        const double dur = p.duration;
        const double f0 = p.freq;
        const double f1 = p.freqEnd < 0 ? p.freq : p.freqEnd;
        Noise noise{noise_};
        const long end = std::min(n, at_ + budget);
        for (long i = at_; i < end; ++i) {
            const double t = static_cast<double>(i) / rate_;
            // Linear attack and release; where they overlap, the lower of the two wins.
            double env = 1;
            if (p.attack > 0 && t < p.attack) env = std::min(env, t / p.attack);
            if (p.release > 0 && dur - t < p.release) env = std::min(env, std::max(0.0, dur - t) / p.release);
            const double f = f0 + (f1 - f0) * (t / dur);  // the sweep is linear in frequency
            const double dt = std::fabs(f) / rate_;
            mix_[static_cast<size_t>(first + i)] += static_cast<float>(env * p.gain) * waveAt(p.wave, phase_, dt, noise);
            phase_ += f / rate_;
            phase_ -= std::floor(phase_);
        }
        noise_ = noise.s;
        budget -= std::max(1L, end - at_);
        at_ = end;
        if (at_ >= n) {
            ++part_;
            at_ = 0;
        }
    }
    return done_;
}

std::vector<short> SoundSynthesis::take() { return done_ ? std::move(out_) : std::vector<short>(); }

std::vector<short> synthesize(const SoundRecipe& r, int rate, const std::atomic<bool>* stop) {
    SoundSynthesis s(r, rate);
    while (!s.run(1L << 15))
        if (stop && stop->load(std::memory_order_relaxed)) return {};
    return s.take();
}

// ---------------------------------------------------------------------------------------------
// The recorder: silent, keeps every action for tests and headless runs.

namespace {

// The first kCapacity plays are recorded without touching the heap: event records (with room
// for a player path and a clip name) are made up front and recycled once cleared, and paths are
// written into a reused buffer. Nothing is ever dropped: past kCapacity uncleared events the
// record grows (only tests keep that many; the headless runner clears it every frame).
class RecordingAudio final : public AudioBackend {
public:
    static constexpr size_t kCapacity = 4096;  // events recorded before the record has to grow

    explicit RecordingAudio(bool hasDevice) : hasDevice_(hasDevice) {
        events_.reserve(kCapacity);
        spare_.resize(kCapacity);
        for (AudioEvent& e : spare_) {
            e.player.reserve(48);
            e.clip.reserve(32);
        }
        path_.reserve(256);
    }

    int addClip(const SoundRecipe& r) override {
        names_.push_back(r.name);
        double length = 0;  // as long as its last sound, as the mixer's synthesized clip is
        for (const SoundPart& p : r.parts) length = std::max(length, double(p.start) + double(p.duration));
        lengths_.push_back(length);
        loops_.push_back(r.loop);
        const int id = static_cast<int>(names_.size()) - 1;
        byName_[r.name] = id;
        return id;
    }
    int clipId(const std::string& name) const override {
        auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }
    void play(AudioPlayer& p) override {
        if (!p.enabled || (!p.clip && p.clip.name.empty())) return;  // no clip: nothing to play
        record(p, nameOf(p.clip), AudioEvent::Play, p.volume);
        p.channel = 0;  // the recorder marks "playing" on the player itself, until the clip ends
        const int id = p.clip.id >= 0 ? p.clip.id : clipId(p.clip.name);
        const bool known = id >= 0 && id < static_cast<int>(lengths_.size());
        const bool loops = p.loop || (known && loops_[static_cast<size_t>(id)]);
        Runtime* e = Runtime::current();
        p.playEnds = loops || !known ? std::numeric_limits<double>::infinity()
                                     : (e ? e->unscaledTime() : 0.0) + lengths_[static_cast<size_t>(id)];
    }
    void stop(AudioPlayer& p) override {
        if (!p.enabled) return;
        record(p, kNone, AudioEvent::Stop, p.volume);
        p.channel = -1;
    }
    void oneShot(AudioPlayer& p, const SoundClip& c, float volume) override {
        if (!p.enabled) return;
        record(p, nameOf(c), AudioEvent::OneShot, volume);
    }
    void setVolume(AudioPlayer& p, float v) override {
        if (!p.enabled) return;
        record(p, kNone, AudioEvent::Volume, v);
    }
    // Real time, as a mixer channel plays: a clip set and played while game time stands still
    // still ends.
    bool isPlaying(const AudioPlayer& p) const override {
        if (!p.enabled || p.channel < 0) return false;
        Runtime* e = Runtime::current();
        return !e || e->unscaledTime() < p.playEnds;
    }
    void setMuted(bool m) override { muted_ = m; }
    bool muted() const override { return muted_; }
    bool hasDevice() const override { return hasDevice_; }
    const std::vector<AudioEvent>* recorded() const override { return &events_; }
    void clearRecorded() override {
        if (spare_.capacity() < spare_.size() + events_.size()) spare_.reserve(spare_.size() + events_.size());
        for (AudioEvent& e : events_) spare_.push_back(std::move(e));
        events_.clear();
    }

private:
    inline static const std::string kNone;

    const std::string& nameOf(const SoundClip& c) const {
        if (c.id >= 0 && c.id < static_cast<int>(names_.size())) return names_[static_cast<size_t>(c.id)];
        return c.name;
    }
    static void appendPath(const GameObject* o, std::string& out) {
        if (!o) return;
        appendPath(o->parent(), out);
        out += '/';
        out += o->name();
    }
    void record(const AudioPlayer& p, const std::string& clip, AudioEvent::Kind kind, float volume) {
        AudioEvent e;
        if (!spare_.empty()) {
            e = std::move(spare_.back());
            spare_.pop_back();
        }
        Runtime* eng = Runtime::current();
        e.frame = eng ? eng->frameCount() : 0;
        path_.clear();
        appendPath(p.owner, path_);
        e.player.assign(path_);
        e.clip.assign(clip);
        e.kind = kind;
        e.volume = volume;
        events_.push_back(std::move(e));
    }

    std::vector<std::string> names_;
    std::vector<double> lengths_;    // per clip, seconds
    std::vector<char> loops_;        // per clip: the recipe loops
    std::map<std::string, int, std::less<>> byName_;
    std::vector<AudioEvent> events_;
    std::vector<AudioEvent> spare_;  // cleared records, their string buffers kept for reuse
    std::string path_;               // scratch for the player's path
    bool muted_ = false;
    bool hasDevice_ = true;
};

}  // namespace

std::unique_ptr<AudioBackend> makeRecordingAudio(bool hasDevice) { return std::make_unique<RecordingAudio>(hasDevice); }

}  // namespace eng
