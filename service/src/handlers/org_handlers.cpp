/*
 * Creates clans and takes requests to join them by invite code. The creator becomes the active
 * owner at once, while someone who joins gets a pending membership that gives no roles. Codes are
 * normalised before the lookup.
 */
#include "domain/domain_error.hpp"
#include "domain/invite_code.hpp"
#include "domain/roles.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

namespace {

// A short URL-friendly tag from the clan's name: "Brask Industries" -> "brask-industries".
std::string slug_for(const std::string& name) {
  std::string slug;
  // The unsigned type keeps bytes above 127 from reaching isalnum as negative values, which it
  // does not allow.
  for (unsigned char c : text::lower(name)) {
    if (std::isalnum(c)) {
      slug += static_cast<char>(c);
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    // Checked after each character, so a slug has at most 32. A hyphen left at the cut is trimmed
    // below.
    if (slug.size() >= 32) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A name such as "!!!" leaves nothing to build from and becomes "clan".
  return slug.empty() ? "clan" : slug;
}

}  // namespace

void create_org(Call& call, Response& res) {
  auto body = JsonBody::parse(call.request);
  std::string name = text::one_line_name("name", body.required_string("name", 80));
  const User& caller = call.caller();

  Org org{0, name, slug_for(name), {}, caller.id};
  // Draws codes until one is found that no clan uses, because join_org finds the clan by its code
  // alone.
  do {
    org.join_code = new_invite_code();
  } while (call.repo.find_org_by_code(org.join_code));
  org.id = call.repo.create_org(org);

  // Needs the id that create_org has just returned, so the clan has to be stored first.
  Membership owner;
  owner.org_id = org.id;
  owner.user_id = caller.id;
  owner.status = "active";
  owner.management_level = std::string(kLevelAdmin);
  owner.is_owner = true;
  call.repo.create_membership(owner);
  send_json(res, 201, {{"id", id_text(org.id)}, {"join_code", org.join_code}});
}

void join_org(Call& call, Response& res) {
  auto body = JsonBody::parse(call.request);
  std::string code = normalise_invite_code(body.required_string("code", 64));
  auto org = call.repo.find_org_by_code(code);
  if (!org) throw DomainError(DomainError::Kind::not_found, "no clan has this invite code");
  const User& caller = call.caller();
  auto existing = call.repo.find_membership_of(org->id, caller.id);
  // Active and pending memberships are refused with different messages; a removed one falls
  // through to be reused.
  if (existing && existing->status != "removed") {
    throw conflict(existing->active() ? "you are already a member of this clan"
                                      : "your request to join this clan is already pending");
  }
  if (existing) {
    // A removed or rejected member asks again: the same row becomes a new request.
    existing->status = "pending";
    // Level and roles are reset, so that someone who once had rights here does not get them back
    // with approval.
    existing->management_level = std::string(kLevelMember);
    existing->roles.clear();
    call.repo.update_membership(*existing);
  } else {
    Membership request;
    request.org_id = org->id;
    request.user_id = caller.id;
    request.status = "pending";
    request.management_level = std::string(kLevelMember);
    call.repo.create_membership(request);
  }
  send_no_content(res);
}

}  // namespace tallyhold::handlers
