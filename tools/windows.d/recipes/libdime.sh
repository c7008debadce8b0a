# libdime, Coin's DXF library, from Debian's dime source: the reading of
# drawings kept as DXF files. A static library, so the program carries it.
source=dime
binary=libdime-dev

build() {
  "$SRC/configure" --host="$HOST" --prefix="$PREFIX" --disable-shared --enable-static >configure.log
  make -j"$JOBS" >make.log
  make install >install.log
  rm -rf "$PREFIX/bin" "$PREFIX/share" # its sample programs and dime-config
  # Its headers want to know, on Windows, whether the library is a DLL.
  mkdir -p "$PREFIX/lib/pkgconfig"
  sed "s|^Cflags: .*|Cflags: -I\${includedir} -DDIME_NOT_DLL|" dime.pc >"$PREFIX/lib/pkgconfig/dime.pc"
  [ -f "$PREFIX/lib/libdime.a" ] || give_up "no libdime.a was made"
}
