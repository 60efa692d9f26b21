#pragma once
// The sound switch as scripts see it (the speaker buttons); the M key reaches the same switch.
// The choice is the engine's, kept in the store under "soundMuted" (kSoundMutedKey).
namespace eng::Sound {
bool muted();               // the sound is off (also when there is no sound device)
void setMuted(bool muted);  // switches it; remembered across launches
bool available();           // a sound device plays the sound
}  // namespace eng::Sound
