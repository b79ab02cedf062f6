# Sourced by the packaging tests: a scratch folder for one run, removed when the script exits
# together with the service it started, and the one way a check fails.
#   source "$(dirname "$0")/packaging_run.sh"
#   packaging_begin developer         # sets $work, a fresh folder
#   service_pid=$!                    # a service started in the background: stopped at exit
#   [ -e "$file" ] || fail "$file is not installed"
service_pid=""

packaging_end() {
    if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}

packaging_begin() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-$1.XXXXXX")"
    trap packaging_end EXIT
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
