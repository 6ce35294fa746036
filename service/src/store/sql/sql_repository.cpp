/*
 * Carries out the storage operations as SQL text shared by the backends, splicing in the dialect's
 * fragments where their SQL differs. A call prepares a statement on db_, binds its parameters from
 * 1 and either runs it or passes its result rows through a reader, which takes columns by position
 * from 0. A SELECT list and its reader, or an INSERT column list and its binder, therefore have to
 * change together. Several calls run more than one statement and open no transaction here, so they
 * depend on the one the caller holds for being all or nothing. Place names are matched through a
 * derived key and item and recipe names through a caseless form, and both have to be rewritten
 * whenever the name is.
 */
#include "store/sql/sql_repository.hpp"

#include <algorithm>
#include <ctime>
#include <map>

#include "domain/case_fold.hpp"
#include "domain/text.hpp"
#include "seed/seed_data.hpp"

namespace tallyhold::sql {

namespace {

// The time a row is written, as stored: UTC to the second, "2024-05-01T12:00:00Z".
std::string utc_now() {
  // The text has a fixed width with the largest unit first, so comparing two such strings as text
  // compares their times. The stock history's order and paging rest on that.
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  // gmtime_r fills the struct given to it, where gmtime would hand out one shared by all threads.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Runs an INSERT ... RETURNING id and gives the new row's id.
Id inserted_id(Query& insert) {
  // RETURNING gives one row for each row written, so no row means nothing was inserted. Throwing
  // keeps the caller from going on with an id that does not exist.
  if (!insert.step()) throw Error("an insert returned no id");
  return insert.integer(0);
}

// Packs the roles into one column: {"a", "b"} becomes "a,b" and an empty list becomes an empty
// string. Nothing is escaped, so a role name must not contain a comma, or split_roles would read
// it back as two.
std::string join_roles(const std::vector<std::string>& roles) {
  std::string joined;
  for (const auto& role : roles) {
    if (!joined.empty()) joined += ',';
    joined += role;
  }
  return joined;
}

// Undoes join_roles and skips empty parts. For "a,,b" the first pass takes "a" and moves start to
// 2, the second finds the comma at 2 and adds nothing, and the third takes "b" and moves start to
// 5, which ends the loop.
std::vector<std::string> split_roles(const std::string& joined) {
  std::vector<std::string> roles;
  std::size_t start = 0;
  while (start < joined.size()) {
    std::size_t end = joined.find(',', start);
    // The last role has no comma after it, so it runs to the end of the string.
    if (end == std::string::npos) end = joined.size();
    if (end > start) roles.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return roles;
}

// The last field has no column in the queries that use this reader, so it starts out false.
User read_user(const Query& s) { return User{s.integer(0), s.text(1), s.optional_text(2), false}; }

// Both clan queries write out the same five columns in this order; a change to one list must be
// made in the other and here.
Org read_org(const Query& s) {
  return Org{s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4)};
}

// The text ends after the joins, so callers append their own WHERE and ORDER BY using the aliases
// m, o and u. The clan and the user are inner joins because a membership always names both.
constexpr std::string_view kMembershipSelect = R"sql(
SELECT m.id, m.org_id, m.user_id, m.status, m.management_level, m.is_owner, m.roles,
       o.name, o.slug, o.join_code, u.email, u.display_name
FROM memberships m JOIN orgs o ON o.id = m.org_id JOIN users u ON u.id = m.user_id
)sql";

Membership read_membership(const Query& s) {
  Membership m;
  m.id = s.integer(0);
  m.org_id = s.integer(1);
  m.user_id = s.integer(2);
  m.status = s.text(3);
  m.management_level = s.text(4);
  // The flag is read as a number, and anything but 0 counts as true.
  m.is_owner = s.integer(5) != 0;
  m.roles = split_roles(s.text(6));
  m.org_name = s.text(7);
  m.org_slug = s.text(8);
  m.join_code = s.text(9);
  m.email = s.text(10);
  m.display_name = s.optional_text(11);
  return m;
}

// The trailing space lets callers append a WHERE clause directly.
constexpr std::string_view kCatalogSelect =
    "SELECT id, name, category, subcategory, material_type, uses_cscu FROM catalog_items ";

CatalogItem read_catalog_item(const Query& s) {
  return CatalogItem{s.integer(0),       s.text(1),          s.text(2),
                     s.optional_text(3), s.optional_text(4), s.optional_bool(5)};
}

// The owner is reached through LEFT JOINs because owner_membership_id may be null. With inner
// joins, stock that no member owns would vanish from every list; as it is, it comes back with no
// owner name or e-mail.
constexpr std::string_view kStockSelect = R"sql(
SELECT s.id, s.org_id, s.catalog_item_id, s.owner_type, s.owner_membership_id, s.quality,
       s.quantity, s.scu, s.cscu, s.location_name, s.updated_at,
       c.name, c.category, c.material_type, c.uses_cscu, u.display_name, u.email
FROM stock s JOIN catalog_items c ON c.id = s.catalog_item_id
LEFT JOIN memberships m ON m.id = s.owner_membership_id
LEFT JOIN users u ON u.id = m.user_id
)sql";

// The indexes follow kStockSelect: 0 to 10 are the stock row itself, 11 to 14 the catalogue item
// and 15 to 16 the owner. location_key is not read back, since writers derive it from
// location_name again.
StockRow read_stock(const Query& s) {
  StockRow row;
  row.id = s.integer(0);
  row.org_id = s.integer(1);
  row.catalog_item_id = s.integer(2);
  row.owner = Owner{s.text(3), s.optional_integer(4)};
  row.quality = static_cast<int>(s.integer(5));
  row.quantity = s.optional_real(6);
  row.scu = s.optional_real(7);
  row.cscu = s.optional_real(8);
  row.location_name = s.optional_text(9);
  row.updated_at = s.text(10);
  row.item_name = s.text(11);
  row.category = s.text(12);
  row.material_type = s.optional_text(13);
  row.uses_cscu = s.optional_bool(14);
  row.owner_name = s.optional_text(15);
  row.owner_email = s.optional_text(16);
  return row;
}

// The form in which places are compared. Rows are written and looked up through this one function,
// so changing how it folds would leave the keys already stored unmatched. A missing place gives an
// empty string and not NULL, because "location_key = ?" is never true for NULL.
std::string location_key(const std::optional<std::string>& name) {
  return name ? text::fold(*name) : std::string();
}

constexpr std::string_view kBlueprintSelect =
    "SELECT id, name, type, size, grade, craft_time_seconds FROM blueprints ";

// Fills only the blueprint's own columns. Owners and materials come from other tables and are
// added by the callers that need them.
Blueprint read_blueprint(const Query& s) {
  Blueprint b;
  b.id = s.integer(0);
  b.name = s.text(1);
  b.type = s.optional_text(2);
  b.size = s.optional_int(3);
  b.grade = s.optional_text(4);
  b.craft_time_seconds = s.optional_int(5);
  return b;
}

// The output name is taken from the job's own row and not from the recipe, so a later change to
// the recipe does not alter old jobs. The LEFT JOINs keep jobs whose output goes to no member.
constexpr std::string_view kJobSelect = R"sql(
SELECT j.id, j.org_id, j.recipe_id, j.output_name, j.quantity, j.output_owner_type,
       j.output_membership_id, j.location_name, j.craft_time_seconds, j.status, j.created_by,
       u.email
FROM craft_jobs j
LEFT JOIN memberships m ON m.id = j.output_membership_id
LEFT JOIN users u ON u.id = m.user_id
)sql";

CraftJob read_job(const Query& s) {
  CraftJob job;
  job.id = s.integer(0);
  job.org_id = s.integer(1);
  job.recipe_id = s.integer(2);
  job.output_name = s.text(3);
  job.quantity = static_cast<int>(s.integer(4));
  job.output_owner = Owner{s.text(5), s.optional_integer(6)};
  job.location_name = s.optional_text(7);
  job.craft_time_seconds = s.optional_int(8);
  job.status = s.text(9);
  job.created_by = s.integer(10);
  job.owner_email = s.optional_text(11);
  return job;
}

// Source and destination can be two different members, so memberships and users are joined twice:
// fm and fu for the source, tm and tu for the destination. They are LEFT JOINs because either side
// may have no membership.
constexpr std::string_view kTransferSelect = R"sql(
SELECT t.id, t.org_id, t.catalog_item_id, c.name, t.from_owner_type, t.from_membership_id,
       t.to_owner_type, t.to_membership_id, t.to_location, t.quantity, t.scu, t.quality,
       t.status, t.proposed_by, fu.email, tu.email
FROM transfers t JOIN catalog_items c ON c.id = t.catalog_item_id
LEFT JOIN memberships fm ON fm.id = t.from_membership_id
LEFT JOIN users fu ON fu.id = fm.user_id
LEFT JOIN memberships tm ON tm.id = t.to_membership_id
LEFT JOIN users tu ON tu.id = tm.user_id
)sql";

// The joined item name sits at position 3, so the columns after it are numbered differently from
// the column list in insert_transfer.
Transfer read_transfer(const Query& s) {
  Transfer t;
  t.id = s.integer(0);
  t.org_id = s.integer(1);
  t.catalog_item_id = s.integer(2);
  t.item_name = s.text(3);
  t.from = Owner{s.text(4), s.optional_integer(5)};
  t.to = Owner{s.text(6), s.optional_integer(7)};
  t.to_location = s.optional_text(8);
  t.quantity = s.optional_real(9);
  t.scu = s.optional_real(10);
  t.quality = s.optional_int(11);
  t.status = s.text(12);
  t.proposed_by = s.optional_integer(13);
  t.from_email = s.optional_text(14);
  t.to_email = s.optional_text(15);
  return t;
}

// Reads at most one row and ignores the rest, so a query that can match several needs an ORDER BY
// for a settled answer. Parameters must be bound before the call. T is spelled out by the caller
// because it cannot be deduced from the arguments.
template <typename T, typename Reader>
std::optional<T> first(Query& s, Reader read) {
  if (!s.step()) return std::nullopt;
  return read(s);
}

// Steps through the whole result, keeping the order the query gives. No rows make an empty vector
// and not an error.
template <typename T, typename Reader>
std::vector<T> all(Query& s, Reader read) {
  std::vector<T> rows;
  while (s.step()) rows.push_back(read(s));
  return rows;
}

}  // namespace

// Users and sessions

std::optional<User> SqlRepository::find_user(Id id) {
  auto s = db_.prepare("SELECT id, email, display_name FROM users WHERE id = ?");
  s.bind(1, id);
  return first<User>(s, read_user);
}

std::optional<User> SqlRepository::find_user_by_email(const std::string& email) {
  auto s = db_.prepare("SELECT id, email, display_name FROM users WHERE " +
                       std::string(dialect_.email_is));
  // The dialect's condition compares with a lower-case address, so one bound as typed, such as
  // "Ann@x", could miss its own user.
  s.bind(1, text::lower(email));
  return first<User>(s, read_user);
}

Id SqlRepository::create_user(const std::string& email, const std::optional<std::string>& name) {
  // The address is stored as it was given; ignoring case is left to the look-up in
  // find_user_by_email.
  auto s = db_.prepare("INSERT INTO users (email, display_name) VALUES (?, ?) RETURNING id");
  s.bind(1, email).bind(2, name);
  return inserted_id(s);
}

void SqlRepository::set_user_name(Id user_id, const std::string& name) {
  auto s = db_.prepare("UPDATE users SET display_name = ? WHERE id = ?");
  s.bind(1, name).bind(2, user_id).run();
}

void SqlRepository::create_session(const std::string& token_hash, Id user_id,
                                   std::int64_t expires_at) {
  auto s = db_.prepare("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)");
  s.bind(1, token_hash).bind(2, user_id).bind(3, expires_at).run();
}

// Expiry is not tested here: a session past its time is still returned until
// delete_expired_sessions removes it, so the caller has to compare expires_at with the clock.
std::optional<Session> SqlRepository::find_session(const std::string& token_hash) {
  auto s = db_.prepare("SELECT user_id, expires_at FROM sessions WHERE token_hash = ?");
  s.bind(1, token_hash);
  return first<Session>(s, [](const Query& r) { return Session{r.integer(0), r.integer(1)}; });
}

void SqlRepository::extend_session(const std::string& token_hash, std::int64_t expires_at) {
  auto s = db_.prepare("UPDATE sessions SET expires_at = ? WHERE token_hash = ?");
  s.bind(1, expires_at).bind(2, token_hash).run();
}

void SqlRepository::delete_expired_sessions(std::int64_t now) {
  // The last second counts as expired: a session with expires_at 100 goes when now is 100 and
  // stays when now is 99.
  auto s = db_.prepare("DELETE FROM sessions WHERE expires_at <= ?");
  s.bind(1, now).run();
}

// Sign-ins under way

void SqlRepository::keep_sign_in(const StoredSignIn& sign_in, std::int64_t now,
                                 std::size_t capacity) {
  // Expired sign-ins go first so that they do not count towards the capacity and push out ones
  // that are still good.
  db_.prepare("DELETE FROM sign_ins WHERE expires_at <= ?").bind(1, now).run();
  const std::size_t kept = sign_ins_kept();
  if (kept >= capacity) {
    auto s = db_.prepare(
        "DELETE FROM sign_ins WHERE state_hash IN "
        "(SELECT state_hash FROM sign_ins ORDER BY expires_at, state_hash LIMIT ?)");
    // Frees one place more than the excess, for the row inserted below. With 12 kept and a
    // capacity of 10 it deletes 3, leaving 9, and the insert makes 10. The test above keeps the
    // unsigned subtraction from wrapping. With a capacity of 0 all kept rows go, yet the new one
    // is still stored.
    s.bind(1, static_cast<std::int64_t>(kept - capacity + 1)).run();
  }
  auto s = db_.prepare(
      "INSERT INTO sign_ins (state_hash, provider, nonce_hash, browser_key_hash, code_verifier, "
      "redirect, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, sign_in.state_hash)
      .bind(2, sign_in.provider)
      .bind(3, sign_in.nonce_hash)
      .bind(4, sign_in.browser_key_hash)
      .bind(5, sign_in.code_verifier)
      .bind(6, sign_in.redirect)
      .bind(7, sign_in.expires_at)
      .run();
}

// Deleting and reading in one statement makes a sign-in usable once: a second call with the same
// hash finds no row and gets nullopt. Since expired rows are returned too, the caller must check
// expires_at.
std::optional<StoredSignIn> SqlRepository::take_sign_in(const std::string& state_hash) {
  auto s = db_.prepare(
      "DELETE FROM sign_ins WHERE state_hash = ? RETURNING state_hash, provider, nonce_hash, "
      "browser_key_hash, code_verifier, redirect, expires_at");
  s.bind(1, state_hash);
  return first<StoredSignIn>(s, [](const Query& r) {
    // The values fill StoredSignIn in the order its fields are declared, which the RETURNING list
    // has to follow.
    return StoredSignIn{r.text(0), r.text(1), r.text(2),   r.text(3),
                        r.text(4), r.text(5), r.integer(6)};
  });
}

std::size_t SqlRepository::sign_ins_kept() {
  auto s = db_.prepare("SELECT COUNT(*) FROM sign_ins");
  // COUNT(*) without GROUP BY gives exactly one row, even for an empty table, so the result of
  // step() needs no check.
  s.step();
  return static_cast<std::size_t>(s.integer(0));
}

// Readiness

std::size_t SqlRepository::stored_schema_version() {
  auto s = db_.prepare(std::string(dialect_.schema_version_query));
  // No row counts as version 0, which is below the first schema step.
  return s.step() ? static_cast<std::size_t>(s.integer(0)) : 0;
}

void SqlRepository::touch_readiness_probe(std::int64_t now) {
  // The upsert makes the first call insert the row and later calls overwrite it, so the probe is a
  // real write each time without the table growing.
  auto s = db_.prepare(
      "INSERT INTO meta (key, value) VALUES ('readiness_probe', ?) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  s.bind(1, std::to_string(now)).run();
}

// Reads the three parts in one statement, so they belong together. With a clan, no row means that
// the clan does not exist. Without one, the SELECT has no FROM and gives one row whose revision is
// 0.
std::optional<ListRevision> SqlRepository::list_revision(std::optional<Id> org_id) {
  // As scalar subqueries, missing keys become NULL columns. Joining meta instead would drop the
  // whole row, and a clan would seem not to exist before the first generation or seed version is
  // stored.
  constexpr std::string_view kShared =
      "(SELECT value FROM meta WHERE key = 'reply_generation'), "
      "(SELECT value FROM meta WHERE key = 'seed_version')";
  auto s = org_id
               ? db_.prepare("SELECT " + std::string(kShared) + ", revision FROM orgs WHERE id = ?")
               : db_.prepare("SELECT " + std::string(kShared) + ", 0");
  // The text without a clan has no placeholder, so there is nothing to bind.
  if (org_id) s.bind(1, *org_id);
  if (!s.step()) return std::nullopt;
  // A key that has not been stored yet reads as an empty string.
  return ListRevision{s.is_null(0) ? "" : s.text(0), s.is_null(1) ? "" : s.text(1), s.integer(2)};
}

void SqlRepository::set_reply_generation(const std::string& generation) {
  auto s = db_.prepare(
      "INSERT INTO meta (key, value) VALUES ('reply_generation', ?) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  s.bind(1, generation).run();
}

// Clans and memberships

std::optional<Org> SqlRepository::find_org(Id id) {
  auto s = db_.prepare("SELECT id, name, slug, join_code, owner_user_id FROM orgs WHERE id = ?");
  s.bind(1, id);
  return first<Org>(s, read_org);
}

// The code is compared as given, with no trimming or folding here; any normalising has to happen
// before the call.
std::optional<Org> SqlRepository::find_org_by_code(const std::string& code) {
  auto s =
      db_.prepare("SELECT id, name, slug, join_code, owner_user_id FROM orgs WHERE join_code = ?");
  s.bind(1, code);
  return first<Org>(s, read_org);
}

// The id in org is ignored, since the database assigns one. The revision column that list_revision
// reads is not listed either, so it starts at the column's default.
Id SqlRepository::create_org(const Org& org) {
  auto s = db_.prepare(
      "INSERT INTO orgs (name, slug, join_code, owner_user_id) VALUES (?, ?, ?, ?) RETURNING id");
  s.bind(1, org.name).bind(2, org.slug).bind(3, org.join_code).bind(4, org.owner_user_id);
  return inserted_id(s);
}

// There is no filter on status, so a removed membership is found as well; the caller has to look
// at status before relying on it.
std::optional<Membership> SqlRepository::find_membership(Id membership_id) {
  auto s = db_.prepare(std::string(kMembershipSelect) + "WHERE m.id = ?");
  s.bind(1, membership_id);
  return first<Membership>(s, read_membership);
}

// This also finds a removed membership, unlike the two list queries below, which lets a caller see
// that the user once belonged to the clan.
std::optional<Membership> SqlRepository::find_membership_of(Id org_id, Id user_id) {
  auto s = db_.prepare(std::string(kMembershipSelect) + "WHERE m.org_id = ? AND m.user_id = ?");
  s.bind(1, org_id).bind(2, user_id);
  return first<Membership>(s, read_membership);
}

// Only the membership's own columns are written. The clan's name, slug and code and the user's
// e-mail and name, which read_membership fills from joins, are ignored.
Id SqlRepository::create_membership(const Membership& m) {
  auto s = db_.prepare(
      "INSERT INTO memberships (org_id, user_id, status, management_level, is_owner, roles) "
      "VALUES (?, ?, ?, ?, ?, ?) RETURNING id");
  s.bind(1, m.org_id)
      .bind(2, m.user_id)
      .bind(3, m.status)
      .bind(4, m.management_level)
      .bind(5, m.is_owner)
      .bind(6, join_roles(m.roles));
  return inserted_id(s);
}

// The row is found by m.id alone. Changes to the owner flag, the clan or the user in m are not
// stored.
void SqlRepository::update_membership(const Membership& m) {
  auto s = db_.prepare(
      "UPDATE memberships SET status = ?, management_level = ?, roles = ? WHERE id = ?");
  s.bind(1, m.status).bind(2, m.management_level).bind(3, join_roles(m.roles)).bind(4, m.id).run();
}

std::vector<Membership> SqlRepository::memberships_of_user(Id user_id) {
  // Clans may share a name, so the id settles their order and the list does not shuffle between
  // calls.
  auto s = db_.prepare(std::string(kMembershipSelect) +
                       "WHERE m.user_id = ? AND m.status <> 'removed' ORDER BY o.name, o.id");
  s.bind(1, user_id);
  return all<Membership>(s, read_membership);
}

std::vector<Membership> SqlRepository::members_of_org(Id org_id) {
  auto s = db_.prepare(std::string(kMembershipSelect) +
                       "WHERE m.org_id = ? AND m.status <> 'removed' ORDER BY m.id");
  s.bind(1, org_id);
  return all<Membership>(s, read_membership);
}

// Catalogue and locations

std::vector<CatalogItem> SqlRepository::materials() {
  auto s =
      db_.prepare(std::string(kCatalogSelect) + "WHERE category = 'material' ORDER BY lower(name)");
  return all<CatalogItem>(s, read_catalog_item);
}

std::optional<CatalogItem> SqlRepository::find_catalog_item(Id id) {
  auto s = db_.prepare(std::string(kCatalogSelect) + "WHERE id = ?");
  s.bind(1, id);
  return first<CatalogItem>(s, read_catalog_item);
}

namespace {
// No name holds U+0000 (PostgreSQL cannot even be asked about it).
bool searchable(const std::string& query) { return query.find('\0') == std::string::npos; }
}  // namespace

std::vector<CatalogItem> SqlRepository::search_catalog(const std::string& query, int limit) {
  // Such a text can match no name, so the answer is empty without asking the database.
  if (!searchable(query)) return {};
  auto s =
      db_.prepare(std::string(kCatalogSelect) + "WHERE " +
                  std::string(dialect_.catalog_name_contains) + " ORDER BY lower(name) LIMIT ?");
  // The text is folded the same way as the names it is compared with. The dialect's condition must
  // hold exactly one placeholder, because the limit is bound as the second.
  s.bind(1, text::case_fold(query)).bind(2, limit);
  return all<CatalogItem>(s, read_catalog_item);
}

std::vector<Location> SqlRepository::locations_of_org(Id org_id) {
  // Rows without a clan are the game's own locations, shared by every clan. Sorting by custom
  // first puts them (0) ahead of the clan's own (1).
  auto s = db_.prepare(
      "SELECT id, name, context, custom FROM locations WHERE org_id IS NULL OR org_id = ? "
      "ORDER BY custom, lower(name)");
  s.bind(1, org_id);
  return all<Location>(s, [](const Query& r) {
    return Location{r.integer(0), r.text(1), r.optional_text(2), r.integer(3) != 0};
  });
}

// The constant 1 marks the place as custom, which sorts it after the game's locations. context is
// not listed and takes the column's default.
Id SqlRepository::add_custom_location(Id org_id, const std::string& name) {
  auto s =
      db_.prepare("INSERT INTO locations (org_id, name, custom) VALUES (?, ?, 1) RETURNING id");
  s.bind(1, org_id).bind(2, name);
  return inserted_id(s);
}

// Stock

std::vector<StockRow> SqlRepository::stock_of_org(Id org_id) {
  // Items come by name without regard to case, the best quality first within an item. The id
  // settles ties, so equal rows keep their order between calls.
  auto s = db_.prepare(std::string(kStockSelect) +
                       "WHERE s.org_id = ? ORDER BY lower(c.name), s.quality DESC, s.id");
  s.bind(1, org_id);
  return all<StockRow>(s, read_stock);
}

// Asking for the clan as well as the id makes a row of another clan look the same as one that does
// not exist.
std::optional<StockRow> SqlRepository::find_stock(Id org_id, Id stock_id) {
  auto s = db_.prepare(std::string(kStockSelect) + "WHERE s.org_id = ? AND s.id = ?");
  s.bind(1, org_id).bind(2, stock_id);
  return first<StockRow>(s, read_stock);
}

// Finds the rows that new stock can be merged into. IS NOT DISTINCT FROM treats two nulls as
// equal; with a plain "=", stock without an owning member would never match and would gather
// duplicate rows. The lowest id comes first.
std::vector<StockRow> SqlRepository::stock_with_key(const StockKey& key) {
  auto s = db_.prepare(std::string(kStockSelect) +
                       "WHERE s.org_id = ? AND s.catalog_item_id = ? AND s.owner_type = ? "
                       "AND s.owner_membership_id IS NOT DISTINCT FROM ? AND s.quality = ? "
                       "AND s.location_key = ? "
                       "ORDER BY s.id");
  s.bind(1, key.org_id)
      .bind(2, key.catalog_item_id)
      .bind(3, key.owner.type)
      .bind(4, key.owner.membership_id)
      .bind(5, key.quality)
      .bind(6, location_key(key.location_name));
  return all<StockRow>(s, read_stock);
}

// Covers all places of the owner, since the location is not part of the condition. Without a
// quality the NULL test is true for every row; with 500, say, it is false and only rows of quality
// 500 pass. That is why the quality is bound twice. The CAST gives the parameter a type, which
// PostgreSQL cannot work out from a bare "? IS NULL".
std::vector<StockRow> SqlRepository::stock_of_owner(Id org_id, Id catalog_item_id,
                                                    const Owner& owner,
                                                    std::optional<int> quality) {
  auto s = db_.prepare(std::string(kStockSelect) +
                       "WHERE s.org_id = ? AND s.catalog_item_id = ? AND s.owner_type = ? "
                       "AND s.owner_membership_id IS NOT DISTINCT FROM ? "
                       "AND (CAST(? AS INTEGER) IS NULL OR s.quality = ?) "
                       "ORDER BY s.id");
  s.bind(1, org_id)
      .bind(2, catalog_item_id)
      .bind(3, owner.type)
      .bind(4, owner.membership_id)
      .bind(5, quality)
      .bind(6, quality);
  return all<StockRow>(s, read_stock);
}

namespace {

// Ends at VALUES so that placeholders() can supply one group or many. The column order is the one
// bind_stock binds in.
constexpr std::string_view kStockInsert =
    "INSERT INTO stock (org_id, catalog_item_id, owner_type, owner_membership_id, quality, "
    "quantity, scu, cscu, location_name, location_key, updated_at) VALUES ";
// Must equal the number of columns in kStockInsert and of values in bind_stock. Batches also use
// it as the step from one row's parameters to the next.
constexpr int kStockColumns = 11;

// Binds one row to the eleven parameters starting at first, so single and batch inserts share it.
// The row's id, its updated_at and the joined item and owner fields are ignored; the time comes
// from now.
void bind_stock(Query& s, int first, const StockRow& row, const std::string& now) {
  s.bind(first, row.org_id)
      .bind(first + 1, row.catalog_item_id)
      .bind(first + 2, row.owner.type)
      .bind(first + 3, row.owner.membership_id)
      .bind(first + 4, row.quality)
      .bind(first + 5, row.quantity)
      .bind(first + 6, row.scu)
      .bind(first + 7, row.cscu)
      .bind(first + 8, row.location_name)
      .bind(first + 9, location_key(row.location_name))
      .bind(first + 10, now);
}

// "(?, ?, ...), (?, ?, ...)": rows of columns placeholders.
std::string placeholders(std::size_t rows, int columns) {
  // Builds one group and repeats it: placeholders(2, 3) gives "(?, ?, ?), (?, ?, ?)". With 0 rows
  // the result is empty and an INSERT ending in VALUES would not parse, so callers ask for at
  // least one.
  std::string one = "(";
  for (int i = 0; i < columns; ++i) one += i ? ", ?" : "?";
  one += ")";
  std::string all;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) all += ", ";
    all += one;
  }
  return all;
}

// Rows a batch statement writes at once: well under both stores' limits on
// the number of values in one statement.
constexpr std::size_t kBatchRows = 100;

}  // namespace

Id SqlRepository::insert_stock(const StockRow& row) {
  auto s =
      db_.prepare(std::string(kStockInsert) + placeholders(1, kStockColumns) + " RETURNING id");
  bind_stock(s, 1, row, utc_now());
  return inserted_id(s);
}

// Writes the rows in batches and returns ids so that ids[n] belongs to rows[n]. An empty list
// skips the loop and returns no ids.
std::vector<Id> SqlRepository::insert_stock_rows(const std::vector<StockRow>& rows) {
  std::vector<Id> ids;
  ids.reserve(rows.size());
  // Taken once, so that all rows of the call carry the same time even when the batches cross a
  // second.
  const std::string now = utc_now();
  // For 250 rows the batches start at 0, 100 and 200 and hold 100, 100 and 50 rows. A full batch
  // binds 100 times 11, or 1100 values.
  for (std::size_t start = 0; start < rows.size(); start += kBatchRows) {
    const std::size_t count = std::min(kBatchRows, rows.size() - start);
    auto s = db_.prepare(std::string(kStockInsert) + placeholders(count, kStockColumns) +
                         " RETURNING id");
    for (std::size_t i = 0; i < count; ++i) {
      // Parameters count from 1, so row 0 of a batch takes 1 to 11, row 1 takes 12 to 22 and row 2
      // starts at 23.
      bind_stock(s, static_cast<int>(i) * kStockColumns + 1, rows[start + i], now);
    }
    std::vector<Id> batch;
    while (s.step()) batch.push_back(s.integer(0));
    // A missing id would shift the later ones onto the wrong rows, so a mismatch stops the call
    // instead.
    if (batch.size() != count) throw Error("a batch insert returned the wrong number of ids");
    // Ids are handed out in the order the rows are inserted, whichever order
    // RETURNING gives them in.
    std::sort(batch.begin(), batch.end());
    ids.insert(ids.end(), batch.begin(), batch.end());
  }
  return ids;
}

// Rewrites location_key together with location_name; if only the name changed, stock_with_key
// would go on finding the row under its old place. The catalogue item is written too, the clan is
// not, and the time is the clock's and not the one in row. The row is matched by id alone, so its
// clan has to be checked beforehand, as find_stock does.
void SqlRepository::update_stock(const StockRow& row) {
  auto s = db_.prepare(
      "UPDATE stock SET catalog_item_id = ?, owner_type = ?, owner_membership_id = ?, "
      "quality = ?, quantity = ?, scu = ?, cscu = ?, location_name = ?, location_key = ?, "
      "updated_at = ? WHERE id = ?");
  s.bind(1, row.catalog_item_id)
      .bind(2, row.owner.type)
      .bind(3, row.owner.membership_id)
      .bind(4, row.quality)
      .bind(5, row.quantity)
      .bind(6, row.scu)
      .bind(7, row.cscu)
      .bind(8, row.location_name)
      .bind(9, location_key(row.location_name))
      .bind(10, utc_now())
      .bind(11, row.id)
      .run();
}

// Matches by id alone, like update_stock. History records of the row can still be read afterwards,
// because their query does not join the stock table.
void SqlRepository::delete_stock(Id stock_id) {
  auto s = db_.prepare("DELETE FROM stock WHERE id = ?");
  s.bind(1, stock_id).run();
}

// Stock history

namespace {

// Ends in its own WHERE, so stock_history adds further conditions with AND, and the clan is always
// parameter 1. The actor's user is joined directly, while the owner and the counterpart are
// reached through their memberships. Those joins are LEFT JOINs, so a record without one of these
// people is still listed.
constexpr std::string_view kHistorySelect = R"sql(
SELECT h.id, h.org_id, h.changed_at, h.kind, h.source, h.actor_membership_id, h.actor_user_id,
       h.stock_id, h.catalog_item_id, h.owner_type, h.owner_membership_id, h.quality,
       h.location_name, h.had_before, h.before_quantity, h.before_scu, h.before_cscu,
       h.has_after, h.after_quantity, h.after_scu, h.after_cscu, h.changes, h.transfer_id,
       h.counterpart_owner_type, h.counterpart_membership_id,
       c.name, au.email, au.display_name, ou.display_name, ou.email, cu.display_name, cu.email
FROM stock_history h JOIN catalog_items c ON c.id = h.catalog_item_id
LEFT JOIN users au ON au.id = h.actor_user_id
LEFT JOIN memberships om ON om.id = h.owner_membership_id
LEFT JOIN users ou ON ou.id = om.user_id
LEFT JOIN memberships cm ON cm.id = h.counterpart_membership_id
LEFT JOIN users cu ON cu.id = cm.user_id
WHERE h.org_id = ?
)sql";

// Reads four columns from first on: a flag and three amounts. The flag is needed because the
// amounts may all be null in a row that did exist, which is not the same as there having been no
// row.
std::optional<HeldAmounts> read_amounts(const Query& s, int first) {
  if (s.integer(first) == 0) return std::nullopt;
  return HeldAmounts{s.optional_real(first + 1), s.optional_real(first + 2),
                     s.optional_real(first + 3)};
}

StockChange read_change(const Query& s) {
  StockChange c;
  c.id = s.integer(0);
  c.org_id = s.integer(1);
  c.at = s.text(2);
  c.kind = s.text(3);
  c.source = s.text(4);
  c.actor_membership_id = s.optional_integer(5);
  c.actor_user_id = s.optional_integer(6);
  c.stock_id = s.integer(7);
  c.catalog_item_id = s.integer(8);
  c.owner = Owner{s.text(9), s.optional_integer(10)};
  c.quality = static_cast<int>(s.integer(11));
  c.location_name = s.optional_text(12);
  // The two groups lie one after the other: columns 13 to 16 hold the state before and 17 to 20
  // the state after.
  c.before = read_amounts(s, 13);
  c.after = read_amounts(s, 17);
  // Reads back the text that changes_text produced in bind_change, so the two formats must stay in
  // step.
  c.changes = parse_changes(s.text(21));
  c.transfer_id = s.optional_integer(22);
  // A null type means that there is no counterpart. A type with a null membership is still a
  // counterpart, one that is not a member.
  if (auto type = s.optional_text(23)) c.counterpart = Owner{*type, s.optional_integer(24)};
  c.item_name = s.text(25);
  // For the actor the e-mail comes before the name, while for the owner and the counterpart the
  // name comes first, as in the SELECT list.
  c.actor_email = s.optional_text(26);
  c.actor_name = s.optional_text(27);
  c.owner_name = s.optional_text(28);
  c.owner_email = s.optional_text(29);
  c.counterpart_name = s.optional_text(30);
  c.counterpart_email = s.optional_text(31);
  return c;
}

}  // namespace

namespace {

// This list has location_key, which kHistorySelect leaves out, and lacks the id, which that one
// has. The positions in bind_change and read_change therefore do not line up.
constexpr std::string_view kChangeInsert =
    "INSERT INTO stock_history (org_id, changed_at, kind, source, actor_membership_id, "
    "actor_user_id, stock_id, catalog_item_id, owner_type, owner_membership_id, quality, "
    "location_name, location_key, had_before, before_quantity, before_scu, before_cscu, "
    "has_after, after_quantity, after_scu, after_cscu, changes, transfer_id, "
    "counterpart_owner_type, counterpart_membership_id) VALUES ";
// Must equal the number of columns in kChangeInsert and of values in bind_change. A full batch of
// 100 rows binds 2500 values.
constexpr int kChangeColumns = 25;

// Binds one record to the 25 parameters starting at first. The time stored is now; the record's
// own id and at are ignored. Without a counterpart both of its columns are bound as null, which
// read_change turns back into no counterpart.
void bind_change(Query& s, int first, const StockChange& c, const std::string& now) {
  const HeldAmounts none;
  // A missing state is bound as null amounts, and had_before or has_after records that it was
  // missing. value_or returns a copy, which the const reference keeps alive to the end of the
  // function.
  const auto& before = c.before.value_or(none);
  const auto& after = c.after.value_or(none);
  s.bind(first, c.org_id)
      .bind(first + 1, now)
      .bind(first + 2, c.kind)
      .bind(first + 3, c.source)
      .bind(first + 4, c.actor_membership_id)
      .bind(first + 5, c.actor_user_id)
      .bind(first + 6, c.stock_id)
      .bind(first + 7, c.catalog_item_id)
      .bind(first + 8, c.owner.type)
      .bind(first + 9, c.owner.membership_id)
      .bind(first + 10, c.quality)
      .bind(first + 11, c.location_name)
      .bind(first + 12, location_key(c.location_name))
      .bind(first + 13, c.before.has_value())
      .bind(first + 14, before.quantity)
      .bind(first + 15, before.scu)
      .bind(first + 16, before.cscu)
      .bind(first + 17, c.after.has_value())
      .bind(first + 18, after.quantity)
      .bind(first + 19, after.scu)
      .bind(first + 20, after.cscu)
      .bind(first + 21, changes_text(c.changes))
      .bind(first + 22, c.transfer_id)
      .bind(first + 23, c.counterpart ? std::optional(c.counterpart->type) : std::nullopt)
      .bind(first + 24, c.counterpart ? c.counterpart->membership_id : std::nullopt);
}

}  // namespace

Id SqlRepository::insert_stock_change(const StockChange& c) {
  auto s =
      db_.prepare(std::string(kChangeInsert) + placeholders(1, kChangeColumns) + " RETURNING id");
  bind_change(s, 1, c, utc_now());
  return inserted_id(s);
}

// Works in the same batches as insert_stock_rows but asks for no ids, so run() is enough. An empty
// list writes nothing.
void SqlRepository::insert_stock_changes(const std::vector<StockChange>& changes) {
  // All records of one call share this time, so among them only the id tells which came later;
  // stock_history sorts by it for that reason.
  const std::string now = utc_now();
  for (std::size_t start = 0; start < changes.size(); start += kBatchRows) {
    const std::size_t count = std::min(kBatchRows, changes.size() - start);
    auto s = db_.prepare(std::string(kChangeInsert) + placeholders(count, kChangeColumns));
    for (std::size_t i = 0; i < count; ++i) {
      bind_change(s, static_cast<int>(i) * kChangeColumns + 1, changes[start + i], now);
    }
    s.run();
  }
}

// Builds the text first and binds afterwards. Both halves test the same filters in the same order,
// and a new filter has to be added at the same place in each, or later values land on the wrong
// placeholders.
std::vector<StockChange> SqlRepository::stock_history(const HistoryQuery& query) {
  // Only the filters given become conditions: each combination is its own
  // prepared statement with a plan that fits it.
  std::string sql(kHistorySelect);
  // Continues after the last record of the previous page. From a record with time T and id 7 it
  // takes everything before T and, at T itself, the ids below 7. Comparing times alone would skip
  // or repeat records, since many can share one second.
  if (query.before) sql += "AND (h.changed_at < ? OR (h.changed_at = ? AND h.id < ?)) ";
  if (query.catalog_item_id) sql += "AND h.catalog_item_id = ? ";
  // A member's history holds what they did and what happened to stock they own; being only the
  // counterpart does not match.
  if (query.membership_id) sql += "AND (h.actor_membership_id = ? OR h.owner_membership_id = ?) ";
  if (query.location_name) sql += "AND h.location_key = ? ";
  sql += "ORDER BY h.changed_at DESC, h.id DESC LIMIT ?";
  auto s = db_.prepare(sql);
  // Counts the placeholders actually in the text. With only before and location_name given, the
  // clan is 1, the position 2 to 4, the location 5 and the limit 6.
  int at = 1;
  s.bind(at++, query.org_id);
  if (query.before) {
    s.bind(at++, query.before->at);
    s.bind(at++, query.before->at);
    s.bind(at++, query.before->id);
  }
  if (query.catalog_item_id) s.bind(at++, *query.catalog_item_id);
  if (query.membership_id) {
    s.bind(at++, *query.membership_id);
    s.bind(at++, *query.membership_id);
  }
  // Folded like the stored key, so the place is found whatever the case it was typed in.
  if (query.location_name) s.bind(at++, location_key(query.location_name));
  s.bind(at, query.limit);
  return all<StockChange>(s, read_change);
}

// Blueprints and recipes

std::vector<Blueprint> SqlRepository::blueprints_of_org(Id org_id) {
  // Blueprints belong to no clan, so all of them are listed; only the owners added below depend on
  // org_id. Materials are left empty here and are read by find_blueprint.
  auto list = db_.prepare(std::string(kBlueprintSelect) + "ORDER BY lower(name)");
  auto blueprints = all<Blueprint>(list, read_blueprint);
  // One query fetches the owners of all blueprints, and the map then hands them out, which saves a
  // query per blueprint. Members who are not active do not count as owners.
  auto owners = db_.prepare(
      "SELECT bo.blueprint_id, bo.membership_id FROM blueprint_owners bo "
      "JOIN memberships m ON m.id = bo.membership_id "
      "WHERE bo.org_id = ? AND m.status = 'active' ORDER BY bo.membership_id");
  owners.bind(1, org_id);
  std::map<Id, std::vector<Id>> by_blueprint;
  while (owners.step()) by_blueprint[owners.integer(0)].push_back(owners.integer(1));
  for (auto& blueprint : blueprints) {
    // A blueprint missing from the map has no active owner in this clan and keeps its empty list.
    if (auto found = by_blueprint.find(blueprint.id); found != by_blueprint.end()) {
      blueprint.owners = found->second;
    }
  }
  return blueprints;
}

std::optional<Blueprint> SqlRepository::find_blueprint(Id blueprint_id) {
  auto s = db_.prepare(std::string(kBlueprintSelect) + "WHERE id = ?");
  s.bind(1, blueprint_id);
  auto blueprint = first<Blueprint>(s, read_blueprint);
  // An unknown id ends here, before its materials are asked for.
  if (!blueprint) return blueprint;
  // The position column keeps the materials in the order in which apply_seed wrote them. Owners
  // stay empty, because no clan is given.
  auto m = db_.prepare(
      "SELECT part, resource, quantity, kind, min_quality FROM blueprint_materials "
      "WHERE blueprint_id = ? ORDER BY position");
  m.bind(1, blueprint_id);
  blueprint->materials = all<RecipeMaterial>(m, [](const Query& r) {
    return RecipeMaterial{r.optional_text(0), r.text(1), r.real(2), r.text(3), r.optional_int(4)};
  });
  return blueprint;
}

void SqlRepository::set_blueprint_owned(Id org_id, Id blueprint_id, Id membership_id, bool owned) {
  // Both statements take the same three values in the same order, so one line of binds serves
  // either. Marking a blueprint that is already owned is skipped as a conflict, and unmarking one
  // that is not owned deletes nothing.
  auto s = db_.prepare(owned ? "INSERT INTO blueprint_owners (org_id, blueprint_id, "
                               "membership_id) VALUES (?, ?, ?) ON CONFLICT DO NOTHING"
                             : "DELETE FROM blueprint_owners WHERE org_id = ? AND "
                               "blueprint_id = ? AND membership_id = ?");
  s.bind(1, org_id).bind(2, blueprint_id).bind(3, membership_id).run();
}

void SqlRepository::drop_blueprints_of_member(Id membership_id) {
  // A membership belongs to a single clan, so its id is enough and no clan condition is needed.
  auto s = db_.prepare("DELETE FROM blueprint_owners WHERE membership_id = ?");
  s.bind(1, membership_id).run();
}

// Gives a recipe's inputs in their seeded order, with item names read from the catalogue at the
// time of the call.
std::vector<RecipeInput> SqlRepository::recipe_inputs(Id recipe_id) {
  auto s = db_.prepare(
      "SELECT ri.catalog_item_id, c.name, ri.quantity FROM recipe_inputs ri "
      "JOIN catalog_items c ON c.id = ri.catalog_item_id WHERE ri.recipe_id = ? "
      "ORDER BY ri.position");
  s.bind(1, recipe_id);
  return all<RecipeInput>(s, [](const Query& r) {
    return RecipeInput{r.integer(0), r.text(1), r.real(2)};
  });
}

std::vector<Recipe> SqlRepository::search_recipes(const std::string& query, int limit) {
  if (!searchable(query)) return {};
  auto s = db_.prepare("SELECT id, output_name, craft_time_seconds FROM recipes WHERE " +
                       std::string(dialect_.recipe_name_contains) +
                       " ORDER BY lower(output_name) LIMIT ?");
  s.bind(1, text::case_fold(query)).bind(2, limit);
  auto recipes = all<Recipe>(s, [](const Query& r) {
    return Recipe{r.integer(0), r.text(1), r.optional_int(2), {}};
  });
  // The inputs need one more query for each recipe found, so limit also bounds the number of
  // queries.
  for (auto& recipe : recipes) recipe.inputs = recipe_inputs(recipe.id);
  return recipes;
}

std::optional<Recipe> SqlRepository::find_recipe(Id recipe_id) {
  auto s = db_.prepare("SELECT id, output_name, craft_time_seconds FROM recipes WHERE id = ?");
  s.bind(1, recipe_id);
  auto recipe = first<Recipe>(s, [](const Query& r) {
    return Recipe{r.integer(0), r.text(1), r.optional_int(2), {}};
  });
  // For an unknown id the empty optional is returned without a second query.
  if (recipe) recipe->inputs = recipe_inputs(recipe->id);
  return recipe;
}

// Crafting jobs

std::vector<CraftJob> SqlRepository::craft_jobs_of_org(Id org_id) {
  auto s = db_.prepare(std::string(kJobSelect) + "WHERE j.org_id = ? ORDER BY j.id DESC");
  s.bind(1, org_id);
  return all<CraftJob>(s, read_job);
}

// As in find_stock, a job of another clan is reported as not found.
std::optional<CraftJob> SqlRepository::find_craft_job(Id org_id, Id job_id) {
  auto s = db_.prepare(std::string(kJobSelect) + "WHERE j.org_id = ? AND j.id = ?");
  s.bind(1, org_id).bind(2, job_id);
  return first<CraftJob>(s, read_job);
}

// The status is stored as the caller gives it. job.id and job.owner_email are ignored: the first
// is assigned by the database, the second comes from a join when jobs are read.
Id SqlRepository::insert_craft_job(const CraftJob& job) {
  auto s = db_.prepare(
      "INSERT INTO craft_jobs (org_id, recipe_id, output_name, quantity, output_owner_type, "
      "output_membership_id, location_name, craft_time_seconds, status, created_by) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
  s.bind(1, job.org_id)
      .bind(2, job.recipe_id)
      .bind(3, job.output_name)
      .bind(4, job.quantity)
      .bind(5, job.output_owner.type)
      .bind(6, job.output_owner.membership_id)
      .bind(7, job.location_name)
      .bind(8, job.craft_time_seconds)
      .bind(9, job.status)
      .bind(10, job.created_by);
  return inserted_id(s);
}

// Writes the status whatever the current one is. Which changes are allowed has to be decided by
// the caller, who reads the job first.
void SqlRepository::set_craft_job_status(Id job_id, const std::string& status) {
  auto s = db_.prepare("UPDATE craft_jobs SET status = ? WHERE id = ?");
  s.bind(1, status).bind(2, job_id).run();
}

// Transfers

std::vector<Transfer> SqlRepository::transfers_of_org(Id org_id) {
  auto s = db_.prepare(std::string(kTransferSelect) + "WHERE t.org_id = ? ORDER BY t.id DESC");
  s.bind(1, org_id);
  return all<Transfer>(s, read_transfer);
}

// A transfer of another clan is reported as not found, as in find_stock.
std::optional<Transfer> SqlRepository::find_transfer(Id org_id, Id transfer_id) {
  auto s = db_.prepare(std::string(kTransferSelect) + "WHERE t.org_id = ? AND t.id = ?");
  s.bind(1, org_id).bind(2, transfer_id);
  return first<Transfer>(s, read_transfer);
}

// The item's name and both e-mail addresses in t are not stored; kTransferSelect joins them in
// again on reading.
Id SqlRepository::insert_transfer(const Transfer& t) {
  auto s = db_.prepare(
      "INSERT INTO transfers (org_id, catalog_item_id, from_owner_type, from_membership_id, "
      "to_owner_type, to_membership_id, to_location, quantity, scu, quality, status, "
      "proposed_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
  s.bind(1, t.org_id)
      .bind(2, t.catalog_item_id)
      .bind(3, t.from.type)
      .bind(4, t.from.membership_id)
      .bind(5, t.to.type)
      .bind(6, t.to.membership_id)
      .bind(7, t.to_location)
      .bind(8, t.quantity)
      .bind(9, t.scu)
      .bind(10, t.quality)
      .bind(11, t.status)
      .bind(12, t.proposed_by);
  return inserted_id(s);
}

// Like set_craft_job_status, this does not look at the present status or the clan.
void SqlRepository::set_transfer_status(Id transfer_id, const std::string& status) {
  auto s = db_.prepare("UPDATE transfers SET status = ? WHERE id = ?");
  s.bind(1, status).bind(2, transfer_id).run();
}

void SqlRepository::cancel_open_transfers_of_member(Id org_id, Id membership_id) {
  // The condition on the status leaves transfers that are already settled as they are. The
  // member's id is bound three times, once for each part they can play.
  auto s = db_.prepare(
      "UPDATE transfers SET status = 'cancelled' WHERE org_id = ? AND status = 'proposed' "
      "AND (from_membership_id = ? OR to_membership_id = ? OR proposed_by = ?)");
  s.bind(1, org_id).bind(2, membership_id).bind(3, membership_id).bind(4, membership_id).run();
}

// Seed data

std::optional<std::string> SqlRepository::seed_version() {
  auto s = db_.prepare("SELECT value FROM meta WHERE key = 'seed_version'");
  return first<std::string>(s, [](const Query& r) { return r.text(0); });
}

// Table and column names cannot be bound as parameters, so they are spliced into the text and must
// be fixed names from the code, as in apply_seed. Only name is data, and it is bound. Both sides
// are lower-cased before they are compared.
std::optional<Id> SqlRepository::id_by_name(std::string_view table, std::string_view column,
                                            const std::string& name) {
  auto s = db_.prepare("SELECT id FROM " + std::string(table) + " WHERE lower(" +
                       std::string(column) + ") = ?");
  s.bind(1, text::lower(name));
  if (!s.step()) return std::nullopt;
  return s.integer(0);
}

// The target column is the given one with "_folded" added: "name" leads to name_folded and
// "output_name" to output_name_folded. Dialects without these columns need no write, so the call
// returns at once.
void SqlRepository::store_folded_name(std::string_view table, std::string_view column, Id id,
                                      const std::string& name) {
  if (!dialect_.folded_name_columns) return;
  auto s = db_.prepare("UPDATE " + std::string(table) + " SET " + std::string(column) +
                       "_folded = ? WHERE id = ?");
  s.bind(1, text::case_fold(name)).bind(2, id).run();
}

// Seed rows are matched by name, ignoring ASCII case; a known row keeps its
// id (and spelling), so stock and jobs that point at it stay valid.
void SqlRepository::apply_seed(const SeedData& seed) {
  // The catalogue comes before the recipes because recipe inputs are looked up in it by name.
  // Catalogue items, locations, recipes and blueprints that the seed no longer names are left in
  // place.
  for (const auto& c : seed.catalog) {
    auto id = id_by_name("catalog_items", "name", c.name);
    if (id) {
      auto s = db_.prepare(
          "UPDATE catalog_items SET category = ?, subcategory = ?, material_type = ?, "
          "uses_cscu = ? WHERE id = ?");
      s.bind(1, c.category)
          .bind(2, c.subcategory)
          .bind(3, c.material_type)
          .bind(4, c.uses_cscu)
          .bind(5, *id)
          .run();
    } else {
      auto s = db_.prepare(
          "INSERT INTO catalog_items (name, category, subcategory, material_type, uses_cscu) "
          "VALUES (?, ?, ?, ?, ?) RETURNING id");
      s.bind(1, c.name)
          .bind(2, c.category)
          .bind(3, c.subcategory)
          .bind(4, c.material_type)
          .bind(5, c.uses_cscu);
      id = inserted_id(s);
    }
    // Runs for known rows too. Their stored spelling may differ from the seed's in case, which
    // folding removes, so the seed's name gives the right form.
    store_folded_name("catalog_items", "name", *id, c.name);
  }
  for (const auto& l : seed.locations) {
    // Only the game's locations are searched, so a clan's custom place of the same name is neither
    // matched nor changed. This extra condition is why id_by_name is not used here.
    auto find = db_.prepare("SELECT id FROM locations WHERE org_id IS NULL AND lower(name) = ?");
    find.bind(1, text::lower(l.name));
    if (find.step()) {
      auto s = db_.prepare("UPDATE locations SET context = ? WHERE id = ?");
      s.bind(1, l.context).bind(2, find.integer(0)).run();
    } else {
      auto s = db_.prepare(
          "INSERT INTO locations (org_id, name, context, custom) VALUES (NULL, ?, ?, 0)");
      s.bind(1, l.name).bind(2, l.context).run();
    }
  }
  for (const auto& r : seed.recipes) {
    auto recipe_id = id_by_name("recipes", "output_name", r.output);
    if (recipe_id) {
      auto s = db_.prepare("UPDATE recipes SET craft_time_seconds = ? WHERE id = ?");
      s.bind(1, r.craft_time_seconds).bind(2, *recipe_id).run();
    } else {
      auto s = db_.prepare(
          "INSERT INTO recipes (output_name, craft_time_seconds) VALUES (?, ?) RETURNING id");
      s.bind(1, r.output).bind(2, r.craft_time_seconds);
      recipe_id = inserted_id(s);
    }
    store_folded_name("recipes", "output_name", *recipe_id, r.output);
    // The inputs are removed and written anew, so an input that was dropped from the seed or moved
    // within it leaves nothing behind. Positions start again from 0.
    auto clear = db_.prepare("DELETE FROM recipe_inputs WHERE recipe_id = ?");
    clear.bind(1, *recipe_id).run();
    int position = 0;
    for (const auto& input : r.inputs) {
      auto item_id = id_by_name("catalog_items", "name", input.item);
      // An input may name an item from this seed or one already in the catalogue. Any other name
      // stops the seeding halfway, and undoing the rows written so far is up to the surrounding
      // transaction.
      if (!item_id) throw Error("seed: unknown name " + input.item);
      auto add = db_.prepare(
          "INSERT INTO recipe_inputs (recipe_id, position, catalog_item_id, quantity) "
          "VALUES (?, ?, ?, ?)");
      add.bind(1, *recipe_id).bind(2, position++).bind(3, *item_id).bind(4, input.quantity).run();
    }
  }
  for (const auto& b : seed.blueprints) {
    auto blueprint_id = id_by_name("blueprints", "name", b.name);
    if (blueprint_id) {
      auto s = db_.prepare(
          "UPDATE blueprints SET type = ?, size = ?, grade = ?, craft_time_seconds = ? "
          "WHERE id = ?");
      s.bind(1, b.type)
          .bind(2, b.size)
          .bind(3, b.grade)
          .bind(4, b.craft_time_seconds)
          .bind(5, *blueprint_id)
          .run();
    } else {
      auto s = db_.prepare(
          "INSERT INTO blueprints (name, type, size, grade, craft_time_seconds) "
          "VALUES (?, ?, ?, ?, ?) RETURNING id");
      s.bind(1, b.name)
          .bind(2, b.type)
          .bind(3, b.size)
          .bind(4, b.grade)
          .bind(5, b.craft_time_seconds);
      blueprint_id = inserted_id(s);
    }
    // Replaced as a whole, like the recipe inputs. Unlike those, a material keeps its resource as
    // text and is not looked up in the catalogue.
    auto clear = db_.prepare("DELETE FROM blueprint_materials WHERE blueprint_id = ?");
    clear.bind(1, *blueprint_id).run();
    int position = 0;
    for (const auto& m : b.materials) {
      auto add = db_.prepare(
          "INSERT INTO blueprint_materials "
          "(blueprint_id, position, part, resource, quantity, kind, min_quality) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)");
      add.bind(1, *blueprint_id)
          .bind(2, position++)
          .bind(3, m.part)
          .bind(4, m.resource)
          .bind(5, m.quantity)
          .bind(6, m.kind)
          .bind(7, m.min_quality)
          .run();
    }
  }
  // Written last, so the new version is recorded only after all the rows above have gone through.
  auto version = db_.prepare(
      "INSERT INTO meta (key, value) VALUES ('seed_version', ?) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  version.bind(1, seed.version).run();
}

}  // namespace tallyhold::sql
