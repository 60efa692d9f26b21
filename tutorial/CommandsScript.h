#pragma once
// The tutorial's command prompt: its state machine ticks a finished step ("Approved"), fades
// the prompt out at the end ("Fadeout") and rests ("Idle").
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class CommandsScript : public eng::Script, public CommandsScriptState {
public:
    static constexpr const char* kClassName = "CommandsScript";

    void onSetUp() override;

    void PlayApprovedAnim();
    void PlayFadeOutAnim();
    void BackToIdle();
    void ActivateApproved();
    void DestroyApprovedObject();

    eng::ObjRef approvedObject;          // the tick shown when a step is done
    eng::Animator* anim = nullptr;       // the prompt's state machine
};
