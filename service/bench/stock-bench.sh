#!/usr/bin/env bash
# Loads one clan with 10,000 stock rows through the service's own interface,
# then measures GET /api/v1/orgs/{orgId}/stock on loopback with wrk.
# Usage: service/bench/stock-bench.sh [path/to/tallyhold-service] [rows] [seconds]
# TALLYHOLD_BENCH_DB=postgresql://... measures against an empty PostgreSQL
# database instead of a new SQLite file.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-$here/../../build/service/tallyhold-service}
rows=${2:-10000}
seconds=${3:-10}
command -v wrk >/dev/null || { echo "wrk is needed (Debian package wrk)" >&2; exit 1; }
[ -x "$binary" ] || { echo "no service binary at $binary (build it first)" >&2; exit 1; }

work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$binary" --listen "127.0.0.1:$port" --dev-signin --db "${TALLYHOLD_BENCH_DB:-$work/db.sqlite}" >"$work/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$port" "$rows" >"$work/setup" <<'PY'
import http.client, json, sys, time, urllib.parse
port, rows = int(sys.argv[1]), int(sys.argv[2])
for _ in range(200):
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port); conn.connect(); break
    except OSError:
        time.sleep(0.05)
target = f"http://127.0.0.1:{port}/callback"
conn.request("POST", "/api/v1/auth/dev",
             urllib.parse.urlencode({"email": "bench@example.org", "redirect": target}),
             {"Content-Type": "application/x-www-form-urlencoded"})
reply = conn.getresponse(); reply.read()
token = reply.getheader("Location").split("token=")[1]
auth = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
def call(method, path, body=None):
    conn.request(method, path, json.dumps(body) if body is not None else None, auth)
    r = conn.getresponse(); data = r.read()
    if r.status >= 300: raise SystemExit(f"{method} {path}: {r.status} {data!r}")
    return json.loads(data) if data else None
org = call("POST", "/api/v1/orgs", {"name": "Bench"})["id"]
materials = [m for m in call("GET", "/api/v1/catalog/materials")["materials"]
             if m["material_type"] != "mineria_gema"]
places = ["Area18", "Lorville", "New Babbage", "Orison"]
start = time.time()
for i in range(rows):
    m = materials[i % len(materials)]
    body = {"catalogItemId": m["id"], "ownerType": "org", "quantity": 0,
            "scu": 1 + i % 7, "quality": (i // len(materials)) % 1001,
            "locationName": places[(i // (len(materials) * 1001)) % len(places)]}
    if call("POST", f"/api/v1/orgs/{org}/stock", body)["merged"]:
        raise SystemExit("rows merged: the keys are not distinct")
load = time.time() - start
count = len(call("GET", f"/api/v1/orgs/{org}/stock")["stock"])
print(token, org, count, f"{load:.1f}", f"{rows / load:.0f}")
PY
read -r token org count load_seconds load_rate <"$work/setup"
echo "loaded $count stock rows in ${load_seconds} s (${load_rate} writes/s, one transaction each)"

# CPU seconds the service has used so far (user + system).
service_cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.3f", ($14 + $15) / hz}' "/proc/$service_pid/stat"; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for connections in 1 8; do
  threads=$((connections < 2 ? 1 : 2))
  cpu_before=$(service_cpu)
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
    -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/orgs/$org/stock" >"$work/wrk"
  cpu_after=$(service_cpu)
  rps=$(awk '/^Requests\/sec/ {print $2}' "$work/wrk")
  requests=$(awk '/requests in/ {print $1}' "$work/wrk")
  p50=$(awk '$1 == "50%" {print $2}' "$work/wrk")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk")
  size=$(curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/orgs/$org/stock" | wc -c)
  # CPU per request and cores kept busy do not depend on what else runs on the
  # machine; they show whether requests run side by side or one at a time.
  cpu=$(awk -v a="$cpu_before" -v b="$cpu_after" -v n="$requests" -v s="$seconds" \
    'BEGIN {printf "%.1f ms CPU per request, %.2f cores busy", (b - a) * 1000 / (n ? n : 1), (b - a) / s}')
  echo "GET stock ($count rows, $((size / 1024)) KiB), $connections connection(s): ${rps} req/s, p50 ${p50}, p99 ${p99}; service: $cpu"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
