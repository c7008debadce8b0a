# Qt's own texts in Italian (its dialogs, menus and messages), from Debian's
# qttranslations source, compiled by the build machine's lrelease: a .qm file
# is the same on every system.
source=qt6-translations
binary=qt6-translations-l10n

build() {
  mkdir -p "$PREFIX/translations"
  /usr/lib/qt6/bin/lrelease -silent "$SRC/translations/qtbase_it.ts" -qm "$PREFIX/translations/qtbase_it.qm"
  [ -s "$PREFIX/translations/qtbase_it.qm" ] || give_up "lrelease made no qtbase_it.qm"
}
