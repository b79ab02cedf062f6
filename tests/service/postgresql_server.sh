#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, from Debian's postgresql package: made with initdb in
# a scratch folder, run by an unprivileged user (CI runs as root), reached only through a
# socket in that folder. "start" writes the base connection URI into URI_FILE; "stop" stops
# the server and removes the folder. SETTINGS (server options, "-c name=value ...") replace the
# tests' own, which trade durability for speed; a benchmark names a hosted server's.
#   tests/service/postgresql_server.sh start URI_FILE [SETTINGS]
#   tests/service/postgresql_server.sh stop URI_FILE
set -euo pipefail
action="$1" uri_file="$2"
# Durability is not what the tests measure.
settings="${3:--c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "postgresql_server: no PostgreSQL server (Debian's postgresql package)" >&2
    exit 1
fi
as_server() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}
stop() {
    [ -f "$uri_file.dir" ] || return 0
    local dir
    dir="$(cat "$uri_file.dir")"
    if [ -d "$dir/data" ]; then as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    rm -f "$uri_file" "$uri_file.dir"
}
case "$action" in
start)
    stop
    # A short path: the socket's name must fit in 107 bytes.
    dir="$(mktemp -d "${TMPDIR:-/tmp}/velmora-pg.XXXXXX")"
    echo "$dir" > "$uri_file.dir"
    mkdir "$dir/socket"
    if [ "$(id -u)" = 0 ]; then chown nobody:nogroup "$dir" "$dir/socket"; fi
    chmod 755 "$dir"
    if ! as_server "$bin/initdb" -D "$dir/data" -U velmora --auth=trust --encoding=UTF8 \
        --locale=C.UTF-8 -N > "$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        exit 1
    fi
    if ! as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o \
        "-c listen_addresses='' -k $dir/socket $settings" start > /dev/null; then
        cat "$dir/server.log" >&2
        exit 1
    fi
    echo "postgresql://velmora@/postgres?host=$dir/socket" > "$uri_file"
    cat "$uri_file"
    ;;
stop) stop ;;
*) echo "postgresql_server: start or stop" >&2; exit 2 ;;
esac
