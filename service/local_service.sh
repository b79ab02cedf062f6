# Sourced by scripts/demo and the end-to-end tests: the one way they start a fresh local
# service for a run (service/run-local in the background, database and keys under WORK/service)
# and stop it when the script exits, and the admin calls they make to it.
#   source service/local_service.sh
#   start_local_service "$work" "$service_exe" [run-local options, e.g. --fast-hash]
#   trap stop_local_service EXIT
#   # then: $service_pid, $settings (the app's settings file), $host (127.0.0.1:PORT), $ca
#   admin GET /admin/state > state.json
service_pid=""
stop_local_service() {
    if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
}

start_local_service() {
    local work="$1" exe="$2" root
    shift 2
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    "$root/service/run-local" --background --dir "$work/service" --exe "$exe" "$@" \
        > "$work/run-local.txt"
    service_pid="$(awk '/^pid /{print $2}' "$work/run-local.txt")"
    settings="$(awk '/^settings /{print $2}' "$work/run-local.txt")"
    host="$(awk '/^service /{print $2}' "$work/run-local.txt")"
    ca="$work/service/ca.pem"
}

# An admin call of the service: admin METHOD PATH, its answer on standard output.
admin() {
    python3 - "$settings" "$ca" "$host" "$1" "$2" <<'PY'
import base64, json, ssl, sys, urllib.request
settings, ca, host, method, path = sys.argv[1:6]
s = json.load(open(settings))
auth = base64.b64encode((s["HC_Access_Key"] + ":" + s["HC_Secret_Key"]).encode()).decode()
req = urllib.request.Request("https://" + host + path, method=method,
                             headers={"Authorization": "Basic " + auth})
ctx = ssl.create_default_context(cafile=ca)
print(urllib.request.urlopen(req, context=ctx, timeout=30).read().decode())
PY
}
