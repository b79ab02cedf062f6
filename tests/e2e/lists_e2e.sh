#!/usr/bin/env bash
# The dashboard's list screens end to end, through the shell's app scene against the local
# service, headless on a virtual clock: `provider leaderboards` while signed out, the sign-in
# with the login dialog, a board's scores and back, the dashboard, the achievements, friends
# and news screens, a friend removed through the delete popup, and the close button. Every
# step is dumped and screenshot in portrait (320 x 568) and, turned, in landscape (568 x 320).
# The shell runs on a data directory given relative to its working directory.
#   tests/e2e/lists_e2e.sh VELMORA VELMORA_SERVICE
# With VELMORA_E2E_KEEP=1 the run's directory (log, dumps, screenshots) is kept and named.
set -euo pipefail
source "$(dirname "$0")/e2e_run.sh"
e2e_begin lists "$1" "$2"

# A score for the test account on the km/h board.
post_test_score 1234567

{
    welcome
    shot 01-welcome
    # "Login", the e-mail and password, then the dialog's "Login"
    sign_in
    cat <<EOF
# The sign-in's answers come in any order, and the list is shown again only at the sixth of
# the seven: the game's name and logo may come last. Shown again, it holds everything.
provider leaderboards
settle
wait 500
settle
EOF
    shot 02-leaderboards
    cat <<EOF
# the first board's scores, and back with the logo button
tap 100 168
wait 500
settle
EOF
    shot 03-scores
    echo "tap 68 66"
    echo "wait 500"
    echo "settle"
    shot 04-leaderboards-again
    echo "tap 68 66"
    echo "wait 500"
    shot 05-dashboard
    echo "tap 150 98"
    echo "wait 500"
    shot 06-achievements
    echo "tap 68 66"
    echo "wait 500"
    echo "tap 125 346"
    echo "wait 500"
    shot 07-friends
    echo "# the first friend's delete button"
    echo "tap 230 169"
    echo "wait 100"
    shot 08-popup
    cat <<EOF
# confirm: removed, the list asked for again and its profiles
tap 120 304
settle
wait 100
settle
wait 100
settle
EOF
    shot 09-friend-removed
    echo "tap 68 66"
    echo "wait 500"
    echo "tap 115 470"
    echo "wait 500"
    shot 10-news
    echo "tap 292 28"
    echo "wait 100"
    shot 11-closed
    echo "quit"
} > "$work/lists.script"

# A data directory given relative to the working directory: the downloaded game logo is still
# found where it was stored.
# The clients' request lines are on its log, so the check below sees their masking.
(cd "$work" && run_velmora lists data --debug-requests)
admin GET /admin/state > "$work/state.json"

python3 - "$work" "$settings" <<'PY'
import json, os, sys
import dumps
work, settings = sys.argv[1:3]
dumps.work = work
from dumps import load, texts, named
def screens(d):
    return [c.get("name") for c in d["display"]["children"]
            if (c.get("name") or "").startswith("halvane")]
def text_of(d, name):
    found = named(d, name)
    return found[0].get("text") if found else None
failed = []
def expect(ok, what):
    if not ok:
        failed.append(what)

LIST = {"portrait": ([21, 150, 299, 452], "cloud_assets/mask-portrait.png"),
        "landscape": ([21, 127, 459, 289], "cloud_assets/mask-320x366.png")}
for o in ("portrait", "landscape"):
    d = lambda step: load("%s-%s.json" % (step, o))
    expect("Welcome!" in texts(d("01-welcome")), o + ": the welcome dialog while signed out")

    b = d("02-leaderboards")
    expect(screens(b) == ["halvaneCloudLeaderboards"], o + ": the list after the sign-in")
    lst = named(b, "list")
    expect(lst and lst[0]["bounds"][:2] == LIST[o][0][:2], o + ": the list's place")
    expect(lst and lst[0].get("mask") == LIST[o][1], o + ": the list's mask")
    for t in ("Top speed (km/h)", "Top speed (mph)", "LEADERBOARDS", "Simulator", "Velmora"):
        expect(t in texts(b), o + ": " + t)
    expect(named(b, "gameLogo"), o + ": the downloaded game logo")

    s = d("03-scores")
    expect(screens(s) == ["halvaneCloudLeaderboardDetails"], o + ": the scores screen")
    expect(text_of(s, "title") == "Top speed (km/h)", o + ": the board's name as title")
    expect("1,234,567" in texts(s) and "Simulator" in texts(s), o + ": the score row")
    expect(screens(d("04-leaderboards-again")) == ["halvaneCloudLeaderboards"], o + ": back")
    expect(screens(d("05-dashboard")) == ["halvaneCloudDashboard"], o + ": the dashboard")

    a = d("06-achievements")
    expect(screens(a) == ["halvaneCloudAchievements"], o + ": achievements")
    for t in ("First Lap", "Century", "Regular", "10", "25", "50"):
        expect(t in texts(a), o + ": achievement " + t)

    f = d("07-friends")
    expect(screens(f) == ["halvaneCloudFriends"], o + ": friends")
    for t in ("Ayla Brandt", "Jonas Weir", "Mei Okafor"):
        expect(t in texts(f), o + ": friend " + t)
    expect(text_of(f, "friendsCounter") == "3", o + ": three friends counted")
    expect("Remove this friend?" in texts(d("08-popup")), o + ": the popup")
    r = d("09-friend-removed")
    expect("Ayla Brandt" not in texts(r), o + ": the removed friend is gone")
    expect("Jonas Weir" in texts(r) and "Mei Okafor" in texts(r), o + ": the others stay")
    expect(text_of(r, "friendsCounter") == "2", o + ": two friends counted")
    expect("Remove this friend?" not in texts(r), o + ": the popup closed")

    n = d("10-news")
    expect(screens(n) == ["halvaneNews"], o + ": news")
    expect("Welcome to Velmora" in texts(n), o + ": a news title")
    expect(text_of(n, "newsCounter") == "2", o + ": two unread of three")

    c = d("11-closed")
    expect(screens(c) == [], o + ": closed")
    expect(not named(c, "overlay")[0]["isVisible"], o + ": the overlay hidden")

expect(not [l for l in dumps.log("lists") if "Image not found" in l],
       "every picture found, the downloaded game logo too")
s = json.load(open(settings))
for name in os.listdir(work):
    if name.endswith((".log", ".json", ".err")):
        expect(s["simulatorTestPassword"] not in open(os.path.join(work, name)).read(),
               "the password in " + name)
if failed:
    print("\n".join("FAILED: " + f for f in failed))
    sys.exit(1)
print("lists end to end: every check held")
PY
