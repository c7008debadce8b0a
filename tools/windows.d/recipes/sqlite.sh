# SQLite's amalgamation (sqlite3.c and its headers), made from Debian's
# source, whose Qt drops the copy Qt carries; Qt's SQLite driver compiles it in.
source=sqlite3
binary=libsqlite3-0

build() {
  # Made by the build machine's compiler: the amalgamation is plain text.
  unset CC CXX AR RANLIB STRIP RC NM
  "$SRC/configure" --disable-tcl >configure.log
  make sqlite3.c >make.log
  install -m644 sqlite3.c sqlite3.h sqlite3ext.h "$PREFIX/"
}
