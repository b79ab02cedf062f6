#!/usr/bin/env bash
# `cmake --install` of the program into a prefix, moved elsewhere afterwards: the installed
# velmora finds its artwork there (its screenshot is the build tree's, pixel for pixel), the
# installed service finds its seed and serves, and the desktop entry and both man pages pass
# their checkers, each page naming every option its program's --help lists.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
source "$(dirname "$0")/packaging_run.sh"
packaging_begin install

for component in program data libraries; do
    cmake --install "$build" --prefix "$work/first" --component "$component" >/dev/null
done
# Wherever the tree goes, it works from there.
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
for file in bin/velmora bin/velmora-service bin/velmora-track share/velmora/seed.json \
    share/velmora/assets/bg.jpg share/velmora/cloud_assets/cloud_imagesheet_2x.json \
    share/velmora/tracks/velmora-ring.nmea share/velmora/circuits/velmora-ring.json \
    share/doc/velmora/velmora.settings.example share/applications/velmora.desktop \
    share/icons/hicolor/scalable/apps/velmora.svg share/icons/hicolor/48x48/apps/velmora.png \
    share/man/man1/velmora.1.gz share/man/man1/velmora-service.1.gz \
    share/man/man1/velmora-track.1.gz; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done

[ "$("$prefix/bin/velmora" --version)" = "$("$build/sim/velmora" --version)" ] ||
    fail "the installed velmora is not the built one"

# The main screen a second in, from the installed tree and from the build tree.
for tree in installed built; do
    exe="$prefix/bin/velmora"
    [ "$tree" = built ] && exe="$build/sim/velmora"
    printf 'clock 2026-12-23T10:00:00\nlocation 20\nwait 1000\nscreenshot %s\nquit\n' \
        "$work/$tree.png" >"$work/$tree.script"
    "$exe" --headless --data-dir "$work/$tree-data" --script "$work/$tree.script" \
        >"$work/$tree.log" 2>&1 || fail "the $tree velmora failed: $(tail -n 5 "$work/$tree.log")"
done
cmp -s "$work/installed.png" "$work/built.png" ||
    fail "the installed velmora draws another screen (its artwork not found?)"

# The service starts on the installed seed.
printf '{"HC_Access_Key":"a","HC_Secret_Key":"s"}\n' >"$work/keys.json"
"$prefix/bin/velmora-service" --settings "$work/keys.json" --state-dir "$work" \
    >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 1 100); do
    grep -q '^ca-file ' "$work/service.out" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || fail "the installed service stopped: $(cat "$work/service.err")"
    sleep 0.1
done
grep -q '^listening 127.0.0.1:' "$work/service.out" || fail "the installed service did not start"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/setup)"
desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "the desktop entry"
for page in velmora velmora-service velmora-track; do
    warnings="$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $page: $warnings"
    text="$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null)"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "man $page has no $section"
    done
    for option in $("$prefix/bin/$page" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" <<<"$text" || fail "man $page does not name $option"
    done
done
MANWIDTH=80 man -l "$prefix/share/man/man1/velmora.1.gz" 2>/dev/null |
    grep -q 'velmora --replay /usr/share/velmora/tracks/velmora-ring.nmea' ||
    fail "man velmora gives no replay of the sample track"
MANWIDTH=80 man -l "$prefix/share/man/man1/velmora.1.gz" 2>/dev/null | grep -q 'window-screenshot' ||
    fail "man velmora lists no script commands"
echo "installed tree works from $prefix"
