# Sourced by the run scripts: an absolute FENNOWICK_BINARY (a relative one means the caller's
# folder) and the tools the runs need.
if [ -n "${FENNOWICK_BINARY:-}" ]; then
  FENNOWICK_BINARY="$(realpath -m -- "$FENNOWICK_BINARY")"
  export FENNOWICK_BINARY
fi
for tool in xvfb-run Xvfb WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
XVFB_SCREEN="-screen 0 1920x1080x24"
