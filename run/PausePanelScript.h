#pragma once
// The pause panel: stops game time once its opening has played, watches for the resume
// request, plays its exit and hands control back to the controller.
#include "platform/engine/Engine.h"

class PausePanelScript : public eng::Script {
public:
    static constexpr const char* kClassName = "PausePanelScript";
    void onSetUp() override;
    void onFrame() override;
    void CheckIfKeepPlaying();
    void EndPause();
    void PauseTime();
    void PlayGame();
    void InactiveCursor();

private:
    eng::Animator* anim = nullptr;
};
