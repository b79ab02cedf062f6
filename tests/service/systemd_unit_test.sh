#!/usr/bin/env bash
# The system service's unit, as systemd reads it where no systemd runs: no unknown key, no
# missing program, and its protections rated safe.
#   tests/service/systemd_unit_test.sh UNIT
set -euo pipefail
unit="$1"
out="$(systemd-analyze verify --man=no "$unit" 2>&1)" || { echo "$out" >&2; exit 1; }
if [ -n "$out" ]; then
    echo "systemd-analyze verify: $out" >&2
    exit 1
fi
rating="$(systemd-analyze security --offline=yes "$unit" 2>&1 | grep 'Overall exposure level')"
case "$rating" in
    *" OK "* | *" SAFE "*) echo "$rating" ;;
    *) echo "the unit is exposed: ${rating:-no rating}" >&2; exit 1 ;;
esac
