#!/usr/bin/env bash
# Installs whatever the build, the application and its tests need and this machine lacks:
# Debian packages first, then the npm packages of the front end and of the end-to-end tests.
# With --bench, also the peers that only `make bench` runs (large, and no test needs them).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # the fuzzing build: clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  # the shell and the libraries of the back end
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev nlohmann-json3-dev libbrotli-dev libsodium-dev
  libcurl4-openssl-dev libarchive-dev libfmt-dev libutf8proc-dev libicu-dev librust-blake3-dev
  libgtest-dev libgmock-dev libpoppler-glib-dev libegl-dev libfontconfig-dev
  # test peers
  xvfb xauth webkit2gtk-driver poppler-utils b3sum minisign dbus-x11 xdotool xclip fzf x11-utils openbox
  # the installed-font tests name DejaVu Sans
  fonts-dejavu-core
)
if [ "${1:-}" = "--bench" ]; then
  # the peers of the PDF benchmark and of the start-up to the painted note
  packages+=(pandoc wkhtmltopdf chromium ghostwriter)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null 2>&1; then
  echo "Node.js 20.19 or newer is needed for the front end's build and was not found." >&2
  exit 1
fi
node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)' || {
  echo "Node.js 20.19 or newer is needed; this machine has $(node --version)." >&2
  exit 1
}

# npm ci again only when the lock file changed since the last install.
install_npm() {
  local dir="$1"
  local stamp="$dir/node_modules/.fennowick-lock"
  local want
  want="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return; fi
  echo "Installing npm packages in ${dir#"$root"/}"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" >"$stamp"
}
install_npm "$root/frontend"
install_npm "$root/e2e"
