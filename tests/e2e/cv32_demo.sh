#!/usr/bin/env bash
# Runs the real cv32 under a virtual X server: it opens the demonstration project named by its
# absolute path (as a desktop passes files), shows the board's windows, and ends with exit
# code 0 when File > Exit is chosen. Skips (77) without Xvfb or xdotool.
#   cv32_demo.sh BIN_DIR
set -uo pipefail

bin=$(cd "$1" && pwd) || exit 1
for tool in Xvfb xauth xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian: xvfb, xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The start-up dialogs are answered once by every user; here they stay out of the way.
source "$(dirname "$0")/x_session.sh"
sandbox "$bin" "$work" || exit 1

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Inside the X session: start cv32, wait for its windows, choose File > Exit, wait for the end.
set -u
bin=$1 work=$2
source "$3"
wait_for() {  # window name (exact), seconds
  find_window "$1" "$2" >/dev/null && return 0
  echo "FAIL: no window \"$1\" after $2 s"
  return 1
}
"$bin/cv32" "$bin/examples/demo.cvc" >"$work/cv32.log" 2>&1 &
pid=$!
status=0
wait_for 'Corvane for Windows - demo\.cvc \[\]' 15 || status=1
for caption in 'PIC18\+CAN' 'MCP2510 CAN Controller' 'MCP2510 Configuration' 'MCP2510 Physical Layer' \
               'MCP2510 Filters' 'MCP2510 Receive' 'MCP2510 Transmit' 'MCP2510 Status'; do
  wait_for "$caption" 5 || status=1
done
# File is the first menu of the menu bar at the window's top left; "x" is Exit's mnemonic.
xdotool mousemove 20 8 click 1
sleep 0.5
xdotool key x
wait_for_end "$pid" 10 "File > Exit"
code=$?
if [ "$code" -ne 0 ]; then
  echo "FAIL: cv32 ended with exit code $code"
  status=1
fi
cat "$work/cv32.log"
[ "$status" -eq 0 ] && echo "PASS: cv32 opened demo.cvc with its eight windows and ended with exit code 0"
exit $status
SESSION
chmod +x "$work/session.sh"
timeout 60 "$(dirname "$0")/with_xvfb.sh" 1600x1000x24 "$work/session.sh" "$bin" "$work" "$(dirname "$0")/x_session.sh"
