/*
 * Shows the engine's mute state as a button image and flips that state on a click. The script
 * keeps no copy of the state: show reads it again at set-up, after a toggle and on late frames, so
 * a change made elsewhere is picked up too.
 */
#include "run/SoundButton.h"

#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"
#include "platform/engine/Sound.h"
#include "platform/ui/UI.h"

void SoundButton::onSetUp() { show(); }

void SoundButton::onLateFrame() {
    // The menu's speaker leaves the picture with the title and PLAY when the intro starts.
    if (const eng::GameObject* o = leaveWith.get())
        if (const eng::Button* b = o->button(); b && !b->interactable) {
            // Reached only when leaveWith is set and its object carries a locked button; otherwise
            // the speaker stays.
            gameObject().setActive(false);
            return;
        }
    show();
}

void SoundButton::Toggle() {
    // Switched before show, which reads the new state to choose the art.
    eng::Sound::setMuted(!eng::Sound::muted());
    show();
    eng::AudioPlayer* a = gameObject().audio();
    if (a && clickSound) {
        a->clip = clickSound;
        a->play();
    }
}

void SoundButton::show() {
    eng::Image* img = gameObject().image();
    if (!img) throw eng::MissingReference("SoundButton: no image to show the sound on");
    const std::string& want = eng::Sound::muted() ? offArt : onArt;
    // Runs on late frames, so the art is assigned only when it differs.
    if (img->art != want) img->art = want;
    if (eng::Button* b = gameObject().button()) b->interactable = eng::Sound::available();
}

ZUNDO_SCRIPT(SoundButton) {
    r.needsOwn(eng::kNeedImage);
    r.method("Toggle", &SoundButton::Toggle)
        .field("onArt", &SoundButton::onArt)
        .field("offArt", &SoundButton::offArt)
        .field("clickSound", &SoundButton::clickSound)
        .field("leaveWith", &SoundButton::leaveWith);
}
