#pragma once
// The tutorial's hand cursor: its clips act out a swipe or a tap and switch the hand and the
// three tap circles on and off through these methods.
#include "platform/engine/Engine.h"

class CursorScript : public eng::Script {
public:
    static constexpr const char* kClassName = "CursorScript";

    void ActivateCursor();
    void InactiveCursor();
    void ActivateCircleCursorTap();
    void InactiveCircleCurorTap();

    eng::ObjRef cursor;                  // the hand
    eng::ObjRef circleCursorTap1, circleCursorTap2, circleCursorTap3;
};
