# PostgreSQL's client library, libpq, from Debian's PostgreSQL 15 source,
# with OpenSSL: the workshop's stations talk to their server through it.
source=postgresql-15
binary=libpq5
depends=(openssl)

build() {
  "$SRC/configure" --host="$HOST" --prefix="$PREFIX" --with-ssl=openssl --without-readline \
    --without-zlib --without-icu --without-llvm --without-gssapi --without-ldap --disable-nls \
    CPPFLAGS="-I$PREFIX_openssl/include" LDFLAGS="-L$PREFIX_openssl/lib" >configure.log
  make -C src/interfaces/libpq -j"$JOBS" >make.log
  make -C src/include install >install.log
  make -C src/interfaces/libpq install >>install.log
  $STRIP --strip-unneeded "$PREFIX"/lib/*.dll "$PREFIX"/bin/*.dll 2>/dev/null || true
}
