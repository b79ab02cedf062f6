# Sourced by the end-to-end scripts: a scratch directory and a fresh local service for one
# run, stopped and removed when the script exits, and the shell run on one script.
#   source "$(dirname "$0")/e2e_run.sh"
#   e2e_begin lists "$1" "$2" [OPTION]  # sets $velmora, $work, and the service's $settings,
#                                       # $host and $ca (service/local_service.sh); options go
#                                       # to the service (--seed FILE)
#   run_velmora NAME DATA_DIR [OPTION]  # runs $work/NAME.script; its log in $work/NAME.log
# With VELMORA_E2E_KEEP=1 the run's directory (logs, dumps, screenshots) is kept and named.
source "$(dirname "${BASH_SOURCE[0]}")/../../service/local_service.sh"
# The scripts' Python checks import dumps.py from here.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"

e2e_end() {
    stop_local_service
    if [ -n "${VELMORA_E2E_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

e2e_begin() {
    velmora="$2"
    work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-$1.XXXXXX")"
    trap e2e_end EXIT
    start_local_service "$work" "$3" --fast-hash "${@:4}"
}

# The app scene, headless, with the service's settings; a failed run shows its output.
run_velmora() {
    local name="$1" data="$2"
    shift 2
    timeout 200 "$velmora" --headless --scene app --data-dir "$data" --settings "$settings" \
        --script "$work/$name.script" "$@" > "$work/$name.log" 2> "$work/$name.err" || {
        echo "velmora failed in $name:" >&2
        cat "$work/$name.err" "$work/$name.log" >&2
        exit 1
    }
}
