# GLib, from Debian's glib2.0 source: what mdbtools' libmdb is built on.
# Tried, and recorded when it cannot be built: Debian's source finds libffi,
# PCRE2 and libintl as Meson subprojects, which it would download.
source=glib2.0
binary=libglib2.0-0
optional=1

build() {
  cat >cross.ini <<INI
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$STRIP'
windres = '$WINDRES'
pkg-config = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
INI
  if ! meson setup --cross-file cross.ini --prefix="$PREFIX" --wrap-mode=nodownload --buildtype=release \
    -Dtests=false -Dnls=disabled -Dman=false -Dgtk_doc=false -Dinstalled_tests=false . "$SRC" >meson.log 2>&1; then
    cat meson.log
    local missing
    missing=$(sed -n 's/^Run-time dependency \([^ ]*\) found: NO.*/\1/p' meson.log | sort -u | tr '\n' ' ')
    give_up "meson setup: ${missing:-a dependency} not found for Windows, and Debian's source would download it as a Meson subproject (libffi and libintl follow in the same way); $(grep -a -m1 'ERROR: ' meson.log | sed 's/^.*ERROR: //')"
  fi
  ninja -j"$JOBS" >ninja.log
  meson install --no-rebuild >install.log
}
