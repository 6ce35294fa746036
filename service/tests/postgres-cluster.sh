#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests, reached only through a
# Unix socket in its own temporary folder (no TCP port to collide with).
#
#   postgres-cluster.sh start STATE_DIR   initdb + start; writes STATE_DIR/url
#   postgres-cluster.sh stop STATE_DIR    stops the cluster and deletes it
#
# Run as root, the cluster runs as the unprivileged `postgres` user (initdb
# refuses root); otherwise as the calling user. Any failure exits non-zero
# with the server's log, so the tests that need the cluster fail loudly.
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
bin=${TALLYHOLD_PG_BIN:-/usr/lib/postgresql/15/bin}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state/folder" ] || return 0
  local folder
  folder=$(cat "$state/folder")
  if [ -f "$folder/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$folder"
  rm -f "$state/folder" "$state/url"
}

case "$action" in
start)
  if [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL 15 is not installed ($bin/initdb missing): run scripts/install-deps.sh" >&2
    exit 1
  fi
  mkdir -p "$state"
  stop_cluster  # a cluster left over by an interrupted run
  folder=$(mktemp -d /tmp/tallyhold-pg.XXXXXX)
  echo "$folder" >"$state/folder"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
  chmod 700 "$folder"
  if ! as_owner "$bin/initdb" -D "$folder/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
    >"$folder/initdb.log" 2>&1; then
    cat "$folder/initdb.log" >&2
    stop_cluster
    exit 1
  fi
  # Durability is traded for speed: the cluster lives for one test run.
  if ! as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $folder -c max_connections=300 -c fsync=off \
        -c synchronous_commit=off -c full_page_writes=off" start >/dev/null; then
    echo "the test PostgreSQL cluster did not start:" >&2
    cat "$folder/server.log" >&2 || true
    stop_cluster
    exit 1
  fi
  chmod 711 "$folder"  # the socket must be reachable by the tests' user
  echo "postgresql://postgres@/postgres?host=$folder" >"$state/url"
  echo "PostgreSQL test cluster: $(cat "$state/url")"
  ;;
stop)
  stop_cluster
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
