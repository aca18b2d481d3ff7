#!/usr/bin/env bash
# The automation service of the real cv32 on a session bus of its own, driven by cvctl, gdbus,
# dbus-send and the Python example: registration and its removal, D-Bus activation, the six
# methods and their dispatch identifiers, a wrong argument type, a second server, cvctl's
# messages for a missing bus, a missing registration and a stale activation file, and the end
# of the server with its bus. cv32 runs offscreen; every cv32 started here is killed at the
# end. Skips (77) without dbus-run-session, dbus-daemon, gdbus or dbus-send.
#   automation.sh BIN_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd) || exit 1

kill_listed() {  # FILE: kills the processes whose ids FILE lists, one a line, that are still ours
  local pid command
  [ -f "$1" ] || return 0
  while read -r pid; do
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
    [[ "$command" == *cv32* || "$command" == *dbus-daemon* ]] && kill -KILL "$pid" 2>/dev/null
  done <"$1"
}

# ---- Outside the session: a fresh home and settings, then the same script on a new bus. ------
if [ "${2:-}" != --in-session ]; then
  for tool in dbus-run-session dbus-daemon gdbus dbus-send; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (Debian: dbus-bin, dbus-daemon, libglib2.0-bin)"
      exit 77
    fi
  done
  work=$(mktemp -d)
  # The servers the session started, in case the time limit ended it before its own cleanup.
  trap 'kill_listed "$work/pids"; rm -rf "$work"' EXIT
  source "$here/x_session.sh"
  sandbox "$bin" "$work" || exit 1
  export HOME=$work/home QT_QPA_PLATFORM=offscreen
  mkdir -p "$HOME"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  # Nobody answers a dialog of an offscreen cv32, and the call that opened it waits for ever:
  # File > New goes straight to an empty project instead of its dialog, and closing a modified
  # project saves it in place without a question, its layout too.
  for value in DisableOpenDlg AutoSaveLayout AutoSaveConfig; do
    "$bin/cvreg" set 'HKCU\Software\TRELSO AB\Corvane\4.0\Desktop' "$value" REG_DWORD 1 >/dev/null || exit 1
  done
  # The bus's log and the servers' output, shown when something failed.
  timeout -k 10 170 dbus-run-session -- "$0" "$bin" --in-session "$work" 2>"$work/bus.log"
  code=$?
  if [ "$code" -ne 0 ]; then
    [ "$code" -ne 124 ] || echo "FAIL: the checks did not end within 170 s"
    echo "---- the session's standard error (bus, cv32, the checks):"
    grep -v -e 'Failed to set fd limit' -e 'does not support propagateSizeHints' "$work/bus.log" | tail -n 60
  fi
  exit $code
fi

# ---- Inside the session ------------------------------------------------------------------------
work=$3
# Any Python reads XML; the system's one is not a shim that could change with the environment.
py=$(command -v /usr/bin/python3 || command -v python3)
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
pass() { echo "ok: $*"; }

# The activated servers are children of a bus daemon, not of this script: their process ids are
# asked of the bus and listed in $work/pids, with the private bus daemon's.
trap 'kill_listed "$work/pids"' EXIT
keep_pid() { echo "$1" >>"$work/pids"; }

bus_call() {  # METHOD ARG [--address ADDRESS]: a method of the session bus itself, or of another bus
  local method=$1 arg=$2
  shift 2
  [ $# -gt 0 ] || set -- --session
  timeout 10 gdbus call "$@" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$method" "$arg" 2>/dev/null
}
owner() { bus_call GetNameOwner se.trelso.Corvane "$@" | sed -n "s/^('\(.*\)',)$/\1/p"; }
owner_pid() { bus_call GetConnectionUnixProcessID se.trelso.Corvane "$@" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'; }
remember_server() {  # VARIABLE [--address ADDRESS]: sets VARIABLE to the owner's process id, kept for the cleanup
  local -n variable=$1
  shift
  variable=$(owner_pid "$@")
  [ -n "$variable" ] && keep_pid "$variable"
}
alive() { kill -0 "$1" 2>/dev/null; }

# ctl EXPECTED ARGS...: runs cvctl with a time limit (a question box in an offscreen cv32 would
# hold it for ever) and checks its exit status; its standard error is kept in $work/ctl.err.
ctl() {
  local expected=$1 code
  shift
  timeout 60 "$bin/cvctl" "$@" >"$work/ctl.out" 2>"$work/ctl.err"
  code=$?
  if [ "$code" -eq "$expected" ]; then
    pass "cvctl $* exits $code"
    return 0
  fi
  fail "cvctl $* exits $code, not $expected: $(cat "$work/ctl.err")"
  return 1
}
err_has() {  # TEXT WHAT
  grep -qF -- "$1" "$work/ctl.err" && return 0
  fail "$2: cvctl's message lacks \"$1\": $(cat "$work/ctl.err")"
  return 1
}

service_file=$XDG_DATA_HOME/dbus-1/services/se.trelso.Corvane.service
clsid='HKCR\CLSID\{AFA8D8A9-847A-11D2-BCEA-0060089830AD}'
keys=('HKCR\Corvane.App' "$clsid" 'HKCR\TypeLib\{AFA8D8A6-847A-11D2-BCEA-0060089830AD}'
      'HKCR\Interface\{AFA8D8A7-847A-11D2-BCEA-0060089830AD}')
# The projects opened here are copies: closing a modified project saves it in place.
cp "$bin/examples/demo.cvc" "$work/demo.cvc" || exit 1

# ---- The command line and the paths that need no server ------------------------------------
if ctl 0 --help; then grep -q '^Usage: cvctl' "$work/ctl.out" || fail "cvctl --help printed no usage"; fi
if ctl 2 frobnicate; then grep -q '^Usage: cvctl' "$work/ctl.err" || fail "cvctl frobnicate printed no usage"; fi
ctl 2 open
code=0
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/nobus" timeout 60 "$bin/cvctl" start 2>"$work/ctl.err" || code=$?
[ "$code" -eq 1 ] || fail "cvctl start without a session bus exits $code, not 1"
err_has dbus-run-session "no session bus" && pass "cvctl start without a session bus names dbus-run-session"
ctl 1 start && err_has "not registered" "before registration" && err_has "$bin/cv32 -REGSERVER" "before registration"

# ---- Registration ----------------------------------------------------------------------------
code=0
# Under the sanitizers on a loaded machine, a registration run that ends at once now and then
# leaves one allocation of Qt Core's own (152 bytes with two strings, no frame of ours) to the
# leak check; the registration's own code is leak-checked in shell_install_test. These two
# short runs therefore skip the leak check at exit; every other cv32 here keeps it.
registration_env=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0")
timeout 60 "${registration_env[@]}" "$bin/cv32" -REGSERVER >"$work/reg.log" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "cv32 -REGSERVER exits $code: $(cat "$work/reg.log")"
if [ -f "$service_file" ]; then
  grep -qxF 'Name=se.trelso.Corvane' "$service_file" || fail "activation file without Name=se.trelso.Corvane"
  grep -qxF "Exec=$bin/cv32 -AUTOMATION" "$service_file" || fail "activation file without Exec=$bin/cv32 -AUTOMATION"
  pass "cv32 -REGSERVER wrote $service_file"
else
  fail "cv32 -REGSERVER wrote no $service_file"
fi
"$bin/cvreg" query "$clsid\\LocalServer32" 2>&1 | grep -qxF "    (Default)    REG_SZ    \"$bin/cv32\" -AUTOMATION" ||
  fail "LocalServer32 is not \"$bin/cv32\" -AUTOMATION: $("$bin/cvreg" query "$clsid\\LocalServer32" 2>&1)"
for key in "${keys[@]}"; do "$bin/cvreg" query "$key" >/dev/null 2>&1 || fail "cv32 -REGSERVER wrote no $key"; done

# ---- Activation and the six methods ------------------------------------------------------------
[ -z "$(owner)" ] || fail "se.trelso.Corvane has an owner before any cv32 runs"
ctl 0 open "$work/demo.cvc"
first=$(owner)
remember_server server
[ -n "$first" ] && [ -n "$server" ] && pass "cvctl open started cv32 $server by activation" ||
  fail "after cvctl open, se.trelso.Corvane has no owner"
# Starting and stopping the run leave the demonstration project unmodified, so opening the
# template closes it without a question (a modified one would be saved in place, by the settings
# above). The template's project has no file of its own: modified, it would ask for a name on
# closing; it is closed unmodified, right away. New then opens an empty project, unmodified too,
# which the example's OpenConfig below closes.
ctl 0 start
ctl 0 stop
ctl 0 template "$bin/TEMPLATES/PIC18CAN.cvt"
ctl 0 close
ctl 0 new
[ "$(owner)" = "$first" ] || fail "the name changed its owner during the commands"

xml=$(timeout 10 gdbus introspect --session --dest se.trelso.Corvane --object-path /App --xml 2>&1)
methods=$("$py" -c '
import sys, xml.etree.ElementTree as tree
root = tree.fromstring(sys.stdin.read())
for interface in root.iter("interface"):
    if interface.get("name") != "se.trelso.Corvane._App":
        continue
    for method in interface.iter("method"):
        ids = [a.get("value") for a in method.iter("annotation") if a.get("name") == "se.trelso.Corvane.DispatchId"]
        print(method.get("name"), *ids)
' <<<"$xml" | sort)
expected=$(printf '%s\n' 'CloseConfig 3' 'NewConfig 1' 'OpenConfig 2' 'OpenTemplate 9' 'StartRunning 6' 'StopRunning 7')
[ "$methods" = "$expected" ] && pass "introspection lists the six methods with dispatch identifiers 1 2 3 6 7 9" ||
  fail "introspection lists: $(echo ${methods:-nothing in: $xml})"

# gdbus call would turn 42 into the string "42" (it types arguments by introspection); dbus-send
# sends an int32 as it is.
reply=$(timeout 10 dbus-send --session --print-reply --dest=se.trelso.Corvane /App \
  se.trelso.Corvane._App.OpenConfig int32:42 2>&1) && fail "OpenConfig with an int32 succeeded"
[[ "$reply" == *org.freedesktop.DBus.Error.UnknownMethod* || "$reply" == *org.freedesktop.DBus.Error.InvalidArgs* ]] &&
  pass "OpenConfig with an int32 gives the bus's error" || fail "OpenConfig with an int32: $reply"

code=0
timeout 30 "$bin/cv32" -AUTOMATION >"$work/second.log" 2>&1 || code=$?
[ "$code" -ne 0 ] || fail "a second cv32 -AUTOMATION exits 0"
[ "$code" -ne 124 ] || fail "a second cv32 -AUTOMATION did not end within 30 s"
grep -qxF 'cv32: another Corvane already serves automation on this session bus (se.trelso.Corvane)' "$work/second.log" ||
  fail "a second cv32 -AUTOMATION printed: $(cat "$work/second.log")"
[ "$(owner)" = "$first" ] && pass "a second cv32 -AUTOMATION exits $code and the first keeps the name" ||
  fail "the name changed its owner after a second cv32 -AUTOMATION"

# The example opens another copy, given relative to its own current folder.
mkdir -p "$work/python" && cp "$bin/examples/demo.cvc" "$work/python/demo.cvc"
code=0
(cd "$work/python" && timeout 60 python3 "$bin/examples/automation.py" --seconds 1 demo.cvc) >"$work/python.log" 2>&1 ||
  code=$?
[ "$code" -eq 0 ] && pass "examples/automation.py exits 0" || fail "examples/automation.py exits $code: $(cat "$work/python.log")"

# ---- The server ends with its bus ----------------------------------------------------------
if private=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>"$work/daemon.err"); then
  address=$(sed -n 1p <<<"$private")
  daemon=$(sed -n 2p <<<"$private")
  keep_pid "$daemon"
  DBUS_SESSION_BUS_ADDRESS=$address ctl 0 close
  remember_server other --address "$address"
  if [ -n "$other" ]; then
    kill "$daemon"
    for ((i = 0; i < 150; ++i)); do alive "$other" || break; sleep 0.1; done
    alive "$other" && fail "cv32 $other still runs 15 s after its bus went away" ||
      pass "cv32 $other ended when its bus went away"
  else
    fail "no cv32 was activated on the private bus at $address"
  fi
else
  fail "dbus-daemon --session --fork: $(cat "$work/daemon.err")"
fi

# ---- Removal of the registration ---------------------------------------------------------------
code=0
timeout 60 "${registration_env[@]}" "$bin/cv32" -UNREGSERVER >"$work/unreg.log" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "cv32 -UNREGSERVER exits $code: $(cat "$work/unreg.log")"
[ ! -e "$service_file" ] || fail "cv32 -UNREGSERVER left $service_file"
for key in "${keys[@]}"; do ! "$bin/cvreg" query "$key" >/dev/null 2>&1 || fail "cv32 -UNREGSERVER left $key"; done
# The running server goes (a question on the way out would hold it: it is killed after 10 s).
if [ -n "$server" ]; then
  kill -TERM "$server" 2>/dev/null
  for ((i = 0; i < 100; ++i)); do alive "$server" || break; sleep 0.1; done
  alive "$server" && kill -KILL "$server"
  for ((i = 0; i < 50; ++i)); do [ -z "$(owner)" ] && break; sleep 0.1; done
fi
ctl 1 start && err_has "not registered" "after cv32 -UNREGSERVER" && pass "cvctl start names the missing registration"

# ---- A stale activation file ---------------------------------------------------------------
mkdir -p "$(dirname "$service_file")" "$work/removed"
cp "$(type -P true)" "$work/removed/cv32"
printf '[D-BUS Service]\nName=se.trelso.Corvane\nExec=%s -AUTOMATION\n' "$work/removed/cv32" >"$service_file"
rm -r "$work/removed"
ctl 1 start && err_has "$work/removed/cv32" "stale activation file" && err_has "does not exist" "stale activation file" &&
  pass "cvctl start names the removed program"

[ "$status" -eq 0 ] && echo "PASS: cv32's automation service and cvctl"
exit $status
