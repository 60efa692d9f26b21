#pragma once
// The speaker button (pause panels, menu): shows whether the sound is on and switches it. The
// choice is the engine's, kept across launches; the M key switches the same thing, so the
// button follows whatever changed it. With no sound device it shows the sound off and is
// dimmed: there is nothing to switch on.
#include <string>

#include "platform/engine/Engine.h"

class SoundButton : public eng::Script {
public:
    static constexpr const char* kClassName = "SoundButton";
    void onSetUp() override;
    void onLateFrame() override;
    void Toggle();  // the button's click

    // Set in the scene file.
    std::string onArt = "ui_sound_on.svg", offArt = "ui_sound_off.svg";
    eng::SoundClip clickSound;  // played after switching (heard when the sound comes on)
    eng::ObjRef leaveWith;      // optional: a button; once it is locked (PLAY pressed) this one goes

private:
    void show();
};
