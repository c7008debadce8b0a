#!/usr/bin/env bash
# The table of layers as the build keeps it. A copy of the source tree
# configures as it is; then, one change at a time, each folder includes a
# header of the first folder of the rows above its own and of the first of
# the rows below that its row does not name, each folder without widgets a
# widget header, one folder a header by a path from its own folder, one
# folder's CMakeLists.txt links what it may not, and two rows ask for what
# the table forbids: each time the configuration must fail, naming the file
# or the row. Last, doc/architecture.md must show the same table. Prints
# one line a trial.
# Usage: layers.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -
src=$work/src
failures=0

configure() { cmake -S "$src" -B "$work/build" -DBUILD_TESTING=OFF >"$work/log" 2>&1; }

# Makes one change, configures, puts the file back; the configuration must
# fail with a message that holds `expected`.
trial() {
    local what=$1 file=$2 change=$3 expected=$4
    cp "$src/$file" "$work/kept"
    eval "$change"
    if configure; then
        echo "FAIL $what: the build was not refused"
        failures=$((failures + 1))
    elif ! tr -s ' \n' ' ' <"$work/log" | grep -qF -- "$expected"; then
        echo "FAIL $what: refused, but not for that reason:"
        sed 's/^/    /' "$work/log" | head -8
        failures=$((failures + 1))
    else
        echo "refused   $what"
    fi
    cp "$work/kept" "$src/$file"
}

if ! configure; then
    echo "FAIL the source tree as it is does not configure:"
    cat "$work/log"
    exit 1
fi
echo "accepted  the source tree as it is"

# The rows, each on one line: folder USES ... QT ...
rows=$(awk '/^velmora_layer\(/ { row = $0; while (row !~ /\)/) { getline more; row = row " " more } print row }' \
    "$src/CMakeLists.txt" | sed 's/^velmora_layer(//; s/)$//')
folders=$(echo "$rows" | awk '{ print $1 }')
[ -n "$folders" ] || { echo "FAIL no rows found in CMakeLists.txt"; exit 1; }

while read -r folder rest; do
    uses=" $(echo "$rest" | sed -n 's/.*USES \(.*\) QT.*/\1/p') "
    qt=" $(echo "$rest" | sed 's/.*QT //') "
    first=$(cd "$src/$folder" && ls *.cpp | head -1)
    # The first folder of the rows above this one that it may not use, and
    # the first of the rows below (the tests' for the last row).
    below=""
    above=""
    seen=no
    for other in $folders tests; do
        if [ "$other" = "$folder" ]; then
            seen=yes
        elif [[ "$uses" != *" $other "* ]]; then
            if [ $seen = no ] && [ -z "$below" ]; then
                below=$other
            elif [ $seen = yes ] && [ -z "$above" ]; then
                above=$other
            fi
        fi
    done
    for forbidden in $below $above; do
        if [ "$forbidden" = tests ]; then
            header=tests/support/testkit.h
        else
            header=$forbidden/$(cd "$src/$forbidden" && ls *.h | head -1)
        fi
        trial "$folder/$first includes \"$header\"" "$folder/$first" \
            "echo '#include \"$header\"' >>\"\$src/$folder/$first\"" \
            "includes $header: $folder/ may not depend on $forbidden/"
    done
    if [[ "$qt" != *" Widgets "* && "$qt" != *" PrintSupport "* ]]; then
        trial "$folder/$first includes <QtWidgets/QWidget>" "$folder/$first" \
            "echo '#include <QtWidgets/QWidget>' >>\"\$src/$folder/$first\"" \
            "includes QtWidgets/QWidget: $folder/ may reach Qt"
    fi
done <<<"$rows"

trial 'core/numbers.cpp includes "../shell/form.h"' core/numbers.cpp \
    "echo '#include \"../shell/form.h\"' >>\"\$src/core/numbers.cpp\"" \
    "includes ../shell/form.h: core/ may not depend on shell/"
trial "journal/CMakeLists.txt links Qt6::Widgets" journal/CMakeLists.txt \
    "echo 'target_link_libraries(velmora_journal PRIVATE Qt6::Widgets)' >>\"\$src/journal/CMakeLists.txt\"" \
    "velmora_journal links Qt6::Widgets: journal/ may reach Qt Core Sql only"
trial "journal/CMakeLists.txt links velmora_learn" journal/CMakeLists.txt \
    "echo 'target_link_libraries(velmora_journal PRIVATE velmora_learn)' >>\"\$src/journal/CMakeLists.txt\"" \
    "velmora_journal links velmora_learn: journal/ may not depend on learn/"
trial "the row of core uses shell, of a row below" CMakeLists.txt \
    "sed -i 's/^velmora_layer(core  /velmora_layer(core USES shell /' \"\$src/CMakeLists.txt\"" \
    "core/ uses shell/, which has no row above its own"
trial "the row of learn reaches Qt Widgets alone" CMakeLists.txt \
    "sed -i '/^velmora_layer(learn /s/QT Widgets Sql/QT Widgets/' \"\$src/CMakeLists.txt\"" \
    "learn/ may reach Qt Widgets, but storage/ brings Qt Sql"

# doc/architecture.md shows the same table.
documented=$(sed -n 's/^| `\([a-z]*\)\/` *| \([^|]*\)| \([^|]*\)|$/\1 USES \2 QT \3/p' "$src/doc/architecture.md" |
    tr -d ',' | sed 's/USES – /USES /; s/ *$//; s/  */ /g')
built=$(echo "$rows" | sed 's/^\([a-z]*\) *QT/\1 USES QT/; s/  */ /g; s/ *$//')
if [ "$documented" = "$built" ]; then
    echo "agrees    doc/architecture.md's table of layers"
else
    echo "FAIL doc/architecture.md's table of layers is not the one of CMakeLists.txt:"
    diff <(echo "$built") <(echo "$documented") | sed 's/^/    /'
    failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures of the trials failed"
    exit 1
fi
