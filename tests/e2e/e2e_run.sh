# Sourced by the end-to-end scripts: a scratch directory and a fresh local service for one
# run, stopped and removed when the script exits, the shell run on one script, and the steps
# that the provider's runs share.
#   source "$(dirname "$0")/e2e_run.sh"
#   e2e_begin lists "$1" "$2" [OPTION]  # sets $velmora, $work, and the service's $settings,
#                                       # $host and $ca (service/local_service.sh); options go
#                                       # to the service (--seed FILE; default: the
#                                       # service's seed without board maxima)
#   run_velmora NAME DATA_DIR [OPTION]  # runs $work/NAME.script; its log in $work/NAME.log
#   post_test_score VALUE               # the test account's score on the km/h board
#   welcome                             # prints the script lines of a run's start, up to
#   sign_in                             # the welcome dialog, and of the login dialog's
#                                       # sign-in with the test account
#   shot NAME [MS]                      # prints the script lines of NAME's dumps and
#                                       # screenshots in portrait and landscape
# With VELMORA_E2E_KEEP=1 the run's directory (logs, dumps, screenshots) is kept and named.
source "$(dirname "${BASH_SOURCE[0]}")/../../service/local_service.sh"
# The scripts' Python checks import dumps.py from here.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"

e2e_end() {
    stop_local_service
    if [ -n "${VELMORA_E2E_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

e2e_begin() {
    velmora="$(realpath "$2")" # absolute: a script may run the shell from another directory
    work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-$1.XXXXXX")"
    trap e2e_end EXIT
    # The runs show scores of every width on the speed boards: without a seed of their own,
    # the service's seed without the boards' maxima.
    local seed=()
    if [[ " ${*:4} " != *" --seed "* ]]; then
        seed=(--seed "$work/seed.json")
        unlimited_seed "$(dirname "${BASH_SOURCE[0]}")/../../service/seed.json" "$work/seed.json"
    fi
    start_local_service "$work" "$3" --fast-hash "${seed[@]}" "${@:4}"
}

# unlimited_seed FROM TO: the seed FROM with no maximum on any board, written to TO.
unlimited_seed() {
    python3 - "$1" "$2" <<'PY'
import json, sys
seed = json.load(open(sys.argv[1]))
for board in seed["leaderboards"]:
    board.pop("maximum", None)
json.dump(seed, open(sys.argv[2], "w"))
PY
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

# A score for the test account on the km/h board, through the service's own interface.
post_test_score() {
    python3 - "$settings" "$ca" "$host" "$1" <<'PY'
import base64, json, ssl, sys, urllib.parse, urllib.request
settings, ca, host, value = sys.argv[1:5]
s = json.load(open(settings))
auth = base64.b64encode((s["HC_Access_Key"] + ":" + s["HC_Secret_Key"]).encode()).decode()
ctx = ssl.create_default_context(cafile=ca)
def call(path, params):
    req = urllib.request.Request("https://" + host + "/" + path,
                                 data=urllib.parse.urlencode(params).encode(), method="POST",
                                 headers={"Authorization": "Basic " + auth})
    return json.loads(urllib.request.urlopen(req, context=ctx, timeout=30).read())
login = call("user_sessions/user_login.json",
             {"login": "simulator@velmora.test", "password": s["simulatorTestPassword"]})
call("leaderboards/6b6d68000000000000000001/scores.json",
     {"auth_token": login["auth_token"], "value": value})
PY
}

# welcome: the script lines that start a run: the clock set, the disclaimer closed, and the
# leaderboards asked for while signed out, which puts up the welcome dialog.
welcome() {
    cat <<EOF
clock 2026-12-20T10:00:00
wait 500
alert 1
wait 100
provider leaderboards
settle
wait 500
EOF
}

# sign_in: the script lines of a sign-in through the login dialog that the welcome dialog's
# "Login" opens: the test account's e-mail and password (from the service's settings), the
# dialog's "Login", and the sign-in's answers settled.
sign_in() {
    local password
    password="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["simulatorTestPassword"])' "$settings")"
    cat <<EOF
tap 160 337
wait 100
type 1 simulator@velmora.test
type 2 $password
tap 252 196
settle
wait 500
settle
wait 500
settle
EOF
}

# shot NAME [MS]: the script lines of a dump and a screenshot in portrait, then the same turned
# to landscape, and turned back. A turn builds the screen again (it downloads the game logo
# again, slides a banner in again): each turn waits MS (50 unless given), and the landscape
# dump and screenshot come after a settle.
shot() {
    local wait="${2:-50}"
    cat <<EOF
dump $work/$1-portrait.json
screenshot $work/$1-portrait.png
orientation landscapeLeft
wait $wait
settle
dump $work/$1-landscape.json
screenshot $work/$1-landscape.png
orientation portrait
wait $wait
EOF
}
