#!/usr/bin/env bash
# scripts/package-test where no Debian root can be made (an unprivileged user): it says so
# plainly, names why, and ends with status 0 before it builds anything.
#   no_root_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
# A copy in a folder of its own that the unprivileged user can reach, wherever the sources are.
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-no-root.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$source/scripts/package-test" "$work/scripts/"
chmod -R a+rX "$work"
run=("$work/scripts/package-test")
if [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
fi
status=0
err="$("${run[@]}" 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: ended with status $status: $err" >&2; exit 1; }
grep -q 'NOT RUN: no clean Debian 12 root can be made here: debootstrap and chroot need root' \
    <<<"$err" || { echo "FAIL: it did not say why: $err" >&2; exit 1; }
echo "package-test says: $err"
