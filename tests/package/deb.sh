#!/usr/bin/env bash
# The Debian package of the suite's own build (no build of its own): made by scripts/deb.sh
# into OUT, unpacked into a scratch folder, and checked as an office installs it: its layout
# and control fields, the desktop entries, the AppStream file, lintian, the manual pages, and
# the unpacked plexa and plexa-standin answering their options with no display; then it is
# installed, removed and purged for real, in a scratch root of its own (never the machine's). The C++ test of the installed program (tst_installed) takes the package from OUT.
#   deb.sh BUILD OUT
set -euo pipefail
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
id=example.orvanta.plexa

rm -rf "$out"
deb=$(bash "$source_dir/scripts/deb.sh" "$build" "$out")
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/plexa" --version) \
  || fail "the unpacked plexa --version did not run"
[ "$version" = "plexa $(dpkg-deb -f "$deb" Version)" ] || fail "plexa --version says '$version', the package $(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "plexa_$(dpkg-deb -f "$deb" Version)_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"

# The layout: these files and no other (no test, no benchmark, no library on the system's
# library path).
expected=(etc/plexa/plexa-deploy.ini usr/bin/plexa usr/bin/plexa-standin
          usr/lib/plexa/libplexa_app.so usr/lib/plexa/libplexa_platform.so usr/lib/plexa/libplexa_server.so
          usr/share/applications/$id.desktop usr/share/applications/$id.demo.desktop
          usr/share/doc/plexa/changelog.gz usr/share/doc/plexa/copyright
          usr/share/icons/hicolor/scalable/apps/$id.svg
          usr/share/man/man1/plexa.1.gz usr/share/man/man1/plexa-standin.1.gz usr/share/metainfo/$id.metainfo.xml)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  || fail "the package's files are not the layout's (< missing, > not expected)"
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  kind=$(file -b "$png")
  [[ "$kind" == "PNG image data, $size x $size,"* ]] || fail "$png is $kind"
done

# The binaries find the project's libraries by their run path alone, in the package.
for binary in usr/bin/plexa usr/bin/plexa-standin; do
  runpath=$(readelf -d "$root/$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/../lib/plexa' ] || fail "$binary's run path is '$runpath'"
  loads=$(env -u LD_LIBRARY_PATH ldd "$root/$binary")
  ! grep 'not found' <<<"$loads" || fail "$binary lacks libraries"
  grep -qF "=> $root/usr/bin/../lib/plexa/libplexa_server.so" <<<"$loads" \
    || fail "$binary does not load the package's own libplexa_server.so: $loads"
done

# The control fields: dependencies computed from the binaries, the exact Qt, the conffile.
depends=$(dpkg-deb -f "$deb" Depends)
qtabi=$(dpkg-query -W -f='${Provides}\n' "libqt6core6:$(dpkg --print-architecture)" | grep -o 'qt6-base-abi (= [^)]*)')
for needed in "$qtabi" libqt6widgets6 libqt6network6 libqt6sql6 libodbc2 libsqlite3-0 libssl3 libc6 tdsodbc libqt6sql6-sqlite; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$depends" != *plexa* ]] || fail "Depends names the package's own libraries: $depends"
dpkg-deb -e "$deb" "$scratch/control"
[ "$(cat "$scratch/control/conffiles")" = /etc/plexa/plexa-deploy.ini ] || fail "conffiles: $(cat "$scratch/control/conffiles")"

# The desktop's files, checked by the tools that read them.
for entry in "$root"/usr/share/applications/*.desktop; do
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed on $entry"
  [ -z "$said" ] || fail "desktop-file-validate on $(basename "$entry"): $said"
  grep -qx "Icon=$id" "$entry" || fail "$(basename "$entry") names another icon"
  grep -qx "StartupWMClass=Plexa" "$entry" || fail "$(basename "$entry") has no StartupWMClass=Plexa"
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root/usr/bin/$program" ] || fail "$(basename "$entry") starts '$program', not in the package"
done
grep -qx "Exec=plexa" "$root/usr/share/applications/$id.desktop" || fail "the program's entry does not start plexa"
grep -qx "Name=Plexa (demostración)" "$root/usr/share/applications/$id.demo.desktop" || fail "the demo's entry is not named"
grep -qx "Exec=plexa --demo" "$root/usr/share/applications/$id.demo.desktop" || fail "the demo's entry does not start the demo"
said=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $said"
if grep -E '^[EW]:' <<<"$said"; then fail "appstreamcli validate has errors or warnings"; fi

# lintian: no error and no warning.
lintian_said=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || fail "lintian: $lintian_said"
if grep -E '^[EW]:' <<<"$lintian_said"; then fail "lintian has errors or warnings"; fi

# The manual pages render with no warning, in their sections, and name every option the
# programs' --help prints.
for page in plexa plexa-standin; do
  file="$root/usr/share/man/man1/$page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "man $page has no $section"
  done
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$page" --help) || fail "$page --help failed"
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "man $page does not name $option"
  done
done
grep -q 'plexa-deploy.ini' <<<"$(man -l "$root/usr/share/man/man1/plexa.1.gz" 2>/dev/null)" || fail "man plexa names no deployment file"

# With no display, each answers its options on standard output with status 0; a wrong
# option is said on standard error with a non-zero status, and starts nothing.
home="$scratch/home"
mkdir -p "$home"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PLEXA_SETTINGS_DIR -u PLEXA_LOCAL_DB
           -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home")
for page in plexa plexa-standin; do
  for option in --help --version; do
    said=$("${nodisplay[@]}" "$root/usr/bin/$page" "$option" 2>"$scratch/err") || fail "$page $option: status $?"
    [ -n "$said" ] && [ ! -s "$scratch/err" ] || fail "$page $option: '$said', on standard error: $(cat "$scratch/err")"
  done
  for wrong in --no-such-option stray; do
    status=0
    "${nodisplay[@]}" "$root/usr/bin/$page" "$wrong" >"$scratch/said" 2>"$scratch/err" || status=$?
    [ "$status" -ne 0 ] || fail "$page $wrong: status 0"
    [ ! -s "$scratch/said" ] || fail "$page $wrong wrote on standard output: $(cat "$scratch/said")"
    grep -qF -- "${wrong#--}" "$scratch/err" || fail "$page $wrong: the error does not name it: $(cat "$scratch/err")"
  done
done
grep -q -- '--db' <<<"$("${nodisplay[@]}" "$root/usr/bin/plexa-standin" --help)" || fail "plexa-standin --help names no --db"
grep -q -- '--demo' <<<"$("${nodisplay[@]}" "$root/usr/bin/plexa" --help)" || fail "plexa --help names no --demo"
[ -z "$(find "$home" -mindepth 1)" ] || fail "the options wrote into the user's folder: $(find "$home" -mindepth 1)"

# Installed, removed and purged for real in a scratch root of its own, never the machine's
# (dpkg --root, unprivileged as it may be: its database is the scratch root's): the removal
# keeps the administrator's deployment file, the purge leaves nothing.
target="$scratch/target"
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
: >"$target/var/lib/dpkg/status"
dpkg=(env HOME="$scratch" dpkg --root="$target" --force-depends --force-not-root --force-script-chrootless --log=/dev/null)
"${dpkg[@]}" -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i in a scratch root: $(cat "$scratch/dpkg.log")"
[ -x "$target/usr/bin/plexa" ] || fail "installed: no usr/bin/plexa"
echo "bootstrap_password=edited" >>"$target/etc/plexa/plexa-deploy.ini"
"${dpkg[@]}" -r plexa >"$scratch/dpkg.log" 2>&1 || fail "dpkg -r in a scratch root: $(cat "$scratch/dpkg.log")"
grep -qx "bootstrap_password=edited" "$target/etc/plexa/plexa-deploy.ini" || fail "removed: the deployment file is gone"
left=$(cd "$target" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path ./var/lib -not -path ./var -type f)
[ "$left" = "./etc/plexa/plexa-deploy.ini" ] || fail "removed: left $left"
"${dpkg[@]}" -P plexa >"$scratch/dpkg.log" 2>&1 || fail "dpkg -P in a scratch root: $(cat "$scratch/dpkg.log")"
left=$(cd "$target" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path ./var/lib -not -path ./var)
[ -z "$left" ] || fail "purged: left $left"

[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "plexa package checked: $deb"
