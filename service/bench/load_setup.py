"""Set-up and checks of the service load test (run by load-test.sh).

  load_setup.py prepare PORT CLANS ROWS WORK   clans, members, rows to edit, open
                                               proposals through the interface;
                                               WORK/stock.sql for the bulk rows;
                                               WORK/data.lua for the wrk script
  load_setup.py totals PORT WORK before        stock figures before the load
  load_setup.py check PORT WORK LOG            the acknowledged writes in the
                                               service's log of the load against
                                               the stock
"""

import http.client
import json
import re
import sys
import urllib.parse

BULK_QUALITIES = 900  # bulk rows and additions use qualities 0-899
TRANSFER_QUALITY = 950  # the clan's row that transfers take from
EDIT_QUALITIES = range(960, 980)  # rows that only edits touch
EDIT_SCU = 7
TRANSFER_STOCK = 1_000_000
PROPOSALS_PER_CLAN = 40
PLACES = ["Area18", "Lorville", "New Babbage", "Orison"]
EDIT_PLACES = {"Load Bay A", "Load Bay B"}


class Service:
    def __init__(self, port):
        self.port = port
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

    def sign_in(self, email):
        target = f"http://127.0.0.1:{self.port}/callback"
        body = urllib.parse.urlencode({"email": email, "redirect": target})
        self.conn.request("POST", "/api/v1/auth/dev", body,
                          {"Content-Type": "application/x-www-form-urlencoded"})
        reply = self.conn.getresponse()
        reply.read()
        if reply.status != 302:
            raise SystemExit(f"sign-in of {email}: {reply.status}")
        return reply.getheader("Location").split("token=")[1]

    def call(self, method, path, token, body=None, expect=(200, 201, 204)):
        headers = {"Authorization": "Bearer " + token}
        if body is not None:
            headers["Content-Type"] = "application/json"
        self.conn.request(method, path, json.dumps(body) if body is not None else None, headers)
        reply = self.conn.getresponse()
        data = reply.read()
        if reply.status not in expect:
            raise SystemExit(f"{method} {path}: {reply.status} {data[:200]!r}")
        return json.loads(data) if data else None


def sql_text(value):
    return "'" + str(value).replace("'", "''") + "'"


def prepare(port, clans, rows, work):
    service = Service(port)
    clan_list, proposals = [], []
    materials = None
    for c in range(clans):
        owner = service.sign_in(f"load-owner-{c}@example.org")
        member = service.sign_in(f"load-member-{c}@example.org")
        created = service.call("POST", "/api/v1/orgs", owner, {"name": f"Load {c}"})
        org = created["id"]
        service.call("POST", "/api/v1/orgs/join", member, {"code": created["join_code"]})
        members = service.call("GET", f"/api/v1/orgs/{org}/members", owner)["members"]
        member_id = next(m["membership_id"] for m in members
                         if m["email"] == f"load-member-{c}@example.org")
        service.call("POST", f"/api/v1/orgs/{org}/members/{member_id}/approve", owner)
        if materials is None:
            materials = [m for m in service.call("GET", "/api/v1/catalog/materials", owner)["materials"]
                         if m["material_type"] != "mineria_gema"]
            if len(materials) < 3:
                raise SystemExit("the catalogue has too few materials")
            edit_material, transfer_material = materials[0], materials[1]
            bulk_materials = materials[2:]
        stock = f"/api/v1/orgs/{org}/stock"
        for quality in EDIT_QUALITIES:
            service.call("POST", stock, owner, {
                "catalogItemId": edit_material["id"], "ownerType": "org", "quantity": 0,
                "scu": EDIT_SCU, "quality": quality, "locationName": "Load Bay A"})
        service.call("POST", stock, owner, {
            "catalogItemId": transfer_material["id"], "ownerType": "org", "quantity": 0,
            "scu": TRANSFER_STOCK, "quality": TRANSFER_QUALITY, "locationName": "Area18"})
        edit_rows = [{"id": r["id"], "quality": r["quality"]}
                     for r in service.call("GET", stock, owner)["stock"]
                     if r["catalog_item_id"] == edit_material["id"]]
        for _ in range(PROPOSALS_PER_CLAN):
            proposal = service.call("POST", f"/api/v1/orgs/{org}/transfers", owner, {
                "catalogItemId": transfer_material["id"], "fromOwnerType": "org",
                "toOwnerType": "user", "toOwnerMembershipId": member_id, "scu": 1,
                "quality": TRANSFER_QUALITY})
            proposals.append({"clan": c + 1, "id": proposal["id"]})
        clan_list.append({"id": org, "token": owner, "member": member_id, "edit_rows": edit_rows})

    # The bulk rows: the clan's own, distinct keys, so nothing merges.
    bulk = rows - len(EDIT_QUALITIES) - 1
    count = len(bulk_materials)
    if bulk > count * BULK_QUALITIES * len(PLACES):
        raise SystemExit("too many rows for distinct keys")
    values = lambda items: ", ".join(f"({k}, {v})" for k, v in items)
    clan_values = ", ".join(f"({int(c['id'])})" for c in clan_list)
    with open(f"{work}/stock.sql", "w") as out:
        out.write(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
            f"{bulk - 1}),\n"
            f"mats(k, id) AS (VALUES {values((k, int(m['id'])) for k, m in enumerate(bulk_materials))}),\n"
            f"places(k, name) AS (VALUES {values((k, sql_text(p)) for k, p in enumerate(PLACES))}),\n"
            f"clans(id) AS (VALUES {clan_values})\n"
            "INSERT INTO stock (org_id, catalog_item_id, owner_type, owner_membership_id, quality, "
            "quantity, scu, cscu, location_name, location_key, updated_at)\n"
            f"SELECT clans.id, mats.id, 'org', NULL, (n.i / {count}) % {BULK_QUALITIES}, 0, "
            "1 + n.i % 7, NULL, places.name, lower(places.name), '2026-01-01T00:00:00Z'\n"
            f"FROM clans CROSS JOIN n JOIN mats ON mats.k = n.i % {count} "
            f"JOIN places ON places.k = (n.i / {count * BULK_QUALITIES}) % {len(PLACES)};\n")

    with open(f"{work}/state.json", "w") as out:
        json.dump({"clans": clan_list, "transfer_material": transfer_material["id"],
                   "edit_material": edit_material["id"]}, out)
    with open(f"{work}/data.lua", "w") as out:
        def lua(value):
            if isinstance(value, dict):
                return "{" + ", ".join(f"{k} = {lua(v)}" for k, v in value.items()) + "}"
            if isinstance(value, list):
                return "{" + ", ".join(lua(v) for v in value) + "}"
            if isinstance(value, str):
                return json.dumps(value)
            return str(value)
        out.write("return " + lua({
            "clans": [{"id": c["id"], "token": c["token"], "edit_rows": c["edit_rows"]}
                      for c in clan_list],
            "proposals": proposals,
            "add_material": bulk_materials[0]["id"],
            "add_qualities": BULK_QUALITIES,
            "add_location": PLACES[0],
            "edit_material": edit_material["id"],
            "edit_scu": EDIT_SCU,
        }) + "\n")


def figures(service, state):
    """Per clan: every SCU, the clan's transfer row, the member's SCU, the edit rows."""
    out = {}
    for clan in state["clans"]:
        rows = service.call("GET", f"/api/v1/orgs/{clan['id']}/stock", clan["token"])["stock"]
        transfers = service.call("GET", f"/api/v1/orgs/{clan['id']}/transfers",
                                 clan["token"])["transfers"]
        out[clan["id"]] = {
            "rows": len(rows),
            "total": sum(float(r["scu"] or 0) for r in rows),
            "clan_transfer_row": sum(float(r["scu"] or 0) for r in rows
                                     if r["owner_type"] == "org"
                                     and r["catalog_item_id"] == state["transfer_material"]
                                     and r["quality"] == TRANSFER_QUALITY),
            "member": sum(float(r["scu"] or 0) for r in rows if r["owner_type"] == "user"),
            "edit_rows": {r["id"]: [float(r["scu"] or 0), r["location_name"]] for r in rows
                          if r["catalog_item_id"] == state["edit_material"]},
            "accepted": sum(1 for t in transfers if t["status"] == "accepted"),
        }
    return out


def check(port, work, log):
    state = json.load(open(f"{work}/state.json"))
    before = json.load(open(f"{work}/before.json"))
    line = re.compile(r"^(POST|PATCH) /api/v1/orgs/(\d+)/(stock|stock/\d+|transfers/\d+/accept) (\d{3})$")
    acknowledged = {c["id"]: {"add": 0, "edit": 0, "accept": 0} for c in state["clans"]}
    refused = {}
    for text in open(log, errors="replace"):
        m = line.match(text.rstrip("\n"))
        if not m:
            continue
        method, org, what, status = m.group(1), m.group(2), m.group(3), int(m.group(4))
        kind = "add" if what == "stock" else "edit" if method == "PATCH" else "accept"
        if org not in acknowledged:
            continue
        if status < 300:
            acknowledged[org][kind] += 1
        else:
            refused[(kind, status)] = refused.get((kind, status), 0) + 1
    after = figures(Service(port), state)
    faults = []
    for org, done in acknowledged.items():
        b, a = before[org], after[org]
        expect = {
            "total": b["total"] + done["add"],
            "clan_transfer_row": b["clan_transfer_row"] - done["accept"],
            "member": b["member"] + done["accept"],
            "accepted": b["accepted"] + done["accept"],
        }
        for name, value in expect.items():
            if abs(a[name] - value) > 1e-6:
                faults.append(f"clan {org}: {name} is {a[name]:.2f}, the writes give {value:.2f}")
        if sorted(a["edit_rows"]) != sorted(b["edit_rows"]):
            faults.append(f"clan {org}: the edited rows are not the same rows any more")
        for row, (scu, place) in a["edit_rows"].items():
            if scu != EDIT_SCU or place not in EDIT_PLACES:
                faults.append(f"clan {org}: edited row {row} holds {scu:g} SCU at {place}")
    total = {k: sum(d[k] for d in acknowledged.values()) for k in ("add", "edit", "accept")}
    print(f"acknowledged writes: {total['add']} additions, {total['edit']} edits, "
          f"{total['accept']} acceptances")
    if refused:
        print("refused writes: " + ", ".join(f"{n} {kind} {status}"
                                              for (kind, status), n in sorted(refused.items())))
    if faults:
        print("check FAILED:")
        for fault in faults[:20]:
            print("  " + fault)
        raise SystemExit(1)
    print(f"check passed: in all {len(acknowledged)} clans the stock totals, the clan's and the "
          "member's holdings, the accepted transfers and the edited rows are exactly what "
          "the acknowledged writes produce (nothing lost, nothing doubled)")


def main():
    command = sys.argv[1]
    if command == "prepare":
        prepare(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif command == "totals":
        state = json.load(open(f"{sys.argv[3]}/state.json"))
        with open(f"{sys.argv[3]}/{sys.argv[4]}.json", "w") as out:
            json.dump(figures(Service(int(sys.argv[2])), state), out)
    elif command == "check":
        check(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
