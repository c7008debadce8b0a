# OpenSSL's libraries (libcrypto, libssl) as DLLs: libpq's encrypted
# connections to a workshop's server.
source=openssl
binary=libssl3

build() {
  # Configure takes the tools from CC, AR, RANLIB and RC (lib.sh).
  "$SRC/Configure" mingw64 shared no-tests --prefix="$PREFIX" --libdir=lib --openssldir=ssl >configure.log
  # The libraries alone: the program needs no openssl.exe.
  make -j"$JOBS" build_libs >make.log
  make install_dev >install.log
  $STRIP --strip-unneeded "$PREFIX"/bin/*.dll
}
