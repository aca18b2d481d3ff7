# Helpers of the scripts that drive cv32 inside a virtual X server; sourced by them.

# find_window NAME SECONDS: prints the id of the first window named ^NAME$ (a regular
# expression) within SECONDS; returns 1, printing nothing, when none appears.
find_window() {
  local i id
  for ((i = 0; i < $2 * 10; ++i)); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_for_end PID SECONDS WHAT: waits for the child PID to end and returns its exit code;
# one still running after SECONDS is killed, with a FAIL line saying it did not end after WHAT.
wait_for_end() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    echo "FAIL: cv32 did not end after $3"
    kill "$1"
  fi
  wait "$1"
}
