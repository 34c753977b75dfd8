# Set-up for the scripts: the Debian packages and npm packages they need.
# Installers write to one log file (QUILLORN_SETUP_LOG, by default
# setup.log in the build directory that the script names with
# setup_log_in); the terminal gets one line per step, and the log's tail
# when a step fails.

# Usage: setup_log_in BUILD_DIR (a log chosen by a calling script wins).
setup_log_in() {
  if [ -z "${QUILLORN_SETUP_LOG:-}" ]; then
    mkdir -p "$1"
    export QUILLORN_SETUP_LOG="$1/setup.log"
  fi
}

# Runs one step with its output in the log. Usage: quiet_step TEXT COMMAND...
quiet_step() {
  local text=$1
  shift
  local log=${QUILLORN_SETUP_LOG:-/dev/null}
  echo "$text"
  { echo "== $text: $*"; } >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "FAILED: $text" >&2
    if [ "$log" != /dev/null ]; then
      echo "--- the last lines of $log:" >&2
      tail -n 30 "$log" >&2
    fi
    return 1
  fi
}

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
  if [ -z "${QUILLORN_APT_UPDATED:-}" ]; then
    quiet_step "Updating the package lists" apt-get update || return 1
    export QUILLORN_APT_UPDATED=1
  fi
  quiet_step "Installing ${missing[*]}" \
    env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Installs the npm packages of DIR from its package-lock.json, again only
# when the lock file changed. Usage: ensure_npm_packages DIR
ensure_npm_packages() {
  local dir=$1
  local stamp="$dir/node_modules/.quillorn-lock"
  local lock_sum
  lock_sum=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  [ "$(cat "$stamp" 2>/dev/null)" = "$lock_sum" ] && return 0
  # playwright-core downloads no browser; the stage uses Debian's Chromium.
  # npm's cache goes beside the set-up log, in the build, not into ~/.npm.
  local cache
  cache="$(dirname "${QUILLORN_SETUP_LOG:-$dir/x}")/npm-cache"
  quiet_step "Installing the npm packages of ${dir#"${top:-}/"}" \
    env -C "$dir" PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm_config_cache="$cache" \
    npm ci --no-audit --no-fund || return 1
  echo "$lock_sum" > "$stamp"
}

# What building and running the native program needs (gettext: msgfmt
# compiles the message catalogs at build time; lzma-dev: the LZMA SDK's C
# sources, compiled into the program).
PROGRAM_PACKAGES=(cmake make g++ zlib1g-dev libisal-dev lzma-dev pkg-config gettext)
# What cross-building the Windows program needs besides cmake and gettext:
# mingw-w64, its zlib, and the same LZMA SDK sources.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev lzma-dev)
# What building and testing it needs. locales: the charmaps and sources from
# which the tests make Shift_JIS and EUC-JP locales. acl: setfacl, for the
# tests of the ACLs that /O keeps; strace: the test that counts the bytes /O
# writes; parallel: the test of the README's line that splits a batch over
# machines, run on this one; gdb: the test that stops a group at each of its
# steps and kills it there.
BUILD_PACKAGES=("${PROGRAM_PACKAGES[@]}" libgtest-dev python3 groff-base locales acl strace parallel gdb)
