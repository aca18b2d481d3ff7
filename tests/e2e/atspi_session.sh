#!/usr/bin/env bash
# Runs the real cv32 with the demonstration project under a virtual X server and a private
# session bus with the accessibility bus on it, then reads and drives it through AT-SPI as a
# screen reader does (atspi_check.py SCENARIO). The simulated board on COM1 carries the demo's
# traffic node. Skips (77) without Xvfb, dbus-run-session, the accessibility bus launcher
# or Python's AT-SPI binding.
#   atspi_session.sh BIN_DIR SCENARIO [PROJECT]   (PROJECT: a file below BIN_DIR, default the demo)
set -uo pipefail

bin=$(cd "$1" && pwd) || exit 1
scenario=$2
project=${3:-examples/demo.cvc}
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xauth dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian: xvfb, dbus)"
    exit 77
  fi
done
if [ ! -x "$launcher" ] || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: AT-SPI is not installed (Debian: at-spi2-core, python3-pyatspi)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The start-up dialogs are answered once by every user; here they stay out of the way.
source "$(dirname "$0")/x_session.sh"
sandbox "$bin" "$work" || exit 1
# A copy, so that nothing the scenario does can change the shipped demo.
cp "$bin/$project" "$work/demo.cvc"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
bin=$1 work=$2 here=$3 scenario=$4 launcher=$5
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
launcher_pid=$!
sleep 1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export PIC18C658_COM1='sim:traffic=100:8:10,18FF0001x:8:97,7FF:2:499'
"$bin/cv32" "$work/demo.cvc" >"$work/cv32.log" 2>&1 &
pid=$!
timeout 170 /usr/bin/python3 "$here/atspi_check.py" "$scenario"
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
kill "$launcher_pid" 2>/dev/null
if [ "$status" -ne 0 ]; then
  echo "--- cv32 output"
  cat "$work/cv32.log"
fi
exit $status
SESSION
chmod +x "$work/session.sh"
timeout 230 "$here/with_xvfb.sh" 1920x1080x24 \
  dbus-run-session -- "$work/session.sh" "$bin" "$work" "$here" "$scenario" "$launcher" 2>"$work/session.err"
status=$?
[ "$status" -eq 0 ] && echo "PASS: $scenario" || { echo "--- session"; grep -v 'fd limit' "$work/session.err" | tail -20; }
exit $status
