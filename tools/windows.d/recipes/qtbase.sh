# Qt 6 from Debian's qtbase source: Core, Gui, Widgets, Sql (with the SQLite,
# ODBC and PostgreSQL drivers), PrintSupport and Test, the windows platform
# plugin and style, as DLLs. Its build tools (moc, rcc, uic) are the build
# machine's Qt of the same version (QT_HOST_PATH in mingw-w64.cmake).
source=qt6-base
binary=libqt6core6
depends=(sqlite libpq)

build() {
  # Debian's source leaves out the SQLite copy Qt carries; the driver
  # compiles the amalgamation made from Debian's SQLite in its place.
  mkdir -p "$SRC/src/3rdparty/sqlite"
  cp "$PREFIX_sqlite"/sqlite3.c "$PREFIX_sqlite"/sqlite3.h "$PREFIX_sqlite"/sqlite3ext.h "$SRC/src/3rdparty/sqlite/"
  # Off: the modules the program does not use (Network, D-Bus, Concurrent,
  # Xml); OpenGL (the windows are drawn by the raster engine), and with it the
  # choice between OpenGL libraries at run time; tablet events, whose Wintab
  # header mingw-w64 lacks; the androiddeployqt tool Debian's patch enables
  # for cross builds. Every library Qt carries is compiled in, so that nothing
  # of the build machine or the mingw sysroot (its zlib) is linked.
  cmake_windows "$SRC" -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_pkg_config=OFF \
    -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF \
    -DFEATURE_sql_psql=ON -DFEATURE_sql_odbc=ON -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DPostgreSQL_ROOT="$PREFIX_libpq" \
    -DFEATURE_system_zlib=OFF -DFEATURE_zstd=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF >build.log
  # What the program needs must be there: a missing driver or plugin is a
  # failed recipe, not a program that fails on the shop's PC.
  local need
  for need in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Sql.dll bin/Qt6PrintSupport.dll \
    bin/Qt6Test.dll plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
    plugins/sqldrivers/qsqlite.dll plugins/sqldrivers/qsqlpsql.dll plugins/sqldrivers/qsqlodbc.dll; do
    [ -f "$PREFIX/$need" ] || give_up "Qt was built without $need"
  done
}
