// Sound synthesis and the headless recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/backend/sdl/MixerAudio.h"
#include "platform/engine/Engine.h"
#include "platform/core/Object.h"

using eng::AudioEvent;
using eng::SoundPart;
using eng::SoundRecipe;

namespace {

// Sample positions in the tests follow from this rate: 0.05 s is sample 2205, 0.1 s is 4410 and a
// quarter second is 11025.
constexpr int kRate = 44100;

// Builds one part with a fixed envelope: at kRate the attack takes 441 samples and the release
// 2205. Tests that want a steady pitch pass -1 as freqEnd.
SoundPart part(SoundPart::Wave w, float freq, float freqEnd, float start, float duration, float gain) {
    SoundPart p;
    p.wave = w;
    p.freq = freq;
    p.freqEnd = freqEnd;
    p.start = start;
    p.duration = duration;
    p.gain = gain;
    p.attack = 0.01f;
    p.release = 0.05f;
    return p;
}

// Loudest absolute sample in [from, to), with the end cut to the length of the sound. An empty
// range, or one past the end, gives 0.
int peak(const std::vector<short>& s, size_t from, size_t to) {
    int m = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) m = std::max(m, std::abs(static_cast<int>(s[i])));
    return m;
}

// Counts neighbouring samples of different sign, two for each full cycle, with zero taken as
// positive. Unlike peak, it does not cut the range, so to must not exceed the length.
int signChanges(const std::vector<short>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

TEST(Synthesize, ASweepAndNoiseRecipeHasItsLengthAndSound) {
    SoundRecipe r;
    r.name = "whoosh";
    r.parts = {part(SoundPart::Sine, 200, 2000, 0, 0.2f, 0.5f), part(SoundPart::Noise, 0, -1, 0.05f, 0.3f, 0.3f)};
    const auto s = synthesize(r, kRate);
    // Parts overlap on one time line instead of following each other. The sweep ends at 0.2 s and
    // the noise at 0.35 s, so the later end sets the length: 15435 samples.
    EXPECT_EQ(s.size(), 2205u + 13230u) << "as long as its last sound (0.05 s + 0.3 s)";
    EXPECT_GT(peak(s, 0, 2205), 5000) << "the sweep sounds before the noise starts";
    // Sample 8820 is 0.2 s, the end of the sweep, so only the noise can be heard from there on.
    EXPECT_GT(peak(s, 8820, s.size()), 3000) << "the noise sounds after the sweep ended";
    EXPECT_EQ(s, synthesize(r, kRate)) << "deterministic, noise included";

    // An upward sweep crosses zero more often at its end than at its start.
    SoundRecipe sweep;
    sweep.parts = {part(SoundPart::Sine, 200, 2000, 0, 1.0f, 0.5f)};
    const auto w = synthesize(sweep, kRate);
    // Compares the last quarter second with the first. If the pitch rises evenly, they average
    // 1775 Hz and 425 Hz, a ratio of about 4.2, which leaves room above the 3 asked for.
    EXPECT_GT(signChanges(w, 33075, 44100), 3 * signChanges(w, 0, 11025));
}

TEST(Synthesize, WavesHaveTheirPitch) {
    for (auto wave : {SoundPart::Sine, SoundPart::Square, SoundPart::Triangle, SoundPart::Saw}) {
        SCOPED_TRACE(static_cast<int>(wave));
        SoundRecipe r;
        // 441 Hz gives exactly 100 samples per cycle at this rate. The window checked below is
        // 22050 samples, or 220.5 cycles, and lies clear of the attack, over at sample 441, and of
        // the release, which starts at 41895.
        r.parts = {part(wave, 441, -1, 0, 1.0f, 0.5f)};
        const auto s = synthesize(r, kRate);
        ASSERT_EQ(s.size(), 44100u);
        // 441 cycles in the steady middle half second: 441 sign changes (two per cycle).
        EXPECT_NEAR(signChanges(s, 11025, 33075), 441, 3);
        EXPECT_NEAR(peak(s, 11025, 33075), 0.5 * 32767, 400);
    }
}

// Square and saw edges are spread over neighbouring samples instead of jumping the whole way in
// one sample, which is what makes raw high notes hiss.
TEST(Synthesize, SquareAndSawEdgesAreSmoothed) {
    for (auto wave : {SoundPart::Square, SoundPart::Saw}) {
        SCOPED_TRACE(static_cast<int>(wave));
        SoundRecipe r;
        // A cycle is about 35.7 samples here, not a whole number, so the edges fall at changing
        // places between two samples and the smoothing is tried at many offsets.
        r.parts = {part(wave, 1234, -1, 0, 0.5f, 0.5f)};
        const auto s = synthesize(r, kRate);
        int steepest = 0;
        // With gain 0.5 the wave runs from -0.5 to 0.5, so a jump in one sample would be 32767.
        // The steepest step must stay between about 9830 and 26214: the upper bound catches raw
        // edges, the lower one a wave smoothed until its edges are gone.
        for (size_t i = 11026; i < 22050; ++i)
            steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
        EXPECT_LT(steepest, 0.8 * 32767) << "a raw edge would step the full height of the wave (32767)";
        EXPECT_GT(steepest, 0.3 * 32767) << "the edges are still edges";
    }
}

TEST(Synthesize, EnvelopesStartTheLateStartSilentVolumeScalesAndLoudSumsClamp) {
    SoundRecipe r;
    r.parts = {part(SoundPart::Square, 100, -1, 0.1f, 0.2f, 0.8f)};
    const auto s = synthesize(r, kRate);
    EXPECT_EQ(peak(s, 0, 4410), 0) << "nothing before start";
    EXPECT_LT(std::abs(s[4410]), 100) << "the attack starts from silence";
    EXPECT_LT(std::abs(s.back()), 700) << "the release ends near silence";
    // The window starts 1000 samples into the sound, after the attack, and ends at 7410, well
    // before the release at 11025. At 441 samples per cycle it holds several full swings.
    EXPECT_NEAR(peak(s, 4410 + 1000, 4410 + 3000), 0.8 * 32767, 50);

    SoundRecipe quiet = r;
    quiet.volume = 0.5f;
    // The recipe's volume multiplies the part's gain: 0.5 x 0.8 = 0.4.
    EXPECT_NEAR(peak(synthesize(quiet, kRate), 5410, 7410), 0.4 * 32767, 50);

    SoundRecipe loud;
    loud.parts = {part(SoundPart::Square, 100, -1, 0, 0.2f, 0.9f), part(SoundPart::Square, 100, -1, 0, 0.2f, 0.9f)};
    const auto l = synthesize(loud, kRate);
    // Two identical squares add up to 1.8 times full scale, about 58980, which does not fit a
    // short and could wrap to a small negative value. The exact peak also shows that the low side
    // stops at -32767, since -32768 would give 32768.
    EXPECT_EQ(peak(l, 0, l.size()), 32767);
    EXPECT_TRUE(synthesize(SoundRecipe{}, kRate).empty());
}

// Gives each test an engine with the recording audio, three clips and one player at /Hero/Body.
// The audio is set before the clips are added, because addClip goes to whatever audio the engine
// holds at that moment.
class Recorder : public ::testing::Test {
protected:
    Recorder() : engine(eng::EngineConfig{}) {
        engine.setAudio(eng::makeRecordingAudio());
        auto& a = engine.audio();
        for (const char* n : {"music", "hop", "hurt"}) {
            SoundRecipe r;
            r.name = n;
            r.parts.resize(2);
            // A clip lasts until its latest part ends, here 0.25 + 0.25.
            r.parts[1].start = 0.25f;
            r.parts[1].duration = 0.25f;  // the clip ends at 0.5 s
            clips.push_back({a.addClip(r), n});
        }
        hero = engine.createObject("Hero");
        body = engine.createObject("Body", hero);
        player = &body->addAudio();
        // The owner is set by hand. Events are expected to name their player by the path of this
        // object, /Hero/Body.
        player->owner = body;
    }
    // Refers to the audio's own record, not to a copy, so later plays and clearRecorded show
    // through it. The pointer is followed unchecked, which relies on the recording audio being
    // set.
    const std::vector<AudioEvent>& events() { return *engine.audio().recorded(); }

    eng::Engine engine;
    // Tests pick clips by position: 0 is music, 1 is hop, 2 is hurt.
    std::vector<eng::SoundClip> clips;
    eng::GameObject* hero = nullptr;
    eng::GameObject* body = nullptr;
    eng::AudioPlayer* player = nullptr;
};

TEST_F(Recorder, ClipsAreKnownByName) {
    EXPECT_EQ(engine.audio().clipId("hop"), clips[1].id);
    EXPECT_NE(clips[0].id, clips[1].id);
    EXPECT_EQ(engine.audio().clipId("nothing"), -1);
}

TEST_F(Recorder, SetAndPlayReplacesOneShotsAddAndVolumesAreRecorded) {
    player->clip = clips[0];
    player->volume = 0.3f;
    player->play();
    EXPECT_TRUE(player->isPlaying());
    player->playOneShot(clips[1], 0.7f);
    player->clip = clips[2];
    // Plays the new clip at the player's own volume, still 0.3: the 0.7 given to the one-shot
    // before it applied to that shot alone.
    player->play();
    player->setVolume(0.05f);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    // Without a volume the shot is recorded at 1.0, although the player is at 0.05 by now.
    // One-shots are recorded with the volume passed in, not scaled by the player's.
    player->playOneShot(clips[1]);

    const auto& ev = events();
    ASSERT_EQ(ev.size(), 6u);
    struct Want {
        AudioEvent::Kind kind;
        const char* clip;
        float volume;
    };
    const Want want[] = {{AudioEvent::Play, "music", 0.3f}, {AudioEvent::OneShot, "hop", 0.7f},
                         {AudioEvent::Play, "hurt", 0.3f},  {AudioEvent::Volume, "", 0.05f},
                         {AudioEvent::Stop, "", 0.05f},     {AudioEvent::OneShot, "hop", 1.0f}};
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].kind, want[i].kind);
        EXPECT_EQ(ev[i].clip, want[i].clip);
        // The volume of a stop is left open, so the 0.05 in its row is not compared.
        if (want[i].kind != AudioEvent::Stop) {
            EXPECT_FLOAT_EQ(ev[i].volume, want[i].volume);
        }
        EXPECT_EQ(ev[i].player, "/Hero/Body");
        EXPECT_EQ(ev[i].frame, engine.frameCount());
    }
    // setVolume also writes the player's field, and stopping does not put the old value back.
    EXPECT_FLOAT_EQ(player->volume, 0.05f);
    engine.audio().clearRecorded();
    EXPECT_TRUE(events().empty());
}

// A volume is kept between silence and full: above 1 the mix would clip, below 0 turn over.
TEST_F(Recorder, VolumesStayBetweenSilenceAndFull) {
    const std::pair<float, float> rows[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& [asked, kept] : rows) {
        SCOPED_TRACE(asked);
        engine.audio().clearRecorded();
        player->setVolume(asked);
        EXPECT_FLOAT_EQ(player->volume, kept);
        ASSERT_EQ(events().size(), 1u);
        EXPECT_FLOAT_EQ(events()[0].volume, kept);
    }
}

TEST_F(Recorder, ADisabledPlayerIsSilent) {
    player->clip = clips[0];
    player->enabled = false;
    player->play();
    player->playOneShot(clips[1], 1);
    player->setVolume(0.5f);
    player->stop();
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(player->isPlaying());

    // What was asked for while disabled is dropped, not kept for later: the one event comes from
    // the play that follows.
    player->enabled = true;
    player->play();
    EXPECT_EQ(events().size(), 1u);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(Recorder, EachPlayerPlaysOnItsOwn) {
    eng::GameObject* other = engine.createObject("Music");
    eng::AudioPlayer& music = other->addAudio();
    music.owner = other;
    music.clip = clips[0];
    player->clip = clips[1];
    music.play();
    player->play();
    player->stop();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FALSE(player->isPlaying());
    // Events of all players share one record in call order: the play of Music, the play of Body,
    // then its stop.
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(events()[0].player, "/Music");
    EXPECT_EQ(events()[2].player, "/Hero/Body");
}

}  // namespace

namespace {

// The mixer on SDL's dummy device: players hold their own channel, stop and mute work.
TEST(Mixer, PlayersPlayStopAndMuteOnADummyDevice) {
    // Must come before the mixer is made, since SDL reads the driver name when it opens audio. The
    // last argument replaces a value already set, and the setting stays for the rest of the
    // process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = eng::makeMixerAudio();
    if (!mixer) GTEST_SKIP() << "no audio device, not even SDL's dummy one";
    SoundRecipe tone;
    tone.name = "tone";
    // Two seconds long, so that the tone is still sounding while the checks below run.
    tone.parts = {part(SoundPart::Sine, 440, -1, 0, 2.0f, 0.5f)};
    const int id = mixer->addClip(tone);
    EXPECT_EQ(mixer->clipId("tone"), id);
    // These players belong to no game object; here the mixer is given only a clip and keeps track
    // of the player by its channel.
    eng::AudioPlayer a, b;
    a.clip = b.clip = eng::SoundClip{id, "tone"};
    mixer->play(a);
    mixer->play(b);
    EXPECT_TRUE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(b));
    EXPECT_NE(a.channel, b.channel);
    mixer->stop(a);
    EXPECT_FALSE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(b)) << "stopping one player leaves the other";
    mixer->play(a);
    EXPECT_TRUE(mixer->isPlaying(a));
    mixer->setMuted(true);
    EXPECT_TRUE(mixer->muted());
    eng::AudioPlayer off;
    off.clip = a.clip;
    // A disabled player must not start on the mixer either, as with the recorder.
    off.enabled = false;
    mixer->play(off);
    EXPECT_FALSE(mixer->isPlaying(off));
}

// The mixer renders clips in the background once warmed (the window warms it after its first
// frame); a clip played before it is rendered is not rendered on the main thread: the workers
// take it first and it starts at the first update once it is done, its player playing
// meanwhile. Either way the sound played is the recipe's, sample for sample.
TEST(Mixer, ClipsRenderedInTheBackgroundOrWhenAskedForPlayTheirRecipe) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<SoundRecipe> recipes;
    for (int i = 0; i < 8; ++i) {
        SoundRecipe r;
        r.name = "clip" + std::to_string(i);
        r.volume = 0.8f;
        r.parts = {part(i % 2 ? SoundPart::Square : SoundPart::Sine, 220.0f + 55.0f * float(i), 440, 0, 0.2f + 0.3f * float(i), 0.5f),
                   part(SoundPart::Noise, 0, -1, 0.05f, 0.1f, 0.2f)};
        recipes.push_back(r);
    }
    auto expectPlays = [](eng::AudioBackend& mixer, const SoundRecipe& r, int id) {
        eng::AudioPlayer p;
        p.clip = eng::SoundClip{id, r.name};
        mixer.play(p);
        ASSERT_TRUE(mixer.isPlaying(p)) << r.name;
        // Wait for what the test needs to see: the chunk on the player's channel.
        for (int i = 0; i < 200000 && !(Mix_Playing(p.channel) && Mix_GetChunk(p.channel)); ++i) {
            mixer.update();
            ASSERT_TRUE(mixer.isPlaying(p)) << r.name;
            if (!Mix_Playing(p.channel)) SDL_Delay(1);
        }
        const Mix_Chunk* chunk = Mix_GetChunk(p.channel);
        ASSERT_NE(chunk, nullptr) << r.name;
        const std::vector<short> mono = eng::synthesize(r, kRate);
        ASSERT_EQ(chunk->alen, mono.size() * sizeof(short)) << r.name;
        const auto* got = reinterpret_cast<const short*>(chunk->abuf);
        size_t wrong = 0;
        for (size_t k = 0; k < mono.size(); ++k) wrong += got[k] != mono[k];
        EXPECT_EQ(wrong, 0u) << r.name;
        mixer.stop(p);
    };
    struct Row {
        const char* when;
        bool warm;
    };
    for (const Row row : {Row{"played before any warming", false}, Row{"played while the workers render", true}}) {
        SCOPED_TRACE(row.when);
        auto mixer = eng::makeMixerAudio();
        if (!mixer) GTEST_SKIP() << "no audio device, not even SDL's dummy one";
        std::vector<int> ids;
        for (const SoundRecipe& r : recipes) ids.push_back(mixer->addClip(r));
        if (row.warm) mixer->warm();
        for (size_t i = recipes.size(); i-- > 0;) expectPlays(*mixer, recipes[i], ids[i]);  // longest first, as the workers go
    }
}

// A clip asked for before it is rendered starts only if its player still wants it: stopped
// meanwhile, or its channel taken over, it stays silent.
TEST(Mixer, AStartWaitingForItsClipIsCancelledByStop) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = eng::makeMixerAudio();
    if (!mixer) GTEST_SKIP() << "no audio device, not even SDL's dummy one";
    SoundRecipe r;
    r.name = "long";
    for (int k = 0; k < 20; ++k) r.parts.push_back(part(SoundPart::Saw, 110.0f + float(k), -1, 0, 3.0f, 0.05f));
    const int id = mixer->addClip(r);
    eng::AudioPlayer a, b;
    a.clip = b.clip = eng::SoundClip{id, "long"};
    mixer->play(a);
    mixer->play(b);
    EXPECT_TRUE(mixer->isPlaying(a));
    mixer->stop(a);
    EXPECT_FALSE(mixer->isPlaying(a));
    for (int i = 0; i < 200000 && !Mix_Playing(b.channel); ++i) {
        mixer->update();
        if (!Mix_Playing(b.channel)) SDL_Delay(1);
    }
    EXPECT_TRUE(Mix_Playing(b.channel));
    EXPECT_FALSE(Mix_Playing(a.channel)) << "the stopped player's start was dropped";
    EXPECT_FALSE(mixer->isPlaying(a));
}

// A mixer closed while its workers are still rendering waits for them and goes (no hang, no
// late write into freed clips: the sanitizer pass runs this too).
TEST(Mixer, ClosingWhileRenderingJoinsTheWorkers) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int round = 0; round < 3; ++round) {
        auto mixer = eng::makeMixerAudio();
        if (!mixer) GTEST_SKIP() << "no audio device, not even SDL's dummy one";
        for (int i = 0; i < 12; ++i) {
            SoundRecipe r;
            r.name = "long" + std::to_string(i);
            for (int k = 0; k < 40; ++k) r.parts.push_back(part(SoundPart::Saw, 110.0f + float(k), -1, 0.05f * float(k), 2.0f, 0.05f));
            mixer->addClip(r);
        }
        mixer->warm();
        if (round == 1) {
            eng::AudioPlayer p;
            p.clip = eng::SoundClip{3, "long3"};
            mixer->play(p);  // one wanted meanwhile
            EXPECT_TRUE(mixer->isPlaying(p));
        }
        mixer.reset();
    }
}

}  // namespace

// The record recycles its entries once cleared: a long run keeps every play in order, and
// recycled entries carry only their own player and clip.
TEST_F(Recorder, LongRunsKeepEveryPlayAndClearedEntriesComeBackClean) {
    constexpr int kPlays = 10000;  // well past what the record holds before it must grow
    // Clip and volume follow from the index, so each entry can be checked by itself: entry 4096
    // must be hop (4096 % 3 = 1) at volume 0.6.
    for (int i = 0; i < kPlays; ++i) player->playOneShot(clips[size_t(i % 3)], float(i % 10) / 10);
    ASSERT_EQ(events().size(), size_t(kPlays));
    for (int i : {0, 1, 2, 4095, 4096, 4097, kPlays - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events()[size_t(i)].clip, std::string(clips[size_t(i % 3)].name));
        EXPECT_FLOAT_EQ(events()[size_t(i)].volume, float(i % 10) / 10);
        EXPECT_EQ(events()[size_t(i)].player, "/Hero/Body");
    }
    engine.audio().clearRecorded();
    // The path is far longer than the /Hero/Body stored before, so a reused entry has to take a
    // longer text without cutting it.
    eng::GameObject* deep = engine.createObject("AVeryLongNameForAPlayerObjectThatNeedsItsOwnBuffer", body);
    eng::AudioPlayer& far = deep->addAudio();
    far.owner = deep;
    far.clip = clips[0];
    far.play();
    player->stop();
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].player, "/Hero/Body/AVeryLongNameForAPlayerObjectThatNeedsItsOwnBuffer");
    EXPECT_EQ(events()[0].clip, "music");
    EXPECT_EQ(events()[1].player, "/Hero/Body");
    // Before the clearing, the second entry held hop. A stop has no clip, so the empty name shows
    // that nothing of the old entry is left.
    EXPECT_EQ(events()[1].clip, "");
    EXPECT_EQ(events()[1].kind, AudioEvent::Stop);
}

// A set-and-play clip sounds for its length in real time (so also while game time stands
// still); a looping player or recipe goes on until stopped.
TEST_F(Recorder, PlayingEndsWithTheClipUnlessItLoops) {
    eng::GameObject* other = engine.createObject("Music");
    eng::AudioPlayer& music = other->addAudio();
    music.owner = other;
    music.clip = clips[0];
    music.loop = true;
    player->clip = clips[1];
    music.play();
    player->play();
    // Game time stands still from here on, so only the real time passed to runFrame can bring the
    // clip to its end.
    engine.setTimeScale(0);
    for (int i = 0; i < 29; ++i) engine.runFrame(1.0f / 60);  // 0.483 s
    EXPECT_TRUE(player->isPlaying());
    engine.runFrame(1.0f / 60);
    // 30 steps of 1/60 s come to 0.5 s only up to rounding, so a 31st takes the time clearly past
    // the end, to about 0.517 s.
    engine.runFrame(1.0f / 60);  // past 0.5 s
    EXPECT_FALSE(player->isPlaying());
    // This clip is 0.5 s long too, so only the loop flag keeps it going.
    EXPECT_TRUE(music.isPlaying());
    player->play();  // played again: sounds again
    EXPECT_TRUE(player->isPlaying());
}
