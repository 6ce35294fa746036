/*
 * Declares the functions that answer the service's requests, each taking a call and filling in a
 * response. Most take a Call, which gives them a repository and the signed-in caller. Starting a
 * sign-in with a provider and returning from it take an OutsideCall instead, which holds the
 * store: the return opens its own transaction, and only once the provider has answered.
 */
#pragma once
#include "http/message.hpp"
#include "http/router.hpp"

// Each handler parses its request, checks the caller's rights, calls the
// store and answers. Rules shared by several handlers live in domain/.
namespace tallyhold::handlers {

using Response = tallyhold::Response;

// Sign-in and the signed-in user
void sign_in_start(OutsideCall& call, Response& res);
// Needs both the state and the cookie that sign_in_start set; without a match the return target is
// unknown, so the answer is a page and not a redirect.
void sign_in_return(OutsideCall& call, Response& res);
void discord_sign_in_start(OutsideCall& call, Response& res);
void discord_sign_in_return(OutsideCall& call, Response& res);
// Answers 404 unless the development sign-in is on and OpenID is not configured.
void dev_sign_in(Call& call, Response& res);
void sign_in_providers(Call& call, Response& res);
void me(Call& call, Response& res);

// Clans and members
void create_org(Call& call, Response& res);
void join_org(Call& call, Response& res);
void list_members(Call& call, Response& res);
void approve_member(Call& call, Response& res);
void reject_member(Call& call, Response& res);
void set_member_roles(Call& call, Response& res);
void list_roles(Call& call, Response& res);

// Inventory and catalogue
void list_stock(Call& call, Response& res);
void add_stock(Call& call, Response& res);
void update_stock(Call& call, Response& res);
void delete_stock(Call& call, Response& res);
// Answers one page at a time, with a cursor for the next.
void list_stock_history(Call& call, Response& res);
void import_stock(Call& call, Response& res);
void list_materials(Call& call, Response& res);
void list_locations(Call& call, Response& res);
void search_catalog(Call& call, Response& res);

// Blueprints
void list_blueprints(Call& call, Response& res);
void set_blueprint_ownership(Call& call, Response& res);
void blueprint_recipe(Call& call, Response& res);

// Crafting
void search_recipes(Call& call, Response& res);
void list_craft_jobs(Call& call, Response& res);
void queue_craft_job(Call& call, Response& res);
void advance_craft_job(Call& call, Response& res);
void cancel_craft_job(Call& call, Response& res);

// Transfers
void list_transfers(Call& call, Response& res);
void propose_transfer(Call& call, Response& res);
void accept_transfer(Call& call, Response& res);
void reject_transfer(Call& call, Response& res);

// Spreadsheet exports
void export_stock_csv(Call& call, Response& res);
void export_transfers_csv(Call& call, Response& res);

// Updates
void latest_update(Call& call, Response& res);
void update_file(Call& call, Response& res);

}  // namespace tallyhold::handlers
