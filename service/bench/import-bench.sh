#!/usr/bin/env bash
# Checks (dry run) and then imports a spreadsheet of 10,000 stock lines into
# an empty clan through POST /api/v1/orgs/{orgId}/stock/import, on a new
# SQLite file and on a throw-away PostgreSQL cluster, and prints how long
# each took. The aim is under 2 s for each.
# Usage: service/bench/import-bench.sh [path/to/tallyhold-service] [lines]
# TALLYHOLD_BENCH_STORES="sqlite" (or "postgres") measures one store only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-$here/../../build/service/tallyhold-service}
lines=${2:-10000}
stores=${TALLYHOLD_BENCH_STORES:-sqlite postgres}
[ -x "$binary" ] || { echo "no service binary at $binary (build it first)" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
service_pid=
cleanup() {
  [ -n "$service_pid" ] && { kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; }
  [ -f "$work/pg/url" ] && bash "$here/../tests/postgres-cluster.sh" stop "$work/pg" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for store in $stores; do
  case $store in
    sqlite) db=$work/db.sqlite ;;
    postgres)
      mkdir -p "$work/pg"
      bash "$here/../tests/postgres-cluster.sh" start "$work/pg" >/dev/null
      db=$(cat "$work/pg/url") ;;
    *) echo "unknown store $store" >&2; exit 1 ;;
  esac
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$binary" --listen "127.0.0.1:$port" --dev-signin --db "$db" >"$work/service-$store.log" 2>&1 &
  service_pid=$!

  python3 - "$port" "$lines" "$store" <<'PY'
import http.client, json, sys, time, urllib.parse
port, lines, store = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
for _ in range(400):
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120); conn.connect(); break
    except OSError:
        time.sleep(0.05)
else:
    raise SystemExit("the service did not start")
target = f"http://127.0.0.1:{port}/callback"
conn.request("POST", "/api/v1/auth/dev",
             urllib.parse.urlencode({"email": "bench@example.org", "redirect": target}),
             {"Content-Type": "application/x-www-form-urlencoded"})
reply = conn.getresponse(); reply.read()
token = reply.getheader("Location").split("token=")[1]
auth = {"Authorization": "Bearer " + token}
def call(method, path, body=None, kind="application/json"):
    data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
    conn.request(method, path, data, {**auth, "Content-Type": kind})
    r = conn.getresponse(); raw = r.read()
    return r.status, (json.loads(raw) if raw else None)
status, org = call("POST", "/api/v1/orgs", {"name": "Import bench"})
org = org["id"]
status, listing = call("GET", "/api/v1/catalog/materials")
materials = [m for m in listing["materials"] if m["material_type"] != "mineria_gema"]
gems = [m for m in listing["materials"] if m["material_type"] == "mineria_gema"]
places = ["Area18", "Lorville", "New Babbage", "Orison", "Port Tressler"]
# Distinct item, quality and place on each line: every line adds a row.
rows = ["item,owner_type,quality,scu,units,location"]
for i in range(lines):
    if i % 10 == 9 and gems:
        g = gems[i % len(gems)]
        rows.append(f"{g['name']},org,{(i // len(gems)) % 1001},,{1 + i % 5},{places[(i // (len(gems) * 1001)) % len(places)]}")
    else:
        m = materials[i % len(materials)]
        rows.append(f"{m['name']},org,{(i // len(materials)) % 1001},{1 + i % 7}.25,0,"
                    f"{places[(i // (len(materials) * 1001)) % len(places)]}")
body = ("\r\n".join(rows) + "\r\n").encode()
path = f"/api/v1/orgs/{org}/stock/import"
figures = []
for label, query in (("dry run", "?dry_run=1"), ("import", "")):
    start = time.perf_counter()
    status, answer = call("POST", path + query, body, "text/csv")
    took = time.perf_counter() - start
    if status != 200:
        raise SystemExit(f"{label}: {status} {json.dumps(answer)[:300]}")
    figures.append(f"{label} {took:.2f} s")
status, stock = call("GET", f"/api/v1/orgs/{org}/stock")
status, history = call("GET", f"/api/v1/orgs/{org}/stock/history?limit=1")
merged = sum(1 for line in answer["lines"] if line["action"] == "merge")
print(f"{store}: {lines} lines ({len(body) // 1024} KiB, {merged} merges): " + ", ".join(figures)
      + f"; {len(stock['stock'])} rows now, newest record {history['history'][0]['kind']}"
      + f" from {history['history'][0]['source']}")
PY
  kill "$service_pid"; wait "$service_pid" 2>/dev/null || true; service_pid=
done
echo "target: under 2 s for each; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
