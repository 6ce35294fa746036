#!/usr/bin/env bash
# Figures for reading a clan's stock list of 10,000 rows, each beside its
# goal: SQLite's own time for the list's query (the floor), the reply built
# from the database (reply cache off) as it is and gzip-coded, the kept reply
# (reply cache on), a conditional read that is answered 304, and 8
# connections reading at once. The rows go in through the CSV import.
# Usage: service/bench/list-bench.sh [path/to/tallyhold-service] [rows] [seconds]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-$here/../../build/service/tallyhold-service}
rows=${2:-10000}
seconds=${3:-5}
for tool in wrk curl cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "no service binary at $binary (build it first)" >&2; exit 1; }
build=$(cd "$(dirname "$binary")/.." && pwd)
cmake --build "$build" --target tallyhold-query-floor >/dev/null
floor_tool=$build/service/tallyhold-query-floor

work=$(mktemp -d)
db=$work/db.sqlite
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; fi
  service_pid=
}
trap 'stop_service; rm -rf "$work"' EXIT
start_service() {
  "$binary" --listen "127.0.0.1:$port" --dev-signin --db "$db" "$@" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/healthz" && return 0
    sleep 0.1
  done
  cat "$work/service.log" >&2
  exit 1
}

start_service
python3 - "$port" "$rows" >"$work/setup" <<'PY'
import http.client, json, sys, urllib.parse
port, rows = int(sys.argv[1]), int(sys.argv[2])
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
conn.request("POST", "/api/v1/auth/dev",
             urllib.parse.urlencode({"email": "bench@example.org",
                                     "redirect": f"http://127.0.0.1:{port}/callback"}),
             {"Content-Type": "application/x-www-form-urlencoded"})
reply = conn.getresponse(); reply.read()
token = reply.getheader("Location").split("token=")[1]
def call(method, path, body=None, kind="application/json"):
    data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
    conn.request(method, path, data, {"Authorization": "Bearer " + token, "Content-Type": kind})
    r = conn.getresponse(); raw = r.read()
    if r.status >= 300: raise SystemExit(f"{method} {path}: {r.status} {raw[:300]!r}")
    return json.loads(raw) if raw else None
org = call("POST", "/api/v1/orgs", {"name": "List bench"})["id"]
materials = [m for m in call("GET", "/api/v1/catalog/materials")["materials"]
             if m["material_type"] != "mineria_gema"]
places = ["Area18", "Lorville", "New Babbage", "Orison"]
lines = ["item,owner_type,quality,scu,location"]
for i in range(rows):
    m = materials[i % len(materials)]
    lines.append(f"{m['name']},org,{(i // len(materials)) % 1001},{1 + i % 7},"
                 f"{places[(i // (len(materials) * 1001)) % len(places)]}")
call("POST", f"/api/v1/orgs/{org}/stock/import", ("\r\n".join(lines) + "\r\n").encode(), "text/csv")
count = len(call("GET", f"/api/v1/orgs/{org}/stock")["stock"])
print(token, org, count)
PY
read -r token org count <"$work/setup"
url="http://127.0.0.1:$port/api/v1/orgs/$org/stock"
auth="Authorization: Bearer $token"

# The list's own query, as the service runs it, with every column of every
# row read (the least any reply must do with them), timed in-process.
query="SELECT s.id, s.org_id, s.catalog_item_id, s.owner_type, s.owner_membership_id, s.quality,
       s.quantity, s.scu, s.cscu, s.location_name, s.updated_at,
       c.name, c.category, c.material_type, c.uses_cscu, u.display_name, u.email
FROM stock s JOIN catalog_items c ON c.id = s.catalog_item_id
LEFT JOIN memberships m ON m.id = s.owner_membership_id
LEFT JOIN users u ON u.id = m.user_id
WHERE s.org_id = $org ORDER BY lower(c.name), s.quality DESC, s.id"
floor_ms=$(echo "$query" | "$floor_tool" "$db" 41 | cut -d' ' -f1)

# p50 and p99 of one wrk run, in ms.
measure() {
  local connections=$1
  shift
  local threads=$((connections < 2 ? 1 : 2))
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -H "$auth" "$@" "$url" >"$work/wrk"
  if grep -q "Non-2xx" "$work/wrk"; then grep "Non-2xx" "$work/wrk" >&2; fi
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    $1 == "50%" {p50 = ms($2)} $1 == "99%" {p99 = ms($2)} /^Requests\/sec/ {rps = $2}
    END {printf "%.2f %.2f %.0f\n", p50, p99, rps}' "$work/wrk"
}
line() { # label p50 p99 rps goal
  printf '%-44s p50 %7.2f ms  p99 %7.2f ms  %6s req/s   goal: %s\n' "$1" "$2" "$3" "$4" "$5"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
size=$(curl -s -H "$auth" "$url" | wc -c)
gz_size=$(curl -s -H "$auth" -H "Accept-Encoding: gzip" "$url" | wc -c)
echo "GET stock: $count rows, $((size / 1024)) KiB as it is, $((gz_size / 1024)) KiB gzip-coded"
printf '%-44s p50 %7.2f ms\n' "the query alone, every value read (floor)" "$floor_ms"
floor2=$(awk -v f="$floor_ms" 'BEGIN {printf "%.2f", 2 * f}')

stop_service
start_service --reply-cache-mib 0
read -r p50 p99 rps < <(measure 1)
line "built from the database, as it is" "$p50" "$p99" "$rps" "p50 under 2x the floor ($floor2 ms)"
read -r p50 p99 rps < <(measure 1 -H "Accept-Encoding: gzip")
line "built from the database, gzip" "$p50" "$p99" "$rps" "-"
tag=$(curl -s -D - -o /dev/null -H "$auth" -H "Accept-Encoding: gzip" "$url" | awk 'tolower($1) == "etag:" {print $2}' | tr -d '\r')
read -r p50 p99 rps < <(measure 1 -H "Accept-Encoding: gzip" -H "If-None-Match: $tag")
line "conditional, answered 304 (cache off)" "$p50" "$p99" "$rps" "p50 under 1 ms"

stop_service
start_service
curl -s -o /dev/null -H "$auth" "$url"
curl -s -o /dev/null -H "$auth" -H "Accept-Encoding: gzip" "$url"
read -r p50 p99 rps < <(measure 1)
line "kept reply, as it is" "$p50" "$p99" "$rps" "-"
read -r p50 p99 rps < <(measure 1 -H "Accept-Encoding: gzip")
line "kept reply, gzip" "$p50" "$p99" "$rps" "p50 under 2 ms"
read -r p50 p99 rps < <(measure 8 -H "Accept-Encoding: gzip")
line "8 connections, gzip, kept" "$p50" "$p99" "$rps" "p99 under 50 ms"
read -r p50 p99 rps < <(measure 1 -H "Accept-Encoding: gzip" -H "If-None-Match: $tag")
line "conditional, answered 304" "$p50" "$p99" "$rps" "p50 under 1 ms"
stop_service
start_service --reply-cache-mib 0
read -r p50 p99 rps < <(measure 8 -H "Accept-Encoding: gzip")
line "8 connections, gzip, cache off" "$p50" "$p99" "$rps" "p99 under 50 ms"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
