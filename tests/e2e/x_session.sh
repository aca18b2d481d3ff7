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

# sandbox BIN_DIR WORK: points the settings, configuration and data folders into WORK, as
# every test does, and answers the start-up dialogs once, so that cv32 goes straight to its
# project. Returns 1 when the settings cannot be written.
sandbox() {
  export CORVANE_REGISTRY=$2/registry.sqlite3 XDG_CONFIG_HOME=$2/config XDG_DATA_HOME=$2/data
  export XDG_RUNTIME_DIR=$2/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  local value
  for value in ShowWelcome ShowUsageWarning ShowTipsAtStartup; do
    "$1/cvreg" set 'HKCU\Software\TRELSO AB\Corvane\4.0' "$value" REG_DWORD 0 >/dev/null || return 1
  done
}
