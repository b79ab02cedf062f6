#!/usr/bin/env bash
# A rising today's record reaches both leaderboards: the app runs headless in the simulator
# (signed in with the service's test account) on a fresh local service; ten samples of
# 10 m/s, one more, then ten of 20 m/s raise the record through 10, 12.5, 15, 17.5 and 20 m/s.
# Every rise is submitted in km/h (x 3.6) and in mph (x 2.25); the boards then hold 72 km/h
# and 45 mph, and the world records list shows them.
#   tests/e2e/records_e2e.sh VELMORA VELMORA_SERVICE
set -euo pipefail
source "$(dirname "$0")/e2e_run.sh"
e2e_begin records "$1" "$2"

{
    echo "clock 2026-12-23T10:00:00"
    echo "settle"
    echo "alert 1"
    for _ in $(seq 11); do echo "location 10"; done
    echo "settle"
    for _ in $(seq 10); do echo "location 20"; done
    echo "settle"
    echo "tap 50 65"
    echo "settle"
    echo "dump $work/dump.json"
    echo "quit"
} > "$work/run.script"
run_velmora run "$work/data" --simulator

python3 - "$settings" "$ca" "$host" "$work/dump.json" <<'PY'
import base64, json, ssl, sys, urllib.request
settings, ca, host, dump_file = sys.argv[1:]
s = json.load(open(settings))
auth = base64.b64encode((s["HC_Access_Key"] + ":" + s["HC_Secret_Key"]).encode()).decode()
ctx = ssl.create_default_context(cafile=ca)
def admin(path):
    req = urllib.request.Request("https://" + host + path, headers={"Authorization": "Basic " + auth})
    return json.load(urllib.request.urlopen(req, context=ctx, timeout=30))

failures = []
def expect(ok, what):
    if not ok:
        failures.append(what)

requests = admin("/admin/requests?count=500")
def submitted(board):
    path = "/leaderboards/%s/scores.json" % board
    return sorted(float(r["params"]["value"]) for r in requests
                  if r["method"] == "POST" and r["path"] == path and r["status"] < 300)
# The completed login submits the stored record (0); the day's first sample sets today's
# record to 0 (the window still fills); then the rises.
kmh, mph = submitted(s["kmhLeaderboardId"]), submitted(s["mphLeaderboardId"])
expect(kmh == [0, 0, 36, 45, 54, 63, 72], "km/h values %s" % kmh)
expect(mph == [0, 0, 22.5, 28.125, 33.75, 39.375, 45], "mph values %s" % mph)

state = admin("/admin/state")
boards = {b["_id"]: b for b in state["leaderboards"]}
for board in (s["kmhLeaderboardId"], s["mphLeaderboardId"]):
    expect(boards[board]["scores"] == 7, "scores on %s: %s" % (board, boards[board]))
    expect(boards[board]["entries"] == 1, "entries on %s: %s" % (board, boards[board]))

from dumps import walk
texts = [n.get("text", "") for n in walk(json.load(open(dump_file))["display"])]
expect(any(t.endswith(" 72.00 km/h") and t.startswith("1.  ") for t in texts),
       "no world records row with 72.00 km/h")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("both boards got every rise; best 72 km/h and 45 mph")
PY
