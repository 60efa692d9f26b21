#!/usr/bin/env bash
# Rewrites #include "platform/X.h" lines written before platform/ was split into folders by
# subsystem to the headers' new paths. For branches that began on the flat layout: merge main,
# run this script once, rebuild. Usage: scripts/rewrite-includes.sh [files...] (default: every
# tracked .cpp/.h file).
set -euo pipefail
map=(
  Math.h:core
  Rng.h:core
  Assets.h:core
  Object.h:core
  Script.h:core
  Registry.h:core
  Store.h:store
  PersistentStore.h:store
  Input.h:input
  InputState.h:input
  Physics.h:physics
  Camera.h:graphics
  Renderer.h:graphics
  Audio.h:audio
  UI.h:ui
  Animator.h:animation
  Engine.h:engine
  Time.h:engine
  World.h:engine
  Scenes.h:engine
  Random.h:engine
  Graphics.h:engine
  Content.h:content
  ContentPlan.h:content
  ContentBuild.h:content
  SdlGraphics.h:backend/sdl
  Window.h:backend/sdl
)
args=()
for m in "${map[@]}"; do args+=(-e "s#\"platform/${m%%:*}\"#\"platform/${m#*:}/${m%%:*}\"#g"); done
if [ $# -gt 0 ]; then files=("$@"); else cd "$(dirname "$0")/.."; mapfile -t files < <(git ls-files "*.cpp" "*.h"); fi
sed -i "${args[@]}" "${files[@]}"
