#!/usr/bin/env bash
# Runs a command under a virtual X server of its own and exits with the command's status.
#   with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENTS...]
# The server chooses its display number itself (-displayfd): it takes the first number whose
# lock file and sockets it can create, so a server that runs elsewhere on this machine (also in
# another mount namespace, where its lock file cannot be seen but its abstract socket can) is never
# mistaken for ours. Access needs this run's cookie. The command starts only once the server
# accepts connections, and the server ends with it.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
screen=$1
shift

dir=$(mktemp -d)
xpid=
cleanup() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The server accepts every cookie in its authority file whatever display the entry names; the
# client's entry is added for the real number once it is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$dir/Xauthority
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xpid=$!
# The server writes its number once it listens; reading ends early (empty) when it fails to start.
number=$(timeout 30 head -n 1 "$dir/display")
if [ -z "$number" ]; then
  echo "with_xvfb.sh: the virtual X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=:$number
"$@"
