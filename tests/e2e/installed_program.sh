#!/usr/bin/env bash
# The installed program: installs the build into a temporary prefix and checks it there.
#   installed_program.sh tree BUILD_DIR   every library, package, program, link, help page,
#                                          template, example and desktop file is installed;
#                                          no ELF file keeps a build-tree RPATH; the installed
#                                          cv32 -x runs from another folder
#   installed_program.sh demo BUILD_DIR   the installed cv32 opens the demo under a virtual X
#                                          server and its board link lights "Connected." (the
#                                          green lamp) with COM1 = the simulated board, and
#                                          stays red with COM1 = a device that does not exist;
#                                          "No" after a failed package load ends it with 0
#   installed_program.sh deb BUILD_DIR    cpack -G DEB builds corvane_<version>_<arch>.deb
#                                          holding the same tree below /usr
# Skips (77) when a tool it needs is missing.
set -uo pipefail

mode=$1
helpers=$(cd "$(dirname "$0")" && pwd)/x_session.sh
build=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
app=$prefix/lib/corvane
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# A settings sandbox of its own, as every test has.
export CORVANE_REGISTRY=$work/registry.sqlite3 XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
unset LD_LIBRARY_PATH

install_tree() {
  if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
  fi
}

# The relative names of the files below a folder, sorted.
listing() { (cd "$1" && find . -type f | sort); }

check_tree() {
  install_tree
  local expected=() name
  # Every shared library and plug-in package the build made, and the programs.
  for name in "$build"/lib/*.so "$build"/bin/*.bpl; do expected+=("$app/${name##*/}"); done
  for name in cv32 cvreg cvboardsim cvctl cvlog; do expected+=("$app/$name"); done
  expected+=("$app/dbus-1/interfaces/se.trelso.Corvane._App.xml"
             "$prefix/share/dbus-1/interfaces/se.trelso.Corvane._App.xml"
             "$prefix/share/dbus-1/services/se.trelso.Corvane.service"
             "$prefix/share/applications/se.trelso.Corvane.desktop"
             "$prefix/share/mime/packages/se.trelso.Corvane.xml"
             "$prefix/share/icons/hicolor/scalable/apps/se.trelso.Corvane.svg")
  for name in "${expected[@]}"; do
    [ -f "$name" ] || fail "missing ${name#"$prefix"/}"
  done
  # The data folders hold what the build tree's program folder holds.
  for name in HELP TEMPLATES examples; do
    [ "$(listing "$build/bin/$name")" = "$(listing "$app/$name")" ] || fail "$name differs from build/bin/$name"
  done
  # The links in bin/ lead to the programs, relatively, so the tree can move.
  for name in cv32 cvreg cvboardsim cvctl cvlog; do
    [ "$(readlink "$prefix/bin/$name")" = "../lib/corvane/$name" ] || fail "bin/$name is not a link to ../lib/corvane/$name"
  done
  # No ELF file may look for libraries in the build or source tree.
  local file paths elf_count=0
  while IFS= read -r -d '' file; do
    readelf -h "$file" >/dev/null 2>&1 || continue
    elf_count=$((elf_count + 1))
    paths=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')
    [ "$paths" = '$ORIGIN' ] || fail "${file#"$prefix"/} has RPATH/RUNPATH \"$paths\", not \$ORIGIN"
  done < <(find "$app" -type f -print0)
  [ "$elf_count" -ge 14 ] || fail "only $elf_count ELF files installed"
  # The installed desktop entry starts the installed program.
  grep -qxF "Exec=\"$prefix/bin/cv32\" %f" "$prefix/share/applications/se.trelso.Corvane.desktop" ||
    fail "the desktop entry does not start $prefix/bin/cv32"
  grep -qxF "Icon=se.trelso.Corvane" "$prefix/share/applications/se.trelso.Corvane.desktop" ||
    fail "the desktop entry does not name the installed icon"

  # The installed program runs through its link from any folder, with nothing of the build.
  local out code
  out=$(cd "$work/elsewhere" && env PATH=/usr/bin:/bin "$prefix/bin/cv32" -x 2>&1)
  code=$?
  [ "$code" -eq 0 ] || fail "bin/cv32 -x ended with exit code $code: $out"
  [[ "$out" == "Usage: cv32 "* ]] || fail "bin/cv32 -x printed: $out"
  # The per-user installation of the installed program writes the same desktop files: the
  # MIME package byte for byte, the desktop entry but for the program path and the icon.
  (cd "$work/elsewhere" && "$prefix/bin/cv32" -INSTALL -SILENT) >"$work/peruser.log" 2>&1 ||
    fail "bin/cv32 -INSTALL -SILENT: $(cat "$work/peruser.log")"
  cmp -s "$prefix/share/mime/packages/se.trelso.Corvane.xml" "$XDG_DATA_HOME/mime/packages/se.trelso.Corvane.xml" ||
    fail "the installed MIME package differs from the per-user one"
  local keys='^(TryExec|Exec|Icon)='
  [ "$(grep -Ev "$keys" "$prefix/share/applications/se.trelso.Corvane.desktop")" = \
    "$(grep -Ev "$keys" "$XDG_DATA_HOME/applications/se.trelso.Corvane.desktop" 2>/dev/null)" ] ||
    fail "the installed desktop entry differs from the per-user one"
  grep -qxF "Exec=\"$app/cv32\" %f" "$XDG_DATA_HOME/applications/se.trelso.Corvane.desktop" ||
    fail "the per-user desktop entry does not start $app/cv32"
  out=$(cd "$work/elsewhere" && "$prefix/bin/cvreg" set 'HKCU\Software\TRELSO AB\Corvane\4.0' Probe REG_DWORD 7 2>&1 &&
        "$prefix/bin/cvreg" query 'HKCU\Software\TRELSO AB\Corvane\4.0' 2>&1)
  [[ "$out" == *Probe* ]] || fail "bin/cvreg did not store a value: $out"
}

# The green of a lit "Connected." lamp and the red of a lit failure lamp, as drawn.
readonly kGreen='rgb(0,200,0)' kRed='rgb(220,0,0)'

check_demo() {
  skip_without Xvfb xauth xdotool import convert
  install_tree
  for value in ShowWelcome ShowUsageWarning ShowTipsAtStartup; do
    "$prefix/bin/cvreg" set 'HKCU\Software\TRELSO AB\Corvane\4.0' "$value" REG_DWORD 0 >/dev/null || exit 1
  done
  cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Inside the X session: for each case start the installed cv32 on the demo, wait for the board
# link's window and then for its lamp to show the expected colour; the other colour must not
# be there then.
set -u
prefix=$1 work=$2 green=$3 red=$4
source "$5"
# Pixels of exactly `colour` in the window `id`; raised first, since there is no window
# manager and another window may cover it.
pixels() {
  xdotool windowraise "$1" 2>/dev/null
  import -window "$1" png:- 2>/dev/null |
    convert - -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
status=0
for case in "sim $green $red" "$work/no-such-device $red $green"; do
  read -r device expect other <<<"$case"
  (cd "$work/elsewhere" && PIC18C658_COM1=$device exec "$prefix/bin/cv32" "$prefix/lib/corvane/examples/demo.cvc") \
    >"$work/cv32.log" 2>&1 &
  pid=$!
  id=$(find_window 'PIC18\+CAN' 15)
  seen=0
  for ((i = 0; i < 100; ++i)); do
    [ -n "$id" ] || break
    n=$(pixels "$id" "$expect")
    if [ "${n:-0}" -gt 20 ]; then seen=1; break; fi
    sleep 0.1
  done
  if [ -z "$id" ]; then
    echo "FAIL (COM1=$device): no window PIC18+CAN"
    status=1
  elif [ "$seen" -ne 1 ]; then
    echo "FAIL (COM1=$device): the board link's lamp never showed $expect"
    status=1
  elif [ "$(pixels "$id" "$other")" != 0 ]; then
    echo "FAIL (COM1=$device): the board link's lamp shows $other as well"
    status=1
  else
    echo "PASS (COM1=$device): the board link's lamp shows $expect"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid"
  [ "$status" -eq 0 ] || cat "$work/cv32.log"
done
exit $status
SESSION
  chmod +x "$work/session.sh"
  timeout 120 "$(dirname "$helpers")/with_xvfb.sh" 1600x1000x24 "$work/session.sh" "$prefix" "$work" "$kGreen" "$kRed" \
    "$helpers" ||
    fail "the installed cv32 did not show the expected board states"

  # A package that cannot be loaded, and "No" to going on: the program ends normally with
  # exit code 0, having saved nothing (no window layout in the settings).
  printf 'junk' >"$app/cvjunk.bpl"
  cat >"$work/declined.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
prefix=$1 work=$2
source "$3"
(cd "$work/elsewhere" && exec "$prefix/bin/cv32") >"$work/cv32.log" 2>&1 &
pid=$!
# The question box has the main title; the main window is not shown before the packages load.
box=$(find_window 'Corvane for Windows' 15) || echo "FAIL: no question after the failed load"
xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key alt+n
wait_for_end "$pid" 10 "No"
code=$?
cat "$work/cv32.log"
exit $code
SESSION
  chmod +x "$work/declined.sh"
  local code
  timeout 60 "$(dirname "$helpers")/with_xvfb.sh" 1600x1000x24 "$work/declined.sh" "$prefix" "$work" "$helpers"
  code=$?
  [ "$code" -eq 0 ] && echo "PASS: No after a failed load ends cv32 with exit code 0" ||
    fail "No after a failed load ended cv32 with exit code $code"
  ! "$prefix/bin/cvreg" query 'HKCU\Software\TRELSO AB\Corvane\4.0\Desktop' >/dev/null 2>&1 ||
    fail "the declined start saved the window layout"
  rm -f "$app/cvjunk.bpl"
}

check_deb() {
  skip_without cpack dpkg-deb dpkg-shlibdeps
  if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
  fi
  local version arch deb
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  arch=$(dpkg --print-architecture)
  deb=$work/package/corvane_${version}_${arch}.deb
  [ -f "$deb" ] || { echo "FAIL: no corvane_${version}_${arch}.deb"; ls "$work/package"; exit 1; }
  [ "$(dpkg-deb -f "$deb" Package)" = corvane ] || fail "the package is not named corvane"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for name in libc6 libqt6widgets6 libqt6dbus6 libsqlite3-0; do
    [[ "$depends" == *"$name"* ]] || fail "Depends lacks $name: $depends"
  done
  # The package holds what `cmake --install` puts below a prefix, with /usr as the prefix.
  install_tree
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/deb.txt"
  (cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/tree.txt"
  diff "$work/tree.txt" "$work/deb.txt" >"$work/diff.txt" || { cat "$work/diff.txt"; fail "package contents differ from the installed tree"; }
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/applications/se.trelso.Corvane.desktop |
    grep -qxF 'Exec="/usr/bin/cv32" %f' || fail "the packaged desktop entry does not start /usr/bin/cv32"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/dbus-1/services/se.trelso.Corvane.service |
    grep -qxF 'Exec=/usr/bin/cv32 -AUTOMATION' || fail "the packaged activation file does not start /usr/bin/cv32"
}

case "$mode" in
  tree) check_tree ;;
  demo) check_demo ;;
  deb) check_deb ;;
  *) echo "usage: installed_program.sh tree|demo|deb BUILD_DIR"; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "PASS: installed program ($mode)"
[ "$failures" -eq 0 ]
