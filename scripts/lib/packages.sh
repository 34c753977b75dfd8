# Installs the Debian packages that are missing, or says how to.
# Usage: ensure_packages NAME...
ensure_packages() {
  local missing=()
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  if [ -z "${QUILLORN_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export QUILLORN_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and testing the native program needs.
# locales: the charmaps and sources from which the tests make a Shift_JIS locale.
BUILD_PACKAGES=(cmake make g++ zlib1g-dev libgtest-dev python3 libc-bin locales)
