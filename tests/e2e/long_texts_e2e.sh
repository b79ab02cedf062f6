#!/usr/bin/env bash
# The provider's windows on long data, end to end: the local service seeded with a long game
# name, user name, board name, achievement and friend names, nine-digit points and scores, and
# the shell signed in through the login dialog, headless at pixel scale SCALE. Every screen and
# both banners are dumped and screenshot in portrait and landscape; from the dumps' bounds,
# every text stays inside its window (a row's inside the list) and clear of its neighbours, and
# values and points stand whole.
#   tests/e2e/long_texts_e2e.sh VELMORA VELMORA_SERVICE SCALE
# With VELMORA_E2E_KEEP=1 the run's directory (log, dumps, screenshots) is kept and named.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scale="$3"
work_seed="$(mktemp "${TMPDIR:-/tmp}/velmora-long-seed.XXXXXX")"
python3 - "$root/service/seed.json" "$work_seed" <<'PY'
import json, sys
seed = json.load(open(sys.argv[1]))
seed["name"] = "Velmora Track Days"
for board in seed["leaderboards"]:
    board.pop("maximum", None)  # nine-digit scores on the speed boards
seed["leaderboards"].append({"_id": "6c6f6e67000000000000000003",
                             "name": "Top speed on the Velmora Ring in the wet, club members only",
                             "order": "desc"})
seed["achievements"][0].update(
    name="Ten Thousand Kilometres Without A Single Spin",
    description="Drive ten thousand kilometres on closed tracks and never spin once.",
    points=123456789)
seed["achievements"][1]["points"] = 2500
seed["news"][2]["title"] = "Winter track days on the Velmora Ring through February"
seed["players"][0]["username"] = "Maximilian Oberhauser-Lindqvist the Younger"
seed["testAccount"]["username"] = "Alexandra Montgomery-Fitzgerald of the Ring"
json.dump(seed, open(sys.argv[2], "w"))
PY
source "$(dirname "$0")/e2e_run.sh"
e2e_begin "long-texts-$scale" "$1" "$2" --seed "$work_seed"

# A nine-digit score for the test account on the km/h board.
post_test_score 123456789

# A turn slides the banners in again: a longer wait, and a settle after the turn back too.
shot_settled() {
    shot "$1" 600
    echo settle
}
section() {
    printf 'provider %s\nsettle\nwait 500\nsettle\n' "$1"
}

{
    welcome
    sign_in
    section leaderboards
    shot_settled leaderboards
    printf 'tap 100 168\nwait 500\nsettle\n'
    shot_settled scores
    section leaderboards
    printf 'tap 100 240\nwait 500\nsettle\n'
    shot_settled scores-long
    section dashboard
    shot_settled dashboard
    section achievements
    shot_settled achievements
    section friends
    shot_settled friends
    section news
    shot_settled news
    printf 'provider post_highscore 123456789\nwait 600\n'
    shot_settled highscore
    printf 'wait 3500\nprovider unlock_achievement "Ten Thousand Kilometres Without A Single Spin" 12345678\nwait 600\n'
    shot_settled achievement-banner
    echo "quit"
} > "$work/long.script"

run_velmora long "$work/data" --scale "$scale"
rm -f "$work_seed"

python3 - "$work" <<'PY'
import re, sys
import dumps
dumps.work = sys.argv[1]
from dumps import load

def shown(node, inherited=True):
    """The nodes drawn: visible with their parents, not transparent."""
    ok = inherited and node.get("isVisible", True) and node.get("alpha", 1) > 0
    if ok:
        yield node
    for c in node.get("children", []):
        yield from shown(c, ok)

def window(dump, module):
    found = [c for c in dump["display"]["children"] if c.get("name") == module]
    return found[-1] if found else None

def overlaps(a, b, slack=2):
    return (a[0] + slack < b[2] and b[0] + slack < a[2] and
            a[1] + slack < b[3] and b[1] + slack < a[3])

NUMBER = re.compile(r"^-?[0-9][0-9,.]*$")
failed = []
def expect(ok, what):
    if not ok:
        failed.append(what)

SCREENS = {"leaderboards": "halvaneCloudLeaderboards", "scores": "halvaneCloudLeaderboardDetails",
           "scores-long": "halvaneCloudLeaderboardDetails", "dashboard": "halvaneCloudDashboard",
           "achievements": "halvaneCloudAchievements", "friends": "halvaneCloudFriends",
           "news": "halvaneNews"}
BANNERS = {"highscore": "halvaneSubmitHighscore", "achievement-banner": "halvaneUnlockAchievement"}

for o in ("portrait", "landscape"):
    for step, module in SCREENS.items():
        d = load("%s-%s.json" % (step, o))
        w = window(d, module)
        where = "%s %s" % (step, o)
        expect(w is not None, where + ": the screen is up")
        if w is None:
            continue
        nodes = list(shown(w))
        frame = [n for n in nodes if n.get("name") == "window"][0]["bounds"]
        inner = (frame[0] + 1, frame[2] - 1)
        lists = [n for n in nodes if n.get("name") == "list"]
        rows = lists[0]["bounds"] if lists else None
        in_list = set()
        if lists:
            in_list = {id(n) for n in shown(lists[0])}
        # Rows scrolled out of the list are masked: only the ones in its rectangle count.
        def drawn(n):
            b = n["bounds"]
            return id(n) not in in_list or (b[1] < rows[3] and b[3] > rows[1])
        # The home screen's portrait logo is a faint mark under its icons and labels.
        def neighbour(n):
            if n["kind"] not in ("text", "image") or not drawn(n):
                return False
            return not (n.get("name") == "logo" and n.get("alpha", 1) < 1)
        things = [n for n in nodes if neighbour(n)]
        texts = [n for n in things if n["kind"] == "text"]
        expect(len(texts) >= 4, where + ": texts shown")
        for t in texts:
            b, say = t["bounds"], where + ": " + repr(t["text"])
            expect(b[0] >= inner[0] and b[2] <= inner[1], say + " inside the window %s" % b)
            if id(t) in in_list:
                expect(b[2] <= rows[2], say + " inside the list %s" % b)
            if NUMBER.match(t["text"] or ""):
                expect(not t.get("shortened"), say + " stands whole")
            for other in things:
                if other is not t and overlaps(b, other["bounds"]):
                    expect(False, say + " meets %s %s" % (other.get("name"),
                                                          repr(other.get("text", ""))))
        all_texts = [t["text"] for t in texts]
        if step == "scores":
            expect("123,456,789" in all_texts, where + ": the nine-digit score")
        if step == "achievements":
            expect("123,456,789" in all_texts and "2,500" in all_texts, where + ": the points")
        if step in ("leaderboards", "scores", "achievements", "friends", "news"):
            title = [t for t in texts if t.get("name") == "title"]
            expect(title and not title[0].get("shortened"), where + ": the title whole")
        names = [t for t in texts if t.get("name") == "username"]
        if names:
            expect(names[0]["text"] == "Alexandra Montgomery-Fitzgerald of the Ring"
                   and names[0].get("shortened"), where + ": the whole name kept, drawn shortened")

    for step, module in BANNERS.items():
        d = load("%s-%s.json" % (step, o))
        b = window(d, module)
        where = "%s %s" % (step, o)
        expect(b is not None, where + ": the banner is up")
        if b is None:
            continue
        nodes = {n.get("name"): n for n in shown(b)}
        panel, logo = nodes["panel"]["bounds"], nodes["logo"]["bounds"]
        number, title = nodes["number"], nodes["title"]
        expect(not number.get("shortened"), where + ": the number whole")
        expect(number["bounds"][2] <= panel[2] - 2, where + ": the number inside the panel")
        expect(abs(number["bounds"][0] - (logo[0] + 40)) < 0.01, where + ": 40 after the logo")
        expect(title["bounds"][2] < logo[0], where + ": the title clear of the logo")
        expect(title["bounds"][0] >= panel[0], where + ": the title inside the panel")

if failed:
    print("\n".join("FAILED: " + f for f in failed))
    sys.exit(1)
print("long texts end to end: every check held")
PY
