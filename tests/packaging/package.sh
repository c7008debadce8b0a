#!/usr/bin/env bash
# The Debian package as a workshop computer meets it: built by tools/package,
# its files, menu entry and metainfo checked, Debian's own checks without an
# error; then (as root) installed, started headless from the menu's launcher
# with a fresh data folder, and removed again, leaving the operator's lists.
# Argument: the folder to build the package in.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?the folder to build the package in}"
work="$(mktemp -d)"
installed=""
pid=""

cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 velmora \
      >/dev/null 2>&1 || echo "could not remove the package velmora" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # a test stopped from outside also removes the package
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- Building it.
if ! bash "$source_dir/tools/package" "$build" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  fail "tools/package did not build the package"
fi
deb="$(ls "$build"/velmora_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"

# --- Its files: the program and the launcher on the PATH with their manual
# pages in English and Italian, one menu entry, its icon and metainfo under the entry's id, the
# copyright, the changelog and every page of the operator's manual, and nothing else.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | grep -v '/$' | sort >"$work/files"
entries=$(grep -c '^/usr/share/applications/.*\.desktop$' "$work/files" || true)
[ "$entries" = 1 ] || fail "the package holds $entries menu entries, not one"
id="$(basename "$(grep '^/usr/share/applications/' "$work/files")" .desktop)"
expected=(
  /usr/bin/velmora
  /usr/bin/velmora-desktop
  /usr/share/man/man1/velmora.1.gz
  /usr/share/man/man1/velmora-desktop.1.gz
  /usr/share/man/it/man1/velmora.1.gz
  /usr/share/man/it/man1/velmora-desktop.1.gz
  "/usr/share/applications/$id.desktop"
  "/usr/share/icons/hicolor/scalable/apps/$id.svg"
  "/usr/share/metainfo/$id.metainfo.xml"
  /usr/share/doc/velmora/copyright
  /usr/share/doc/velmora/changelog.gz
)
manual=()
for page in "$source_dir"/doc/manuale/*.html; do
  manual+=("/usr/share/doc/velmora/manuale/$(basename "$page")")
done
[ "${#manual[@]}" -gt 1 ] || fail "no pages of the operator's manual in $source_dir/doc/manuale"
expected+=("${manual[@]}")
# The readers of Access files and DXF drawings go beside the program when the
# build has them.
for reader in velmora-jetread velmora-dxfread; do
  if [ -n "$(find "$build" -path "$build/_CPack_Packages" -prune -o -type f -name $reader -print)" ]; then
    expected+=(/usr/bin/$reader)
    [[ " ${expected[*]} " == *" /usr/share/lintian/overrides/velmora "* ]] || expected+=(/usr/share/lintian/overrides/velmora)
  fi
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/files" || fail "the package lacks $file"
done
extra=$(printf '%s\n' "${expected[@]}" | sort | comm -13 - "$work/files")
[ -z "$extra" ] || fail "the package holds files nobody asked for: $extra"

dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/bin/velmora" | grep -q 'ELF.*, stripped' || fail "velmora is not a stripped program"
zcat "$work/root/usr/share/doc/velmora/changelog.gz" | head -1 | grep -qF "velmora ($version)" ||
  fail "the changelog does not start with the release $version"
for page in "${manual[@]}"; do
  cmp -s "$work/root$page" "$source_dir/doc/manuale/$(basename "$page")" || fail "$page is not the manual's page"
done
grep -qxF 'Exec=velmora-desktop %f' "$work/root/usr/share/applications/$id.desktop" ||
  fail "the menu entry does not start the launcher with the file it is given"
# "Apri con" offers the program for DXF drawings: the entry and the metainfo
# name their types.
for type in image/vnd.dxf image/x-dxf application/dxf; do
  grep -q "^MimeType=.*$type;" "$work/root/usr/share/applications/$id.desktop" ||
    fail "the menu entry does not open $type"
  grep -qF "<mediatype>$type</mediatype>" "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name $type"
done

# Libraries found by dpkg-shlibdeps, and what Qt loads at run time.
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins fonts-liberation2 qt6-translations-l10n; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "the package does not depend on $package: $depends"
done

# --- The desktop's and Debian's checks.
desktop-file-validate "$work/root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli validate-tree"
lintian_status=0
lintian "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
cat "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log" || [ "$lintian_status" -ne 0 ]; then fail "lintian reports errors"; fi

# --- Installing, starting and removing it: root only.
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root (apt-get install); the package was built and checked"
  exit 77
fi
# One package test at a time on this machine; apt and dpkg wait for each other.
exec 9>/run/lock/velmora-package-test.lock
flock -w 1500 9 || fail "another package test holds /run/lock/velmora-package-test.lock"
if dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: velmora is already installed on this machine; the test does not replace or remove it"
  exit 77
fi
export DEBIAN_FRONTEND=noninteractive
installed=yes
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install $deb"; }

[ "$(command -v velmora)" = /usr/bin/velmora ] || fail "velmora is not on the PATH"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb velmora --version 2>&1)" ||
  fail "the installed velmora --version: $out"
[ "$out" = "velmora $version" ] || fail "the installed velmora --version printed '$out'"
# The Italian pages read as manual pages, and man finds them for an Italian
# reader (where the system has an Italian locale to ask for).
italian="$(locale -a 2>/dev/null | grep -iE '^it_IT\.utf-?8$' | head -n 1 || true)"
for page in velmora velmora-desktop; do
  rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "/usr/share/man/it/man1/$page.1.gz" 2>/dev/null || true)"
  grep -q '^DESCRIZIONE' <<<"$rendered" || fail "the installed Italian page of $page does not read as a manual page"
  if [ -n "$italian" ]; then
    [ "$(LC_ALL="$italian" man -w "$page")" = "/usr/share/man/it/man1/$page.1.gz" ] ||
      fail "man finds $(LC_ALL="$italian" man -w "$page" 2>&1) for an Italian reader, not the Italian page of $page"
  fi
done

# The launcher from the menu, with a data folder that does not exist yet.
data_home="$work/data"
mkdir -m 700 "$work/home" "$work/runtime"
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$data_home" XDG_RUNTIME_DIR="$work/runtime" \
  LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen velmora-desktop >"$work/run.log" 2>&1 &
pid=$!
# Started: the launcher has become the program and the program has loaded its
# window platform.
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  if [ "$(readlink "/proc/$pid/exe")" = /usr/bin/velmora ] && grep -q libqoffscreen "/proc/$pid/maps"; then
    break
  fi
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null || { cat "$work/run.log"; fail "the program ended at its start"; }
[ "$(readlink "/proc/$pid/exe")" = /usr/bin/velmora ] || fail "the launcher did not start /usr/bin/velmora"
grep -q libqoffscreen "/proc/$pid/maps" || fail "the program did not reach its window platform"
[ -d "$data_home/velmora" ] || fail "the launcher did not create the data folder"
cwd="$(readlink "/proc/$pid/cwd")"
[ "$cwd" = "$data_home/velmora" ] || fail "the program runs in $cwd, not in the data folder"
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$work/run.log"; fail "the program ended after its start"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

# Removing it: nothing of it stays, the operator's lists do.
echo "a list of the operator" >"$data_home/velmora/maschine.mdb"
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 velmora >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge velmora"; }
installed=""
status="$(dpkg-query -W -f='${Status}' velmora 2>/dev/null || true)"
[ -z "$status" ] || [[ "$status" == *" not-installed" ]] || fail "velmora is still known to dpkg: $status"
while read -r file; do
  [ ! -e "$file" ] || fail "$file stayed after the package was removed"
done <"$work/files"
[ -f "$data_home/velmora/maschine.mdb" ] || fail "removing the package took the operator's lists"
echo "velmora $version: built, checked, installed, started in $cwd, removed"
