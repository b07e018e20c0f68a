#!/usr/bin/env bash
# Makes the Debian package of a built tree with the tree's own CPack rules,
# unpacks it into a temporary root (dpkg-deb -x) and checks it: one package
# named mosswick whose dependencies name the libraries and data the program
# needs, the program, its library, the PDF reader, the resources, the
# launcher entry and the icons under one prefix, no development files, the
# program's libraries found inside the root, and the program's own lookups,
# run from there by the probe, finding the root's PDF reader (which reads a
# PDF) and the root's copy of every resource.
#
# Usage: check-package.sh <build dir> <probe> <pdf> <source resources dir>
set -euo pipefail

build=$1
probe=$2
pdf=$3
resources=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Uncompressed: compressing only costs time here.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
fi
packages=("$work"/out/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one package in $work/out"
deb=${packages[0]}
echo "package $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB uncompressed"

[ "$(dpkg-deb -f "$deb" Package)" = mosswick ] || fail "the package is not named mosswick"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libc6 libqt6widgets6 libqt6webenginecore6 libqt6webenginecore6-bin libpoppler-cpp0v5 \
  libsecret-1-0 libcurl4 libsqlite3-0 libcairo2 fonts-noto-cjk poppler-data ca-certificates; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done

contents=$(dpkg-deb -c "$deb")
if grep -Eq '\.(h|a|cmake)$' <<<"$contents"; then
  fail "development files in the package: $(grep -E '\.(h|a|cmake)$' <<<"$contents")"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
programs=()
while IFS= read -r -d '' found; do programs+=("$found"); done < <(find "$root" -path '*/bin/VellicorApp' -print0)
[ ${#programs[@]} -eq 1 ] || fail "expected one VellicorApp in the package, found ${#programs[@]}"
program=${programs[0]}
bindir=$(dirname "$program")
top=$(dirname "$bindir")
prefix=${top#"$root"}
echo "prefix $prefix"

[ -x "$program" ] || fail "VellicorApp is not executable"
[ -x "$top/libexec/vellicor/vellicor-pdf-reader" ] || fail "no PDF reader in $prefix/libexec/vellicor"
[ -f "$top/share/icons/hicolor/512x512/apps/vellicor.png" ] || fail "no 512-pixel icon"
[ -f "$top/share/icons/hicolor/scalable/apps/vellicor.svg" ] || fail "no scalable icon"
entry=$top/share/applications/vellicor.desktop
[ -f "$entry" ] || fail "no launcher entry"
grep -q "^Exec=.*$prefix/bin/VellicorApp" "$entry" || fail "the launcher entry does not start $prefix/bin/VellicorApp"
grep -qx 'Icon=vellicor' "$entry" || fail "the launcher entry does not name the icon"

libraries=$(ldd "$program")
if grep -q 'not found' <<<"$libraries"; then
  fail "libraries missing: $(grep 'not found' <<<"$libraries")"
fi
grep -q "libVellicorCore\.so.* => $root/" <<<"$libraries" || fail "VellicorApp does not load the packaged library"

# The probe runs where the program would, so /proc/self/exe leads its lookups
# from the root's bin folder as it leads the program's.
cp "$probe" "$bindir/"
names=()
while IFS= read -r -d '' name; do names+=("$name"); done < <(cd "$resources" && find . -type f -printf '%P\0')
[ ${#names[@]} -gt 0 ] || fail "no resources in $resources"
answer=$("$bindir/$(basename "$probe")" "$pdf" "${names[@]}")
echo "$answer"
grep -qxF "reader=$top/libexec/vellicor/vellicor-pdf-reader" <<<"$answer" || fail "the program would not run the packaged PDF reader"
grep -Eq '^pages=[1-9][0-9]*$' <<<"$answer" || fail "the packaged PDF reader read no pages"
for name in "${names[@]}"; do
  grep -qxF "resource $name=$top/share/vellicor/Resources/$name" <<<"$answer" ||
    fail "the program would not read the packaged $name"
done
echo "package checked"
