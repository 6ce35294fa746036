/*
 * Puts the Repository interface on top of one Connection and one Dialect, both supplied by the
 * caller. Connection::prepare turns SQL text into a Query, whose values are bound from position 1;
 * step() then moves through the rows, and their columns are read from 0. The class's own state is
 * the two references, so records are not cached in its fields between calls. A Connection serves
 * one thread at a time, and that limit passes on to a repository built on it.
 */
#pragma once
#include "store/repository.hpp"
#include "store/sql/dialect.hpp"
#include "store/sql/statement.hpp"

namespace tallyhold::sql {

// The storage operations on one SQL connection, for every backend: the
// queries, and how rows become records, are written once; the few places
// where the backends' SQL differs come from the dialect.
class SqlRepository final : public Repository {
 public:
  // Keeps references and runs no SQL. The connection and the dialect must both outlive the
  // repository, so a temporary Dialect must not be passed here.
  SqlRepository(Connection& db, const Dialect& dialect) : db_(db), dialect_(dialect) {}

  // A lookup may find nothing, so the optional has to be tested before the record is read.
  std::optional<User> find_user(Id id) override;
  std::optional<User> find_user_by_email(const std::string& email) override;
  Id create_user(const std::string& email, const std::optional<std::string>& name) override;
  void set_user_name(Id user_id, const std::string& name) override;
  void create_session(const std::string& token_hash, Id user_id, std::int64_t expires_at) override;
  std::optional<Session> find_session(const std::string& token_hash) override;
  void extend_session(const std::string& token_hash, std::int64_t expires_at) override;
  void delete_expired_sessions(std::int64_t now) override;
  void keep_sign_in(const StoredSignIn& sign_in, std::int64_t now, std::size_t capacity) override;
  std::optional<StoredSignIn> take_sign_in(const std::string& state_hash) override;
  std::size_t sign_ins_kept() override;
  std::size_t stored_schema_version() override;
  void touch_readiness_probe(std::int64_t now) override;
  std::optional<ListRevision> list_revision(std::optional<Id> org_id) override;
  void set_reply_generation(const std::string& generation) override;

  std::optional<Org> find_org(Id id) override;
  std::optional<Org> find_org_by_code(const std::string& code) override;
  Id create_org(const Org& org) override;
  std::optional<Membership> find_membership(Id membership_id) override;
  std::optional<Membership> find_membership_of(Id org_id, Id user_id) override;
  Id create_membership(const Membership& membership) override;
  void update_membership(const Membership& membership) override;
  std::vector<Membership> memberships_of_user(Id user_id) override;
  std::vector<Membership> members_of_org(Id org_id) override;

  std::vector<CatalogItem> materials() override;
  std::optional<CatalogItem> find_catalog_item(Id id) override;
  std::vector<CatalogItem> search_catalog(const std::string& text, int limit) override;
  std::vector<Location> locations_of_org(Id org_id) override;
  Id add_custom_location(Id org_id, const std::string& name) override;

  std::vector<StockRow> stock_of_org(Id org_id) override;
  std::optional<StockRow> find_stock(Id org_id, Id stock_id) override;
  std::vector<StockRow> stock_with_key(const StockKey& key) override;
  std::vector<StockRow> stock_of_owner(Id org_id, Id catalog_item_id, const Owner& owner,
                                       std::optional<int> quality) override;
  Id insert_stock(const StockRow& row) override;
  void update_stock(const StockRow& row) override;
  // Takes the stock id alone, so there is no org to compare the row with. A caller acting for one
  // org can look the row up first with find_stock, which takes both ids.
  void delete_stock(Id stock_id) override;
  std::vector<Id> insert_stock_rows(const std::vector<StockRow>& rows) override;

  Id insert_stock_change(const StockChange& change) override;
  // Returns no ids, unlike insert_stock_rows; a caller that needs the id of a new change uses
  // insert_stock_change.
  void insert_stock_changes(const std::vector<StockChange>& changes) override;
  std::vector<StockChange> stock_history(const HistoryQuery& query) override;

  std::vector<Blueprint> blueprints_of_org(Id org_id) override;
  std::optional<Blueprint> find_blueprint(Id blueprint_id) override;
  void set_blueprint_owned(Id org_id, Id blueprint_id, Id membership_id, bool owned) override;
  void drop_blueprints_of_member(Id membership_id) override;
  std::vector<Recipe> search_recipes(const std::string& text, int limit) override;
  std::optional<Recipe> find_recipe(Id recipe_id) override;

  std::vector<CraftJob> craft_jobs_of_org(Id org_id) override;
  std::optional<CraftJob> find_craft_job(Id org_id, Id job_id) override;
  Id insert_craft_job(const CraftJob& job) override;
  // Returns nothing, so the caller learns from find_craft_job, not from this call, whether the job
  // exists.
  void set_craft_job_status(Id job_id, const std::string& status) override;

  std::vector<Transfer> transfers_of_org(Id org_id) override;
  std::optional<Transfer> find_transfer(Id org_id, Id transfer_id) override;
  Id insert_transfer(const Transfer& transfer) override;
  void set_transfer_status(Id transfer_id, const std::string& status) override;
  void cancel_open_transfers_of_member(Id org_id, Id membership_id) override;

  std::optional<std::string> seed_version() override;
  void apply_seed(const SeedData& seed) override;

 private:
  std::vector<RecipeInput> recipe_inputs(Id recipe_id);
  // The id of the row whose name (in the column given) is the name, ignoring ASCII case.
  std::optional<Id> id_by_name(std::string_view table, std::string_view column,
                               const std::string& name);
  // SQL parameters stand for values only, so a table or column name has to become part of the
  // statement's text. Pass names fixed in the code for these two, never user input; the name
  // itself is a value and can be bound.
  void store_folded_name(std::string_view table, std::string_view column, Id id,
                         const std::string& name);
  // Not owned: whoever opened the connection closes it, after the repository is gone.
  Connection& db_;
  const Dialect& dialect_;
};

}  // namespace tallyhold::sql
