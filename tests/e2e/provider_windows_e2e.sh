#!/usr/bin/env bash
# The provider's windows end to end, through the shell's app scene against the local service,
# headless on a virtual clock: `provider leaderboards` while signed out puts up the welcome
# dialog; a new account is registered in the register dialog, which logs in and opens the
# requested section; a restart signs in again by itself without any dialog; a second device
# logs in with the login dialog. Screenshots in portrait (320 x 568) and landscape (568 x 320)
# on the way. The typed password reaches no log, dump, screenshot name or data file.
#   tests/e2e/provider_windows_e2e.sh VELMORA VELMORA_SERVICE
# With VELMORA_E2E_KEEP=1 the run's directory (logs, dumps, screenshots) is kept and named.
set -euo pipefail
source "$(dirname "$0")/e2e_run.sh"
e2e_begin windows "$1" "$2"
password="Gr1d-W4lk-$RANDOM"
email="rider$RANDOM@velmora.test"

check() {
    python3 - "$work" "$@" <<'PY'
import json, os, sys
import dumps
dumps.work = work = sys.argv[1]
from dumps import load, log, texts, named
def fields(dump):
    return dump["textFields"]
def requests(name):
    return [l for l in log(name) if "user_login.json" in l or "users.json" in l]
# The requested section: the leaderboards screen, or in a build without it the provider's
# word that it has none; either way no dialog is left.
def landed(dump, name):
    no_dialog = not any(t in texts(dump) for t in ("Welcome!", "Register", "Login")) \
        and fields(dump) == []
    screen = "LEADERBOARDS" in texts(dump) or \
        "halvaneGameProvider: this build has no halvaneCloudLeaderboards" in log(name)
    return no_dialog and screen
def png(name):
    with open(os.path.join(work, name), "rb") as f:
        head = f.read(24)
    return head[:8] == b"\x89PNG\r\n\x1a\n" and \
        (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
sys.exit(dumps.check(sys.argv[2:], globals()))
PY
}

# Where the windows stand (portrait 320 x 568, landscape 568 x 320): the welcome dialog's
# "Register a new account" and "Login", and the action texts at the lower right of the panels.
cat > "$work/first.script" <<EOF
clock 2026-12-23T12:00:00
# the disclaimer
alert 1
settle
provider leaderboards
dump $work/welcome.json
screenshot $work/welcome_portrait.png
orientation landscapeLeft
dump $work/welcome_landscape.json
screenshot $work/welcome_landscape.png
tap 284 162
dump $work/register_landscape.json
type 1 Rider
type 2 $password
type 3 $email
screenshot $work/register_landscape.png
orientation portrait
dump $work/register.json
type 1 Rider
type 2 $password
type 3 $email
dump $work/register_typed.json
screenshot $work/register_portrait.png
tap 245 216
settle
wait 100
settle
dump $work/signed_in.json
provider dashboard
dump $work/dashboard.json
screenshot $work/dashboard_portrait.png
orientation landscapeRight
screenshot $work/dashboard_landscape.png
tap 540 28
provider post_highscore 12345
wait 600
screenshot $work/highscore_landscape.png
orientation portrait
wait 600
screenshot $work/highscore_portrait.png
dump $work/highscore.json
quit
EOF
run_velmora first "$work/data" --debug-requests
check \
    "load('welcome.json')['alerts'] == []" \
    "texts(load('welcome.json'))[-5:] == ['Welcome!', 'New to Halvane Cloud?', 'Register a new account', 'Already registered?', 'Login'] or texts(load('welcome.json'))[-6:] == ['Welcome!', 'New to Halvane Cloud?', 'Register a new account', 'Already registered?', 'Login', 'Login with Facebook']" \
    "named(load('welcome.json'), 'overlay')[0]['isVisible']" \
    "named(load('welcome.json'), 'panel')[0]['bounds'] == [20, 134, 300, 434]" \
    "named(load('welcome_landscape.json'), 'panel')[0]['bounds'] == [60, 60, 508, 260]" \
    "named(load('welcome_landscape.json'), 'overlay')[0]['bounds'][2:] == [568, 320]" \
    "named(load('register_landscape.json'), 'panel')[0]['bounds'] == [60, 20, 508, 220]" \
    "[f['isSecure'] for f in fields(load('register.json'))] == [False, True, False]" \
    "[f['text'] for f in fields(load('register.json'))] == ['', '', '']" \
    "fields(load('register_typed.json'))[0]['text'] == 'Rider'" \
    "fields(load('register_typed.json'))[1]['text'] == '\u2022' * len('$password')" \
    "any(l.startswith('Halvane Cloud: ') and 'users.json' in l for l in log('first'))" \
    "any(l.startswith('Halvane Cloud: ') and 'user_login.json' in l for l in log('first'))" \
    "load('signed_in.json')['alerts'] == []" \
    "landed(load('signed_in.json'), 'first')" \
    "texts(load('dashboard.json'))[-4:] == ['Achievements', 'Leaderboards', 'Friends', 'News']" \
    "'New Highscore!!!' in texts(load('highscore.json')) and '12,345' in texts(load('highscore.json'))" \
    "png('welcome_portrait.png') == (320, 568)" \
    "png('welcome_landscape.png') == (568, 320)" \
    "png('dashboard_landscape.png') == (568, 320)"

# A restart: the session restore signs in by itself; the welcome dialog stands only while
# that sign-in is on its way.
cat > "$work/second.script" <<EOF
clock 2026-12-23T12:30:00
alert 1
settle
provider leaderboards
dump $work/restoring.json
settle
wait 100
settle
dump $work/restored.json
screenshot $work/restored.png
quit
EOF
run_velmora second "$work/data" --debug-requests
check \
    "'Welcome!' in texts(load('restoring.json'))" \
    "named(load('restoring.json'), 'activityIndicator')[0]['alpha'] == 1" \
    "load('restored.json')['alerts'] == []" \
    "landed(load('restored.json'), 'second')" \
    "named(load('restored.json'), 'activityIndicator')[0]['alpha'] == 0" \
    "any('user_login.json' in l for l in log('second'))" \
    "not any('users.json' in l for l in log('second'))"

# Another device: the login dialog with the account just registered.
cat > "$work/third.script" <<EOF
clock 2026-12-23T13:00:00
alert 1
settle
provider leaderboards
tap 160 337
dump $work/login.json
screenshot $work/login_portrait.png
type 1 $email
type 2 $password
tap 255 196
settle
wait 100
settle
dump $work/logged_in.json
quit
EOF
run_velmora third "$work/data2" --debug-requests
check \
    "texts(load('login.json'))[-4:] == ['Login', 'Email:', 'Password:', 'Login']" \
    "named(load('login.json'), 'panel')[0]['bounds'] == [20, 20, 300, 220]" \
    "load('logged_in.json')['alerts'] == []" \
    "landed(load('logged_in.json'), 'third')"

# The typed password is nowhere but in the credential storage.
if grep -rl -- "$password" "$work"/*.log "$work"/*.json "$work"/*.err \
    $(find "$work/data" "$work/data2" -type f -not -path '*/credentials/*'); then
    echo "the password was found in the files above" >&2
    exit 1
fi
echo "ok"
