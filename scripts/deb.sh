#!/usr/bin/env bash
# Makes the Debian package of a built tree, plexa_<version>_<arch>.deb, in a folder, and
# prints its path. The version is the built program's own (the project's, CMakeLists.txt).
#   scripts/deb.sh BUILD OUT
# BUILD is a build folder with the program, plexa-standin and the icons built in it:
# scripts/package.sh builds them first; the package test takes the suite's own build.
# Needs dpkg-dev (dpkg-shlibdeps); scripts/setup.sh installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: scripts/deb.sh BUILD OUT" >&2; exit 2; }
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A package's build tree, as dpkg-shlibdeps knows one: debian/<package>/ with its DEBIAN/.
root="$work/debian/plexa"

# The installed layout, stripped of its debugging data, as the prefix /usr lays it out.
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
chmod 755 "$root"
mkdir -p "$root/DEBIAN"
version=$("$root/usr/bin/plexa" --version | sed -n 's/^plexa \([0-9][0-9.]*\)$/\1/p')
[ -n "$version" ] || { echo "deb.sh: the built plexa names no version" >&2; exit 1; }
arch=$(dpkg --print-architecture)

# The documents a package carries: manual pages compressed, the copyright, the changelog.
gzip -9n "$root"/usr/share/man/man1/*.1
doc="$root/usr/share/doc/plexa"
mkdir -p "$doc"
cp packaging/debian/copyright "$doc/copyright"
# The changelog's date is the last commit's, so the same tree makes the same package.
when=$(git log -1 --format=%cD 2>/dev/null || date -R)
printf 'plexa (%s) stable; urgency=medium\n\n  * Plexa %s.\n\n -- Orvanta <plexa@orvanta.example>  %s\n' \
  "$version" "$version" "$when" | gzip -9n > "$doc/changelog.gz"

# The libraries the binaries load, from the binaries themselves; the project's own, in the
# package's private folder, are found by their run path and name no package. Qt's private
# window-system API has no stable ABI, so the package takes only the exact Qt it was built
# with: qt6-base-abi, which libqt6core6 provides and Qt's symbols files ask for where a
# binary uses private symbols; named here should they not.
printf 'Source: plexa\n\nPackage: plexa\nArchitecture: any\n' > "$work/debian/control"
mapfile -t objects < <(find "$root/usr/bin" "$root/usr/lib" -type f \( -perm -u+x -o -name '*.so*' \) | sort)
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${objects[@]/#/-e}" 2>"$work/shlibdeps.log" \
  | sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
# A warning here is a library the package would not name: say it and stop. The project's own
# libraries are private to the package, built with the program, and carry no version in
# their names, which dpkg-shlibdeps says of each of them.
if grep -v "can't extract name and version from library name 'libplexa_[a-z]*\.so'" "$work/shlibdeps.log" | grep -q .; then
  cat "$work/shlibdeps.log" >&2
  exit 1
fi
qtabi=$(dpkg-query -W -f='${Provides}\n' "libqt6core6:$(dpkg --print-architecture)" | grep -o 'qt6-base-abi (= [^)]*)')
[ -n "$qtabi" ] || { echo "deb.sh: libqt6core6 provides no qt6-base-abi" >&2; exit 1; }
[[ "$shlibs" == *"$qtabi"* ]] || shlibs="$shlibs, $qtabi"
# What the program loads at run time, which no binary names: the stand-in's SQLite driver of
# Qt, the FreeTDS driver unixODBC loads for the operator's server ("FreeTDS"), the SVG reader
# of the icon, and the fonts the windows and the reports are laid out in.
runtime="libqt6sql6-sqlite, tdsodbc, libqt6svg6, fonts-wine, fonts-liberation2"
depends="$shlibs, $runtime"

size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/debian/control > "$root/DEBIAN/control"
# An administrator's edits of the deployment file survive an upgrade; a purge removes it.
(cd "$root" && find etc -type f | sed 's|^|/|' | sort) > "$root/DEBIAN/conffiles"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

deb="$out/plexa_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
