#!/usr/bin/env bash
# A sign-in with 1,000 friends killed (SIGKILL) at random moments, through the shell's app scene
# against the local service: whatever the moment, the cache file is whole JSON or not there,
# and the next start comes up without an alert, signed in by itself when the sign-in had been
# kept, with every friend's profile once it settles.
#   tests/e2e/kill_e2e.sh VELMORA VELMORA_SERVICE [ROUNDS]
# With VELMORA_E2E_KEEP=1 the run's directory (logs, dumps) is kept and named.
set -euo pipefail
source "$(dirname "$0")/e2e_run.sh"
e2e_begin kill "$1" "$2"
rounds=${3:-4}
email="fleet@velmora.test"
password="K1ll-Lap-Fleet"
python3 - "$settings" "$ca" "$host" "$email" "$password" <<'PY'
import base64, json, ssl, sys, urllib.parse, urllib.request
settings, ca, host, email, password = sys.argv[1:]
s = json.load(open(settings))
auth = base64.b64encode((s["HC_Access_Key"] + ":" + s["HC_Secret_Key"]).encode()).decode()
ctx = ssl.create_default_context(cafile=ca)
def post(path, **params):
    req = urllib.request.Request(f"https://{host}/{path}", data=urllib.parse.urlencode(params).encode(),
                                 headers={"Authorization": "Basic " + auth})
    return json.load(urllib.request.urlopen(req, context=ctx, timeout=60))
post("users.json", username="Fleet", first_name="Fleet", last_name="Owner", email=email,
     password=password)
assert post("admin/friends/seed", email=email, count=1000)["friends"] == 1000
PY

# The login dialog, then the sign-in's answers with the clock moving, so that the coalesced
# writes of the cache file happen all along.
{
    printf 'clock 2026-12-23T12:00:00\nalert 1\nsettle\nprovider friends\ntap 160 337\n'
    printf 'type 1 %s\ntype 2 %s\ntap 255 196\n' "$email" "$password"
    for _ in $(seq 400); do printf 'wait 20\n'; done
    printf 'settle\nwait 300\nquit\n'
} > "$work/signin.script"
printf 'clock 2026-12-23T13:00:00\nalert 1\nsettle\nprovider friends\nsettle\nwait 300\nsettle\nwait 300\ndump %s\nquit\n' \
    "$work/recovered.json" > "$work/recover.script"

# The runs that are killed never reach a sanitizer build's leak check at exit, so they run
# without it and with the fast unwinder (memory errors are still caught): a full unwind on
# every allocation made a sanitized run of this test take minutes. The whole sign-in that
# times them runs alike, so that the kills fall where they should; the recovering starts keep
# the checks.
killed_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:detect_leaks=0"

# One whole sign-in first: how long it takes on this machine, so that the kills fall within it.
began=$(date +%s.%N)
ASAN_OPTIONS=$killed_asan run_velmora signin "$work/data-whole"
took=$(python3 -c "print($(date +%s.%N) - $began)")

for round in $(seq "$rounds"); do
    data="$work/data-$round"
    ASAN_OPTIONS=$killed_asan "$velmora" --headless --scene app --data-dir "$data" --settings "$settings" \
        --script "$work/signin.script" > "$work/signin-$round.log" 2>&1 &
    pid=$!
    # Anywhere from the start-up to the end of the sign-in's answers.
    sleep "$(python3 -c "import random; print(round(random.uniform(0.05, 0.95) * $took, 3))")"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "round $round: killed $(grep -c . "$work/signin-$round.log") log lines in (a whole sign-in: $(grep -c . "$work/signin.log"))"
    python3 - "$data/documents/cData" <<'PY'
import json, os, sys
path = sys.argv[1]
if os.path.exists(path):
    record = json.load(open(path))
    assert isinstance(record, dict), "the cache file is not a JSON object"
PY
    cp "$work/recover.script" "$work/recover-$round.script"
    run_velmora "recover-$round" "$data"
    mv "$work/recovered.json" "$work/recovered-$round.json"
    python3 - "$work/recovered-$round.json" "$data/documents/cData" <<'PY'
import json, os, sys
import dumps
dump = json.load(open(sys.argv[1]))
assert dump["alerts"] == [], dump["alerts"]
shown = dumps.texts(dump)
if "FRIENDS" in shown:
    record = json.load(open(sys.argv[2]))
    profiles = record["_friendDetailsCache"]
    assert len(profiles) == 1000 and all("username" in p for p in profiles.values()), \
        "not every friend's profile is cached"
else:
    assert "Welcome!" in shown, "neither signed in nor the welcome dialog"
documents = os.path.dirname(sys.argv[2])
left = [n for n in os.listdir(documents) if n.startswith("cData.tmp-")]
assert not left, f"interrupted writes left {left}"
PY
done
echo "ok"
