# Shared by the recipes: the cross tools by name, for the builds that are
# not CMake ones (those take mingw-w64.cmake).
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib \
  STRIP=$HOST-strip RC=$HOST-windres WINDRES=$HOST-windres NM=$HOST-nm DLLTOOL=$HOST-dlltool
# No pkg-config file of the build machine may leak into a Windows build.
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR

# Stops the recipe with the reason tools/windows records for it.
give_up() {
  echo "windows-recipe: $*"
  exit 1
}

# Builds and installs a CMake project for Windows with the shared toolchain.
cmake_windows() { # SOURCE-FOLDER CMAKE-OPTIONS...
  local source=$1
  shift
  cmake -S "$source" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  cmake --build . -j"$JOBS"
  cmake --install . --strip
}
