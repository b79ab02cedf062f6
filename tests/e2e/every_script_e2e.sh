#!/usr/bin/env bash
# The screens with names in every script, end to end: the local service seeded with Arabic,
# Hebrew, Japanese and emoji names and titles of 64 to 70 characters, nine-digit points and
# scores, 1,003 friends, and the world records of players with such names; the shell signed in
# headless at pixel scale SCALE. The world records and every dashboard screen are dumped and
# screenshot in portrait and landscape; from the dumps, every world records row reads left to
# right with its value in the one column of the ASCII rows, and a banner over the dashboard
# leaves it working and lets no tap through to the app.
#   tests/e2e/every_script_e2e.sh VELMORA VELMORA_SERVICE SCALE
# With VELMORA_E2E_KEEP=1 the run's directory (log, dumps, screenshots) is kept and named.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scale="$3"
work_seed="$(mktemp "${TMPDIR:-/tmp}/velmora-scripts-seed.XXXXXX")"
python3 - "$root/service/seed.json" "$work_seed" <<'PY'
import json, sys
seed = json.load(open(sys.argv[1]))
arabic = "سائق الحلبة السريع على مضمار فيلمورا في الشتاء مع أعضاء النادي فقط"
hebrew = "נהג המסלול המהיר ביותר במסלול ולמורה בחורף עם חברי המועדון בלבד"
japanese = "ヴェルモラ・リンクで最速のドライバーは冬の雨の中でもクラブ会員だけの走行会に参加します"
seed["name"] = "ヴェルモラ 🏁"
for board in seed["leaderboards"]:
    board.pop("maximum", None)  # nine-digit scores on the speed boards
seed["leaderboards"].append({"_id": "6c6f6e67000000000000000003", "name": arabic, "order": "desc"})
seed["leaderboards"].append({"_id": "6c6f6e67000000000000000004", "name": "🏎️🏁😀 " * 9, "order": "desc"})
seed["achievements"][0].update(name=japanese, description=hebrew, points=123456789)
seed["achievements"][1].update(name="🏎️🏁😀❤️👍🏽 " * 10, description=arabic)
seed["news"][0].update(title=hebrew, text=arabic + " " + arabic)
seed["news"][1].update(title=japanese, text=japanese + japanese)
seed["players"][0]["username"] = arabic
seed["players"][1]["username"] = hebrew
seed["players"][2]["username"] = japanese
seed["testAccount"]["username"] = arabic[:66]
json.dump(seed, open(sys.argv[2], "w"), ensure_ascii=False)
PY
source "$(dirname "$0")/e2e_run.sh"
e2e_begin "every-script-$scale" "$1" "$2" --seed "$work_seed"
rm -f "$work_seed"

# Players with such names and their scores on the km/h board, and 1,000 more friends.
python3 - "$settings" "$ca" "$host" <<'PY'
import base64, json, ssl, sys, urllib.error, urllib.parse, urllib.request
settings, ca, host = sys.argv[1:4]
s = json.load(open(settings))
auth = base64.b64encode((s["HC_Access_Key"] + ":" + s["HC_Secret_Key"]).encode()).decode()
ctx = ssl.create_default_context(cafile=ca)
def call(path, params):
    req = urllib.request.Request("https://" + host + "/" + path,
                                 data=urllib.parse.urlencode(params).encode(), method="POST",
                                 headers={"Authorization": "Basic " + auth})
    try:
        return json.loads(urllib.request.urlopen(req, context=ctx, timeout=30).read())
    except urllib.error.HTTPError as e:
        sys.exit("%s: %s" % (path, e.read().decode()))
names = [("سائق الحلبة السريع", 1000), ("נהג המסלול המהיר", 555.5),
         ("サーキットの最速ドライバー", 5555.5), ("🏎️🏁😀❤️👍🏽🏎️🏁😀", 55.5),
         ("赛道上最快的车手", 123456789), ("Maximilian Oberhauser-Lindqvist", 9.999),
         ("Ann", 1000)]
for i, (name, value) in enumerate(names):
    email = "driver%d@velmora.test" % i
    call("users.json", {"email": email, "password": "pw-%d-long" % i, "username": name})
    login = call("user_sessions/user_login.json", {"login": email, "password": "pw-%d-long" % i})
    call("leaderboards/6b6d68000000000000000001/scores.json",
         {"auth_token": login["auth_token"], "value": value})
PY
prefix="$(python3 -c 'import urllib.parse; print(urllib.parse.quote("サーキット"))')"
admin POST "/admin/friends/seed?email=simulator%40velmora.test&count=1000&username_prefix=$prefix" \
    > /dev/null

section() {
    printf 'provider %s\nsettle\nwait 500\nsettle\n' "$1"
}
{
    welcome
    sign_in
    section dashboard
    shot dashboard
    # A banner over the dashboard: taps beside its controls reach nothing of the app under
    # it, during the banner and after it, and its close button still works.
    printf 'provider post_highscore 244.02\nwait 600\ntap 270 65\nwait 3500\ntap 270 65\n'
    printf 'dump %s\ntap 292 28\nwait 100\ndump %s\n' "$work/banner-gone.json" "$work/closed.json"
    section leaderboards
    shot leaderboards
    printf 'tap 100 240\nwait 500\nsettle\n'
    shot scores-arabic
    section achievements
    shot achievements
    section friends
    shot friends
    section news
    shot news
    printf 'tap 292 28\nwait 500\n'
    # The world records, signed in with Facebook through the RECORDS button.
    printf 'tap 50 65\nalert 1\nsettle\nwait 5000\nsettle\ntap 50 65\nsettle\nwait 500\n'
    printf 'dump %s\nscreenshot %s\n' "$work/records.json" "$work/records.png"
    echo "quit"
} > "$work/every.script"

run_velmora every "$work/data" --scale "$scale"

python3 - "$work" <<'PY'
import sys
import dumps
dumps.work = sys.argv[1]
from dumps import load
failed = []
def expect(ok, what):
    if not ok:
        failed.append(what)
def walk(node):
    yield node
    for c in node.get("children", []):
        yield from walk(c)
gone, closed = load("banner-gone.json"), load("closed.json")
expect(gone["alerts"] == [], "a tap beside the dashboard's controls reached the app: %s" %
       gone["alerts"])
expect(any(c.get("name") == "halvaneCloudDashboard" for c in gone["display"]["children"]),
       "the dashboard is up after the banner")
expect(not any(c.get("name") == "halvaneCloudDashboard" for c in closed["display"]["children"]),
       "the close button after the banner closed the dashboard")
d = load("records.json")
nodes = list(walk(d["display"]))
ascii_ends = [n["bounds"][2] for n in nodes if n.get("kind") == "text" and
              n.get("text", "").endswith(" km/h") and n.get("text", "").isascii() and
              len(n["text"]) > 20 and n["text"].endswith("1000.00 km/h")]
rests = [n for n in nodes if n.get("name") == "rest"]
expect(ascii_ends, "an ASCII world records row")
expect(len(rests) >= 4, "the rows of the other scripts drawn field by field: %d" % len(rests))
for r in rests:
    if r["text"].endswith(" 1000.00 km/h") and ascii_ends:
        expect(abs(r["bounds"][2] - ascii_ends[0]) < 0.01, "value column %s" % r["bounds"])
for n in nodes:
    if n.get("name") == "rank":
        expect(n["bounds"][0] == 10 or abs(n["bounds"][0] - 10) < 0.01, "rank at the left")
if failed:
    print("\n".join(failed))
    sys.exit(1)
print("world records rows in every script line up")
PY
