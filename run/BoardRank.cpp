/*
 * Copies the climb board's rank text into its own label each frame, throwing without one.
 */
#include "run/BoardRank.h"

#include "platform/core/Registry.h"
#include "platform/engine/Board.h"
#include "platform/ui/UI.h"

void BoardRank::onFrame() {
    eng::Text* t = gameObject().text();
    if (!t) throw eng::MissingReference("BoardRank: no text label");
    t->setText(eng::Board::climbRank());
}

ZUNDO_SCRIPT(BoardRank) {}
