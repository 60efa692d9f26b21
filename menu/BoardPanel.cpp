/*
 * Fills the climb board panel from the view that eng::Board holds and passes the player's choices
 * back to it. Opening the panel asks for a refresh and paints at once with what is already there;
 * later results appear because each frame compares the view with what was last painted. The text
 * in shown_ ties the two together: opening clears it, painting sets it.
 */
#include "menu/BoardPanel.h"

#include <string>

#include "core/StoreKeys.h"
#include "platform/core/Registry.h"
#include "platform/engine/Board.h"
#include "platform/engine/Scenes.h"
#include "platform/store/Store.h"
#include "platform/ui/UI.h"

namespace {

// A missing object and an object without a label both throw, with the field's name in the message.
eng::Text& labelOf(const eng::ObjRef& r, const char* what) {
    if (!r || !r->text()) throw eng::MissingReference(std::string("BoardPanel: ") + what + " has no text label");
    return *r->text();
}

// Rank 3 gives "#3"; 0 or below gives "-".
std::string rankWords(int rank) { return rank > 0 ? "#" + std::to_string(rank) : "-"; }

}  // namespace

void BoardPanel::onSetUp() {
    if (boardButton) boardButton->setActive(eng::Board::available());
    if (panel) panel->setActive(false);
}

void BoardPanel::Open() {
    if (!panel || !eng::Board::available()) return;
    panel->setActive(true);
    // The key built in show() holds separators even with no data, so it never equals an empty
    // string and the call below repaints.
    shown_.clear();
    eng::Board::refresh();
    show();
}

void BoardPanel::Close() {
    if (panel) panel->setActive(false);
}

void BoardPanel::SetName() { eng::Board::editName(); }

void BoardPanel::PlayToday() {
    // The climb needs the tutorial done, as PLAY's does; the button says so until then.
    if (eng::Store::getInt(storekeys::TutorialDone) != 1) return;
    eng::Board::playToday();
    eng::Scenes::load("LevelLoaderGamePlay");
}

void BoardPanel::onFrame() {
    if (panel && panel->activeInHierarchy()) show();
}

void BoardPanel::show() {
    const eng::BoardView& v = eng::Board::view();
    const std::string name = eng::Board::playerName();
    // A cheap key of what is shown: redraw only when it changes.
    std::string key = name + "|" + v.status + "|" + std::to_string(v.ownRankToday) + "|" + std::to_string(v.ownRankAllTime);
    // Ranks of the lines are left out of the key, so a change in them alone does not repaint.
    for (const auto* list : {&v.today, &v.allTime})
        for (const eng::BoardLine& l : *list) key += "|" + l.name + ":" + std::to_string(l.height);
    if (key == shown_) return;
    // Recorded before the labels are filled: if one is missing, the throw comes once per change of
    // the key, not on every frame.
    shown_ = key;
    auto fill = [&](const eng::ObjRef& rows, const std::vector<eng::BoardLine>& lines, const char* what) {
        if (!rows) throw eng::MissingReference(std::string("BoardPanel: no ") + what);
        const auto& labels = rows->children();
        // Goes by labels, not lines: with 3 lines and 10 labels the last 7 are blanked, and lines
        // beyond the labels are dropped. A child without text still uses up its place.
        for (size_t k = 0; k < labels.size(); ++k) {
            eng::Text* t = labels[k]->text();
            if (!t) continue;
            if (k < lines.size())
                t->setText(std::to_string(lines[k].rank) + ". " + lines[k].name + "  " + std::to_string(lines[k].height));
            else
                t->setText(k == 0 ? (v.status.empty() ? "NO CLIMBS YET" : "") : "");
        }
    };
    fill(todayRows, v.today, "todayRows");
    fill(allTimeRows, v.allTime, "allTimeRows");
    labelOf(ownRank, "ownRank").setText("YOUR BEST: " + rankWords(v.ownRankToday) + " TODAY, " +
                                         rankWords(v.ownRankAllTime) + " ALL TIME");
    labelOf(nameLabel, "nameLabel").setText(name.empty() ? "SET YOUR NAME" : "NAME: " + name);
    labelOf(status, "status").setText(v.status);
    if (playTodayButton && playTodayButton->button())
        playTodayButton->button()->interactable = eng::Store::getInt(storekeys::TutorialDone) == 1;
}

ZUNDO_SCRIPT(BoardPanel) {
    r.method("Open", &BoardPanel::Open)
        .method("Close", &BoardPanel::Close)
        .method("SetName", &BoardPanel::SetName)
        .method("PlayToday", &BoardPanel::PlayToday)
        .field("boardButton", &BoardPanel::boardButton)
        .field("panel", &BoardPanel::panel)
        .field("todayRows", &BoardPanel::todayRows)
        .field("allTimeRows", &BoardPanel::allTimeRows)
        .field("ownRank", &BoardPanel::ownRank)
        .field("nameLabel", &BoardPanel::nameLabel)
        .field("status", &BoardPanel::status)
        .field("playTodayButton", &BoardPanel::playTodayButton);
}
