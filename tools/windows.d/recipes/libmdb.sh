# mdbtools' libmdb, from Debian's mdbtools source: the reader of stores kept
# by Microsoft Access. Built on the cache's GLib when there is one, else on
# the small stand-in for GLib that mdbtools carries (--disable-glib).
source=mdbtools
binary=libmdb3
optional=1
depends=(glib)

build() {
  local glib=--disable-glib
  [ -f "$PREFIX_glib/lib/pkgconfig/glib-2.0.pc" ] && glib= && export PKG_CONFIG_LIBDIR=$PREFIX_glib/lib/pkgconfig
  (cd "$SRC" && autoreconf -fi) >autoreconf.log 2>&1
  "$SRC/configure" --host="$HOST" --prefix="$PREFIX" --disable-man --without-unixodbc --disable-static \
    $glib >configure.log
  make -j"$JOBS" -C src/libmdb >make.log
  make -C src/libmdb install >install.log
  make -C include install >>install.log
}
