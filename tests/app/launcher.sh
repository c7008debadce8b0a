#!/bin/sh
# The menu's launcher velmora-desktop: which data folder it makes and starts
# the program in (the XDG rules, the home folder from the password database
# when HOME is unset or empty), and, when that folder cannot be used, that
# the program is asked to show why and the launcher's status says it failed.
# Then the real program's start error: a window, on a display of its own
# under openbox when Xvfb is there, closed with Enter, status 1, nothing
# made in its working folder.
# Arguments: the launcher, the program.
launcher="$1"
real_program="$2"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A stand-in program: it writes where it runs and with which arguments, one
# a line, and, asked to show a start error, ends with status 1 as the real
# one does.
cat >"$work/program" <<'EOF'
#!/bin/sh
{ pwd; for a in "$@"; do printf '%s\n' "$a"; done; } >"$RECORD"
case "$1" in --errore-avvio=*) exit 1 ;; esac
exit 0
EOF
# The password database, as getent answers for this user.
mkdir "$work/bin"
cat >"$work/bin/getent" <<'EOF'
#!/bin/sh
[ -n "$PASSWD_HOME" ] && printf 'operatore:x:%s:%s::%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$PASSWD_HOME"
EOF
chmod 755 "$work/program" "$work/bin/getent"

# Runs the launcher in $work/cwd with only the given variables (and a PATH
# that finds the stand-in getent first); prints its status.
run() {
    rm -rf "$work/cwd" "$work/record"
    mkdir "$work/cwd"
    (cd "$work/cwd" && env -i PATH="$work/bin:/usr/bin:/bin" VELMORA_PROGRAM="$work/program" \
        RECORD="$work/record" "$@" sh "$launcher" 'one argument' --two -- 2>/dev/null)
    echo $?
}
started_in() { head -n 1 "$work/record" 2>/dev/null; }
arguments() { tail -n +2 "$work/record" 2>/dev/null | tr '\n' '|'; }

mkdir -p "$work/home" "$work/passwd-home" "$work/xdg"

# --- Folders it starts in.
check_start() {
    name=$1 expected=$2
    shift 2
    status=$(run "$@")
    [ "$status" = 0 ] || fail "$name: the launcher ended with status $status"
    [ "$(started_in)" = "$expected" ] || fail "$name: the program ran in '$(started_in)', not in '$expected'"
    [ "$(arguments)" = "one argument|--two|--|" ] || fail "$name: the program got the arguments '$(arguments)'"
    [ -z "$(ls -A "$work/cwd")" ] || fail "$name: the launcher made '$(ls -A "$work/cwd")' in the folder it started in"
}
check_start "XDG_DATA_HOME absolute" "$work/xdg/velmora" HOME="$work/home" XDG_DATA_HOME="$work/xdg"
check_start "XDG_DATA_HOME relative" "$work/home/.local/share/velmora" HOME="$work/home" XDG_DATA_HOME=dati
check_start "XDG_DATA_HOME like an option" "$work/home/.local/share/velmora" HOME="$work/home" XDG_DATA_HOME=-m777
check_start "XDG_DATA_HOME empty" "$work/home/.local/share/velmora" HOME="$work/home" XDG_DATA_HOME=
check_start "HOME unset" "$work/passwd-home/.local/share/velmora" PASSWD_HOME="$work/passwd-home"
check_start "HOME empty" "$work/passwd-home/.local/share/velmora" HOME= PASSWD_HOME="$work/passwd-home"
check_start "HOME relative" "$work/passwd-home/.local/share/velmora" HOME=casa PASSWD_HOME="$work/passwd-home"
check_start "HOME unknown, XDG_DATA_HOME absolute" "$work/xdg/velmora" XDG_DATA_HOME="$work/xdg"

# --- A file named relative to where the launcher starts reaches the program
# by its absolute path; other arguments as they are.
rm -rf "$work/cwd" "$work/record"
mkdir "$work/cwd"
echo x >"$work/cwd/arco.dxf"
(cd "$work/cwd" && env -i PATH="$work/bin:/usr/bin:/bin" VELMORA_PROGRAM="$work/program" RECORD="$work/record" \
    HOME="$work/home" sh "$launcher" --piano arco.dxf manca.dxf 2>/dev/null)
[ "$(arguments)" = "--piano|$work/cwd/arco.dxf|manca.dxf|" ] ||
    fail "a relative file reached the program as '$(arguments)'"

# --- Folders it cannot use: the program shows why, the status says so.
check_refusal() {
    name=$1 reason=$2
    shift 2
    status=$(run "$@")
    [ "$status" != 0 ] || fail "$name: the launcher ended with status 0"
    message=$(arguments)
    case $message in
    --errore-avvio=*"$reason"*) ;;
    *) fail "$name: the program was not asked to show '$reason' but got '$message'" ;;
    esac
}
mkdir -p "$work/dangling"
ln -s "$work/nowhere" "$work/dangling/velmora"
check_refusal "dangling link" "\"$work/dangling/velmora\" non può essere usata: è un collegamento a \"$work/nowhere\", che non esiste" \
    XDG_DATA_HOME="$work/dangling"
mkdir -p "$work/file"
echo x >"$work/file/velmora"
check_refusal "a file in its place" "non può essere usata: esiste ma non è una cartella" XDG_DATA_HOME="$work/file"
echo x >"$work/plain"
check_refusal "a file above it" "\"$work/plain\" non è una cartella" XDG_DATA_HOME="$work/plain/sotto"
check_refusal "no home folder" "La cartella personale dell'utente non è nota" HOME=
# Permissions mean nothing to root: those cases run as user nobody.
as_user=""
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups --"
fi
if [ "$(id -u)" != 0 ] || [ -n "$as_user" ]; then
    mkdir -p "$work/closed" "$work/locked/velmora"
    chmod 555 "$work/closed"
    chmod 000 "$work/locked/velmora"
    chmod 777 "$work"  # the record of the stand-in program
    for case in "closed:non si ha il permesso di scrivere in \"$work/closed\"" \
        "locked:non si ha il permesso di entrarvi"; do
        folder=${case%%:*} reason=${case#*:}
        rm -f "$work/record"
        (cd / && $as_user env -i PATH="$work/bin:/usr/bin:/bin" VELMORA_PROGRAM="$work/program" \
            RECORD="$work/record" XDG_DATA_HOME="$work/$folder" sh "$launcher" 2>/dev/null)
        status=$?
        [ "$status" != 0 ] || fail "$folder: the launcher ended with status 0"
        case $(arguments) in
        --errore-avvio=*"$reason"*) ;;
        *) fail "$folder: the program was not asked to show '$reason' but got '$(arguments)'" ;;
        esac
    done
    chmod 755 "$work/locked/velmora" "$work/closed" "$work"
fi

# --- The real program's start error: a window, in a working folder it leaves
# as it was; without a display it cannot show it and fails all the same.
mkdir -p "$work/untouched"
out=$(cd "$work/untouched" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    "$real_program" --errore-avvio="la prova" 2>&1)
[ $? != 0 ] || fail "the start error ended with status 0 without a display"
case $out in *"la prova"*) ;; *) fail "the start error was not written on standard error: $out" ;; esac
if command -v Xvfb >/dev/null && command -v openbox >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    # Each wait is for what it waits for, up to 30 s on a loaded machine.
    for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    openbox >/dev/null 2>&1 &
    openbox=$!
    mkdir -m 700 "$work/runtime"
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    (cd "$work/untouched" && XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
        exec "$real_program" --errore-avvio="la prova" >/dev/null 2>&1) &
    program=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^VELMORA$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "the start error shows no window"
    active=""
    for _ in $(seq 300); do
        active=$(xdotool getactivewindow 2>/dev/null)
        [ "$active" = "$window" ] && break
        sleep 0.1
    done
    [ "$active" = "$window" ] || fail "the start error's window does not have the keyboard"
    xdotool key --clearmodifiers Return
    for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then
        fail "Enter did not close the start error"
        kill "$program"
    fi
    wait "$program"
    status=$?
    [ "$status" = 1 ] || fail "the start error ended with status $status, not 1"
    kill "$openbox" "$xvfb" 2>/dev/null
    wait "$openbox" "$xvfb" 2>/dev/null
else
    echo "Xvfb, openbox or xdotool missing: the start error's window is not checked" >&2
fi
[ -z "$(ls -A "$work/untouched")" ] || fail "the start error made '$(ls -A "$work/untouched")' in its working folder"

exit $failed
