#!/bin/sh
# The manual pages, in English and in Italian: each is read by man without a
# warning, names every file of the data folder, and the program's pages
# describe every option the program's --help lists and the import of Access
# files.
# Arguments: the folder of the page sources, the program.
pages="$1"
program="$2"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

options=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$program" --help 2>&1 |
  grep -E '^ +-' | grep -oE -- '--[a-z][a-z-]*')
[ -n "$options" ] || fail "velmora --help lists no option"

for page in velmora velmora-desktop; do
  for source in "$pages/$page.1.in" "$pages/$page.it.1.in"; do
    name=$(basename "$source")
    [ -f "$source" ] || { fail "$name is missing"; continue; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$source" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name: man warns: $warnings"
    # The text as written, the escapes of minus signs undone.
    text=$(sed 's/\\-/-/g' "$source")
    for file in maschine.mdb walzen.mdb test.mdb pezzi.db pezzi.spool velmora.conf; do
      case $text in *"$file"*) ;; *) fail "$name does not name $file" ;; esac
    done
    [ "$page" = velmora ] || continue
    for option in $options; do
      case $text in *"$option"*) ;; *) fail "$name does not describe $option" ;; esac
    done
    case $text in *"Microsoft Access"*"importa i record leggibili"*) ;; *) fail "$name does not describe the import" ;; esac
  done
done
exit $failed
