#include "run/LifeHandler.h"

#include <charconv>

#include "platform/core/Registry.h"
#include "platform/ui/UI.h"

void LifeHandler::MakeInstance() {
    if (istance.empty()) istance = eng::ScriptRef<LifeHandler>(this);
}

void LifeHandler::onSetUp() {
    MakeInstance();
    lifeText = gameObject().text();
    health = 1;
    UpdateLifeText();
}

// A rock that reaches the hero once more while he falls takes `health` below 0; the label shows
// no number of lives below none.
void LifeHandler::UpdateLifeText() {
    if (!lifeText) throw eng::MissingReference("LifeHandler: no text label");
    char buf[24] = "x ";
    auto res = std::to_chars(buf + 2, buf + sizeof buf, health > 0 ? health : 0);
    lifeText->setText(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

ZUNDO_SCRIPT(LifeHandler) {
    r.needsOwn(eng::kNeedText);
    r.method("UpdateLifeText", &LifeHandler::UpdateLifeText); }
