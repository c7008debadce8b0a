#!/bin/sh
# The program's command line: --version, --help and --officina-verifica
# answer without a display (the X11 platform is asked for and no display is
# given, so any attempt to open one would end the program with an error),
# --help offers the high-contrast choice and the launcher's start error beside
# them, --help is wrapped to the terminal's width between words, the contrast
# choice is remembered, an unknown option is refused, and so are two files to
# open.
# Arguments: the program, its version.
program="$1"
version="$2"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$program" "$@"; }

out=$(headless --version 2>&1) || fail "--version ended with an error: $out"
[ "$out" = "velmora $version" ] || fail "--version printed '$out', not 'velmora $version'"

for option in --help -h; do
  out=$(headless "$option" 2>&1) || fail "$option ended with an error: $out"
  options=$(printf '%s\n' "$out" | grep -E '^ +-' | sed -E 's/^ +([^ ]+( [^ ]+)?) {2,}.*/\1/')
  expected=$(printf '%s\n' '-h, --help' '--help-all' '-v, --version' '--errore-avvio <motivo>' '--contrasto' '--no-contrasto' '--officina-verifica' '--piano <file>')
  [ "$options" = "$expected" ] || fail "$option lists the options '$options'"
done

# --help fills each line up to the width (COLUMNS, or 80 when the output is
# no terminal) and breaks it only between words: a line is never longer, and
# never ends where the next word would still have fitted.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
wrapped() {
  printf '%s\n' "$2" | "$python" -c '
import re, sys
width, out, bad = int(sys.argv[1]), sys.stdin.read().splitlines(), False
for number, line in enumerate(out):
    if len(line) > width:
        print("longer than %d: %s" % (width, line)); bad = True
    previous = out[number - 1] if number > 0 else ""
    goes_on = line.strip() and not line.lstrip().startswith("-") and not line.endswith(":")
    # An option or the file whose description starts on the next line.
    names_only = re.match(r"^  \S", previous) and not re.search(r"\S  +\S", previous.strip())
    if names_only or previous.endswith(":"):
        continue
    if previous.strip() and goes_on and len(previous) + 1 + len(line.split()[0]) <= width:
        print("broken early: %s / %s" % (previous, line)); bad = True
sys.exit(bad)' "$1" || fail "--help at $1 columns ($3)"
}
out=$(headless --help 2>&1)
wrapped 80 "$out" "not a terminal"
for columns in 50 64 100; do
  out=$(COLUMNS=$columns headless --help 2>&1)
  wrapped "$columns" "$out" "COLUMNS=$columns"
done
out=$(COLUMNS=50 headless --help 2>&1)
for option in --help-all --errore-avvio --contrasto --no-contrasto --officina-verifica; do
  case "$out" in *"  $option"*) ;; *) fail "--help at 50 columns leaves out $option" ;; esac
done

# One file at a time, refused before any display is needed.
out=$(headless --piano a.dxf b.dxf 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "two files ended with $status, not 1: $out"
case "$out" in *"un file alla volta"*) ;; *) fail "two files were refused without saying why: $out" ;; esac

# Without a workshop in the working folder: said, with its own exit status.
folder=$(mktemp -d)
out=$(cd "$folder" && headless --officina-verifica 2>&1)
status=$?
rm -rf "$folder"
[ "$status" -eq 1 ] || fail "--officina-verifica without velmora.conf ended with $status, not 1: $out"
case "$out" in *"Nessuna officina configurata"*velmora.conf*) ;; *) fail "--officina-verifica said: $out" ;; esac

out=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp}" \
  timeout 20 "$program" --colore=rosso 2>&1)
case $? in
  0 | 124) fail "an unknown option started the program" ;;
esac
case "$out" in *colore*) ;; *) fail "an unknown option was refused without naming it: $out" ;; esac

# The high-contrast choice is written into velmora.conf of the working folder
# as the program starts (it then runs until the timeout ends it); the last
# of the two options given counts.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
contrast() {
  (cd "$folder" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp}" \
    timeout 5 "$program" "$@" >/dev/null 2>&1)
  sed -n 's/^contrasto=//p' "$folder/velmora.conf" 2>/dev/null
}
[ "$(contrast --contrasto)" = true ] || fail "--contrasto was not remembered"
[ "$(contrast --contrasto --no-contrasto)" = false ] || fail "--no-contrasto given last was not remembered"
grep -q '^\[aspetto\]' "$folder/velmora.conf" || fail "the choice is not in the group [aspetto]"

exit $failed
