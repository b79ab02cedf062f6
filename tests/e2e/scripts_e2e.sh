#!/usr/bin/env bash
# The project's own commands as a user meets them: scripts/setup as another user after root
# ran it, and service/run-local choosing the release build and, in the foreground, showing the
# requests and leaving no folder with keys behind when it is stopped with Ctrl-C, and its
# --port reaching the service (a bad one refused before anything starts).
#   tests/e2e/scripts_e2e.sh VELMORA_SERVICE CASE      CASE: setup | choice | interrupt | port
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
service_exe="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-scripts.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case "$2" in
setup)
    # A copy of the script with one package that is not installed, and the lock file that a
    # root run leaves, which no other user may write.
    mkdir -p "$work/tree/scripts/packages" "$work/tmp"
    cp "$root/scripts/setup" "$work/tree/scripts/"
    echo "velmora-no-such-package" > "$work/tree/scripts/packages/test.txt"
    : > "$work/tmp/velmora-setup.lock"
    chmod 0444 "$work/tmp/velmora-setup.lock"
    chmod -R a+rX "$work"
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    fi
    status=0
    TMPDIR="$work/tmp" "${as_user[@]}" bash "$work/tree/scripts/setup" 2> "$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "setup ended with $status: $(cat "$work/err")"
    grep -q "apt-get install -y --no-install-recommends velmora-no-such-package" "$work/err" ||
        fail "no apt-get line: $(cat "$work/err")"
    if grep -q "Permission denied" "$work/err"; then fail "$(cat "$work/err")"; fi
    ;;
choice)
    # Two builds of a stand-in service that says which it is; the debug one is newer.
    mkdir -p "$work/tree/service"
    cp "$root/service/run-local" "$work/tree/service/"
    for preset in release debug; do
        mkdir -p "$work/tree/build/$preset/service"
        cat > "$work/tree/build/$preset/service/velmora-service" <<STANDIN
#!/usr/bin/env bash
echo $preset > "$work/started"
echo "listening 127.0.0.1:9"
echo "ca-file $work/ca.pem"
exec sleep 30
STANDIN
        chmod +x "$work/tree/build/$preset/service/velmora-service"
        sleep 0.01
    done
    "$work/tree/service/run-local" --background --dir "$work/svc" > "$work/out"
    kill "$(awk '/^pid /{print $2}' "$work/out")" 2>/dev/null || true
    [ "$(cat "$work/started")" = release ] || fail "started the $(cat "$work/started") build"
    ;;
interrupt)
    # In the foreground, with a folder of its own; Ctrl-C is SIGINT to the script.
    mkdir -p "$work/tmp"
    python3 - "$root/service/run-local" "$service_exe" "$work/tmp" <<'PY'
import os, signal, subprocess, sys, time
script, exe, tmp = sys.argv[1:]
env = dict(os.environ, TMPDIR=tmp)
proc = subprocess.Popen([script, "--exe", exe, "--fast-hash"], stdout=subprocess.PIPE, text=True,
                        env=env, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
lines = {}
deadline = time.monotonic() + 60
while "pid" not in lines and time.monotonic() < deadline:
    line = proc.stdout.readline()
    if not line:
        break
    key, _, value = line.strip().partition(" ")
    lines[key] = value
if "pid" not in lines:
    proc.kill()
    sys.exit("FAIL: run-local did not start the service: %r" % lines)
folder = lines["dir"]
if not os.path.exists(os.path.join(folder, "velmora.settings")):
    sys.exit("FAIL: no settings in " + folder)
# A request shows as it is answered, by its path alone.
import ssl, urllib.error, urllib.request
ctx = ssl.create_default_context(cafile=lines["ca-file"])
try:
    urllib.request.urlopen("https://" + lines["service"] + "/velmora-probe.json?auth_token=t0ken",
                           context=ctx, timeout=30)
except urllib.error.HTTPError:
    pass
import select
shown = proc.stdout.readline() if select.select([proc.stdout], [], [], 30)[0] else ""
if not shown.startswith("GET /velmora-probe.json ") or "t0ken" in shown:
    proc.kill()
    sys.exit("FAIL: the request shows as %r" % shown)
proc.send_signal(signal.SIGINT)
try:
    proc.wait(timeout=30)
except subprocess.TimeoutExpired:
    proc.kill()
    sys.exit("FAIL: run-local did not stop on SIGINT")
if os.path.exists(folder):
    sys.exit("FAIL: %s is left behind: %s" % (folder, os.listdir(folder)))
try:
    os.kill(int(lines["pid"]), 0)
    sys.exit("FAIL: the service still runs")
except ProcessLookupError:
    pass
PY
    ;;
port)
    # A stand-in service that keeps its arguments.
    cat > "$work/service" <<STANDIN
#!/usr/bin/env bash
printf '%s\n' "\$@" > "$work/args"
echo "listening 127.0.0.1:8443"
echo "ca-file $work/ca.pem"
exec sleep 30
STANDIN
    chmod +x "$work/service"
    "$root/service/run-local" --background --dir "$work/svc" --exe "$work/service" --port 8443 \
        > "$work/out"
    kill "$(awk '/^pid /{print $2}' "$work/out")" 2>/dev/null || true
    grep -qx -- '--port' "$work/args" && grep -A1 -x -- '--port' "$work/args" | grep -qx 8443 ||
        fail "the service was not given --port 8443: $(cat "$work/args")"
    grep -qx 'service 127.0.0.1:8443' "$work/out" || fail "no address reported: $(cat "$work/out")"
    for bad in 0 65536 http ""; do
        status=0
        "$root/service/run-local" --background --dir "$work/bad" --exe "$work/service" \
            --port "$bad" > /dev/null 2> "$work/err" || status=$?
        [ "$status" -eq 2 ] || fail "--port '$bad' ended with $status"
        grep -q -- '--port takes a port number' "$work/err" || fail "--port '$bad': $(cat "$work/err")"
    done
    ;;
*)
    fail "unknown case $2"
    ;;
esac
echo "ok: $2"
