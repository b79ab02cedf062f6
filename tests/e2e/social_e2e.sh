#!/usr/bin/env bash
# End-to-end runs of the shell's app scene against the local service, headless on a virtual
# clock: first sign-in, restart sign-in, simulator sign-in and share. After each run no log
# line, dump, preference or data file holds a token, a key or the test password.
#   tests/e2e/social_e2e.sh VELMORA VELMORA_SERVICE CASE
# With VELMORA_E2E_KEEP=1 the run's directory (logs, dumps, records.png) is kept and named.
set -euo pipefail
case_name="$3"
source "$(dirname "$0")/e2e_run.sh"
e2e_begin e2e "$1" "$2"
data="$work/data"

# The back-end calls from the last login on, as sorted "METHOD path" texts (they run at once,
# so the service sees them in any order; the order they are sent in is a unit test's).
calls_after_login() {
    python3 - "$1" "$2" <<'PY'
import json, sys
reqs = json.load(open(sys.argv[1]))
login = max(i for i, r in enumerate(reqs) if r["path"].endswith(sys.argv[2]))
print(json.dumps(sorted(r["method"] + " " + r["path"].lstrip("/") for r in reqs[login + 1:]
                        if not r["path"].lstrip("/").startswith("graph/"))))
PY
}

# Runs one script on the one data directory; the debug log goes to $work/NAME.log, with the
# clients' request lines, so the check below sees their masking.
run() {
    local name="$1"
    shift
    run_velmora "$name" "$data" --debug-requests "$@"
}

# Checks with python (json): check.py NAME EXPR... where each expression must hold.
check() {
    python3 - "$work" "$@" <<'PY'
import json, os, sys
import dumps
dumps.work = work = sys.argv[1]
from dumps import load, log, texts, named
import re
def rows(dump):
    row = re.compile(r"^\d+\. +.* (km/h|mph)$")
    return [t for t in texts(dump) if t and (row.match(t) or t == "No Scores loaded yet")]
sys.exit(dumps.check(sys.argv[2:], globals()))
PY
}

# Nothing outside the credential storage holds a secret: the keys and the test password of
# the settings, the Facebook token the storage holds, nor any long hex run (session tokens,
# device codes and Graph tokens are 64 or 40 hex digits).
check_secrets() {
    python3 - "$work" "$settings" "$data" <<'PY'
import json, os, re, sys
work, settings_file, data = sys.argv[1:4]
s = json.load(open(settings_file))
secrets = [s["HC_Access_Key"], s["HC_Secret_Key"], s["simulatorTestPassword"]]
cred = os.path.join(data, "credentials", "secrets.json")
if os.path.exists(cred):
    secrets += [v for v in json.load(open(cred)).values() if v and v != "-"]
files = [os.path.join(work, f) for f in os.listdir(work)
         if f.endswith((".log", ".json", ".err"))]
for d, _, names in os.walk(data):
    if os.path.abspath(d).startswith(os.path.abspath(os.path.join(data, "credentials"))):
        continue
    files += [os.path.join(d, n) for n in names]
long_hex = re.compile(r"[0-9a-f]{32,}")
bad = False
for path in files:
    text = open(path, errors="replace").read()
    for secret in secrets:
        if secret and secret in text:
            print("secret in", path); bad = True
    m = long_hex.search(text)
    if m:
        print("hex run of", len(m.group(0)), "digits in", path); bad = True
sys.exit(1 if bad else 0)
PY
}

signin_steps() {
    cat <<'EOF2'
clock 2026-12-23T12:00:00
# the disclaimer
alert 1
EOF2
    # Twelve fixes at 10 m/s (36 km/h), the top speed the boards then receive.
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "location 10"; done
    cat <<'EOF2'
settle
# RECORDS without a sign-in: the prompt, then "Login"
tap 50 65
alert 1
settle
EOF2
}

# What every signed-in start asks of the service after its login, in order.
signin_calls="['GET leaderboards/6b6d68000000000000000001/scores.json', 'GET leaderboards/6b6d68000000000000000001/scores.json', 'GET my_profile.json', 'POST leaderboards/6b6d68000000000000000001/scores.json', 'POST leaderboards/6d7068000000000000000002/scores.json']"

case "$case_name" in
first | share)
    { signin_steps; cat <<EOF2
dump $work/prompt.json
wait 5000
settle
dump $work/signed.json
tap 50 65
settle
dump $work/records.json
screenshot $work/records.png
preferences $work/prefs1.json
EOF2
    if [ "$case_name" = share ]; then cat <<EOF2
tap 283 43
dump $work/share.json
alert 1
settle
EOF2
    fi
    echo quit; } > "$work/first.script"
    run first
    check \
        "any('ABCD' in a['message'] or 'enter the code' in a['message'] for a in load('prompt.json')['alerts'])" \
        "load('signed.json')['alerts'] == []" \
        "named(load('signed.json'), 'recordsScreen')[0]['alpha'] == 0" \
        "'facebook.login called' in log('first')" \
        "'loginCloudWithFB() called' in log('first')" \
        "'User is logged in: true' in log('first')" \
        "any(l.startswith('The user profile: ') for l in log('first'))" \
        "load('prefs1.json')['facebookIDPreference'] not in ('-', '')" \
        "load('prefs1.json')['fbAccess_tokenPreference'] == '-'" \
        "named(load('records.json'), 'recordsScreen')[0]['alpha'] == 1" \
        "rows(load('records.json'))[0].startswith('1.  ')" \
        "rows(load('records.json'))[0].endswith(' km/h')" \
        "'36.00 km/h' in ' '.join(rows(load('records.json')))" \
        "os.path.getsize(os.path.join(work, 'records.png')) > 1000"
    admin GET "/admin/requests?count=100" > "$work/requests.json"
    calls_after_login "$work/requests.json" facebook_login.json > "$work/calls.json"
    check \
        "load('calls.json') == $signin_calls"
    if [ "$case_name" = share ]; then
        check \
            "load('share.json')['alerts'][-1]['title'] == 'Post score to Facebook'" \
            "load('share.json')['alerts'][-1]['message'].startswith('My top speed today: 36.00 km/h. Get Velmora for iPhone and Android and try to beat me! - ')"
        # The post reached the Graph host; the sign-in is as it was.
        admin GET /admin/state > "$work/state.json"
        check "load('state.json')['feed_posts'] == 1"
        printf 'preferences %s\nquit\n' "$work/prefs2.json" > "$work/after.script"
        run after
        check "load('prefs2.json')['facebookIDPreference'] == load('prefs1.json')['facebookIDPreference']"
    fi
    ;;
restart)
    { signin_steps; printf 'wait 5000\nsettle\npreferences %s\nquit\n' "$work/prefs1.json"; } \
        > "$work/first.script"
    run first
    cat > "$work/second.script" <<EOF2
clock 2026-12-23T12:30:00
settle
dump $work/restart.json
alert 1
tap 50 65
settle
dump $work/records.json
quit
EOF2
    run second
    admin GET "/admin/requests?count=100" > "$work/requests.json"
    calls_after_login "$work/requests.json" facebook_login.json > "$work/calls.json"
    check \
        "load('calls.json') == $signin_calls" \
        "sum(1 for r in load('requests.json') if r['path'].endswith('facebook_login.json')) == 2" \
        "'facebook.login called' in log('second')" \
        "'User is logged in: true' in log('second')" \
        "[a['title'] for a in load('restart.json')['alerts']] == [load('restart.json')['alerts'][0]['title']]" \
        "named(load('records.json'), 'recordsScreen')[0]['alpha'] == 1" \
        "rows(load('records.json'))[0].startswith('1.  ')"
    ;;
simulator)
    cat > "$work/sim.script" <<EOF2
clock 2026-12-23T12:00:00
alert 1
settle
tap 50 65
settle
dump $work/records.json
preferences $work/prefs1.json
quit
EOF2
    run sim --simulator
    admin GET "/admin/requests?count=100" > "$work/requests.json"
    calls_after_login "$work/requests.json" user_login.json > "$work/calls.json"
    check \
        "load('calls.json') == $signin_calls" \
        "not any(r['path'].endswith('facebook_login.json') for r in load('requests.json'))" \
        "'Location events not' in texts(load('records.json'))" \
        "'User is logged in: true' in log('sim')" \
        "'facebook.login called' not in log('sim')" \
        "named(load('records.json'), 'recordsScreen')[0]['alpha'] == 1" \
        "load('records.json')['alerts'] == []" \
        "rows(load('records.json'))[0].startswith('1.  ')" \
        "load('prefs1.json')['facebookIDPreference'] == '-'"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
check_secrets
echo "ok: $case_name"
