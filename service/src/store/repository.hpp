#pragma once
#include <optional>
#include <string>
#include <vector>

#include "records/blueprint.hpp"
#include "records/catalog.hpp"
#include "records/craft.hpp"
#include "records/member.hpp"
#include "records/stock.hpp"
#include "records/stock_history.hpp"
#include "records/transfer.hpp"

namespace tallyhold {

struct Session {
  Id user_id = 0;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

// A sign-in under way, found by the SHA-256 of its state. Only hashes of the
// nonce and the browser key are kept; the verifier must be sent as it is.
struct StoredSignIn {
  std::string state_hash;
  std::string provider;  // "google" or "discord": a state is good only for its own return
  std::string nonce_hash;
  std::string browser_key_hash;
  std::string code_verifier;
  std::string redirect;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

// What a stock row is merged on: same clan, item, owner, quality and place.
struct StockKey {
  Id org_id = 0;
  Id catalog_item_id = 0;
  Owner owner;
  int quality = 0;
  std::optional<std::string> location_name;  // matched trimmed and without regard to case
};

struct SeedData;

// What a list's content follows, read in the list's own snapshot: the
// generation the service began at its last start (so that a restored backup
// never repeats an earlier tag), the seed data's version and, for a clan's
// lists, the clan's revision.
struct ListRevision {
  std::string generation;
  std::string seed_version;
  std::int64_t clan_revision = 0;
};

// The storage operations the handlers need. Every call runs inside the
// transaction that Store::transaction opened; a backend implements this once.
class Repository {
 public:
  virtual ~Repository() = default;

  // Users and sessions
  virtual std::optional<User> find_user(Id id) = 0;
  virtual std::optional<User> find_user_by_email(const std::string& email) = 0;
  virtual Id create_user(const std::string& email, const std::optional<std::string>& name) = 0;
  virtual void set_user_name(Id user_id, const std::string& name) = 0;
  virtual void create_session(const std::string& token_hash, Id user_id,
                              std::int64_t expires_at) = 0;
  virtual std::optional<Session> find_session(const std::string& token_hash) = 0;
  virtual void extend_session(const std::string& token_hash, std::int64_t expires_at) = 0;
  virtual void delete_expired_sessions(std::int64_t now) = 0;

  // Sign-ins under way. Keeping one first removes the expired ones and, when
  // `capacity` are kept, those that expire soonest.
  virtual void keep_sign_in(const StoredSignIn& sign_in, std::int64_t now,
                            std::size_t capacity) = 0;
  // Removes the sign-in of this state hash and returns it, whatever its age.
  virtual std::optional<StoredSignIn> take_sign_in(const std::string& state_hash) = 0;
  virtual std::size_t sign_ins_kept() = 0;

  // Clans and memberships
  virtual std::optional<Org> find_org(Id id) = 0;
  virtual std::optional<Org> find_org_by_code(const std::string& code) = 0;
  virtual Id create_org(const Org& org) = 0;
  virtual std::optional<Membership> find_membership(Id membership_id) = 0;
  virtual std::optional<Membership> find_membership_of(Id org_id, Id user_id) = 0;
  virtual Id create_membership(const Membership& membership) = 0;
  virtual void update_membership(const Membership& membership) = 0;     // status, level, roles
  virtual std::vector<Membership> memberships_of_user(Id user_id) = 0;  // not removed
  virtual std::vector<Membership> members_of_org(Id org_id) = 0;        // not removed

  // Catalogue and locations
  virtual std::vector<CatalogItem> materials() = 0;
  virtual std::optional<CatalogItem> find_catalog_item(Id id) = 0;
  virtual std::vector<CatalogItem> search_catalog(const std::string& text, int limit) = 0;
  virtual std::vector<Location> locations_of_org(Id org_id) = 0;  // game locations too
  virtual Id add_custom_location(Id org_id, const std::string& name) = 0;

  // Stock
  virtual std::vector<StockRow> stock_of_org(Id org_id) = 0;
  virtual std::optional<StockRow> find_stock(Id org_id, Id stock_id) = 0;
  virtual std::vector<StockRow> stock_with_key(const StockKey& key) = 0;  // oldest first
  virtual std::vector<StockRow> stock_of_owner(Id org_id, Id catalog_item_id, const Owner& owner,
                                               std::optional<int> quality) = 0;
  virtual Id insert_stock(const StockRow& row) = 0;
  virtual void update_stock(const StockRow& row) = 0;  // amounts, owner, quality, place
  virtual void delete_stock(Id stock_id) = 0;
  // Many new rows at once, in few statements; their ids in the same order.
  virtual std::vector<Id> insert_stock_rows(const std::vector<StockRow>& rows) = 0;

  // Stock history: records are added, never changed or removed.
  virtual Id insert_stock_change(const StockChange& change) = 0;
  virtual void insert_stock_changes(const std::vector<StockChange>& changes) = 0;
  // Newest first (by time, then id), at most query.limit records.
  virtual std::vector<StockChange> stock_history(const HistoryQuery& query) = 0;

  // Blueprints and recipes
  virtual std::vector<Blueprint> blueprints_of_org(Id org_id) = 0;
  virtual std::optional<Blueprint> find_blueprint(Id blueprint_id) = 0;  // with materials
  virtual void set_blueprint_owned(Id org_id, Id blueprint_id, Id membership_id, bool owned) = 0;
  virtual void drop_blueprints_of_member(Id membership_id) = 0;
  virtual std::vector<Recipe> search_recipes(const std::string& text, int limit) = 0;
  virtual std::optional<Recipe> find_recipe(Id recipe_id) = 0;

  // Crafting jobs
  virtual std::vector<CraftJob> craft_jobs_of_org(Id org_id) = 0;
  virtual std::optional<CraftJob> find_craft_job(Id org_id, Id job_id) = 0;
  virtual Id insert_craft_job(const CraftJob& job) = 0;
  virtual void set_craft_job_status(Id job_id, const std::string& status) = 0;

  // Transfers
  virtual std::vector<Transfer> transfers_of_org(Id org_id) = 0;
  virtual std::optional<Transfer> find_transfer(Id org_id, Id transfer_id) = 0;
  virtual Id insert_transfer(const Transfer& transfer) = 0;
  virtual void set_transfer_status(Id transfer_id, const std::string& status) = 0;
  // Every "proposed" transfer the member is the source, destination or proposer of.
  virtual void cancel_open_transfers_of_member(Id org_id, Id membership_id) = 0;

  // Readiness: the schema version the database holds, and a small write that
  // must commit (it overwrites one row of its own).
  virtual std::size_t stored_schema_version() = 0;
  virtual void touch_readiness_probe(std::int64_t now) = 0;

  // List revisions. nullopt when the clan does not exist; without a clan,
  // the revision of the lists every clan shares (catalogue, recipes, roles).
  virtual std::optional<ListRevision> list_revision(std::optional<Id> org_id) = 0;
  virtual void set_reply_generation(const std::string& generation) = 0;

  // Seed data: games items, locations, recipes and blueprints, kept by name.
  virtual std::optional<std::string> seed_version() = 0;
  virtual void apply_seed(const SeedData& seed) = 0;
};

}  // namespace tallyhold
