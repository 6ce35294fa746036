#!/usr/bin/env bash
# Load test of the reference service on loopback: 50 clans of 10,000 stock
# rows, 32 connections for 60 s with wrk, 90 % reads (stock and transfer
# lists) and 10 % writes (stock additions, stock edits, transfer
# acceptances). Prints requests/s, p50/p99 and the errors, then checks that
# the stock totals are exactly what the acknowledged writes produced.
#
#   service/bench/load-test.sh [--service BIN] [--db PATH-or-URL] [--clans N]
#                              [--rows N] [--connections N] [--seconds N]
#
# --db is passed to the service as it is: an SQLite file (default: a fresh one
# in a temporary folder) or a postgresql:// URL of an empty database. The
# stock rows are bulk-loaded with one SQL statement through the store's own
# client (sqlite3 or psql); everything else goes through the service's
# interface. Not part of scripts/test.sh: it takes minutes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
service=$here/../../build/service/tallyhold-service
db=
clans=50
rows=10000
connections=32
seconds=60

while (($#)); do
  case $1 in
    --service) service=$2; shift 2 ;;
    --db) db=$2; shift 2 ;;
    --clans) clans=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
for n in "$clans" "$rows" "$connections" "$seconds"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "counts and times must be positive whole numbers" >&2; exit 2; }
done
command -v wrk >/dev/null || { echo "wrk is needed (Debian package wrk; scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$service" ] || { echo "no service binary at $service (build it first)" >&2; exit 1; }

work=$(mktemp -d)
if [ -z "$db" ]; then
  db=$work/load.sqlite
elif [[ $db != postgres* && -e $db ]]; then
  echo "$db exists: the load test needs a database of its own" >&2
  exit 1
fi
if [[ $db == postgres* ]]; then
  command -v psql >/dev/null || { echo "psql is needed for a PostgreSQL database" >&2; exit 1; }
  run_sql() { psql -q -v ON_ERROR_STOP=1 "$db" -f "$1"; }
else
  command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (Debian package sqlite3)" >&2; exit 1; }
  run_sql() { sqlite3 -cmd '.timeout 30000' "$db" <"$1"; }
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Loopback only. The service logs one "METHOD PATH STATUS" line per reply:
# the record of which writes it acknowledged.
"$service" --listen "127.0.0.1:$port" --dev-signin --db "$db" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.1
done

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "setting up $clans clans of $rows stock rows on $db ..."
started=$SECONDS
python3 "$here/load_setup.py" prepare "$port" "$clans" "$rows" "$work"
run_sql "$work/stock.sql"
python3 "$here/load_setup.py" totals "$port" "$work" before
echo "set up in $((SECONDS - started)) s"

# The log from here on records the load's writes.
log_start=$(wc -l <"$work/service.log")
threads=$((connections < 4 ? connections : 4))
# Bounded in time even if the service stops answering.
timeout $((seconds + 60)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency \
  -s "$here/load-mix.lua" "http://127.0.0.1:$port" -- "$work/data.lua" "$threads" >"$work/wrk.out"

rps=$(awk '/^Requests\/sec/ {print $2}' "$work/wrk.out")
requests=$(awk '/requests in/ {print $1}' "$work/wrk.out")
p50=$(awk '$1 == "50%" {print $2}' "$work/wrk.out")
p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
non_success=$(awk '/Non-2xx or 3xx/ {print $5}' "$work/wrk.out")
socket_errors=$(awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}' "$work/wrk.out")
echo "$connections connections, ${seconds} s: $requests requests, $rps req/s, p50 $p50, p99 $p99"
echo "errors: ${non_success:-0} replies outside 2xx/3xx, ${socket_errors:-0} socket errors (connect, read, write, timeout)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Requests wrk sent just before it stopped are still being answered: wait
# until the log stops growing, so every completed write is counted.
logged=-1
while [ "$logged" != "$(wc -l <"$work/service.log")" ]; do
  logged=$(wc -l <"$work/service.log")
  sleep 2
done

# The writes the service acknowledged, from its log, against what is stored.
tail -n +"$((log_start + 1))" "$work/service.log" >"$work/load.log"
python3 "$here/load_setup.py" check "$port" "$work" "$work/load.log"
