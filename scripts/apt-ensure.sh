# Sourced by the install scripts: ensure_packages P... installs (non-interactively, with sudo
# when not root) those of the Debian packages P... that are not installed yet.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Another install (a parallel build, the system's own updates) may hold apt's lock: wait for it.
  local wait=(-o DPkg::Lock::Timeout=600)
  $SUDO apt-get "${wait[@]}" update -qq
  $SUDO apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
