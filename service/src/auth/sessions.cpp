/*
 * Issues, checks and extends sign-in sessions, which the repository looks up by token hash. A
 * request's token comes out of its header through bearer_token and goes to authenticate. When the
 * result says refresh_due, its token_hash is what refresh needs, so the write can happen apart
 * from the read.
 */
#include "auth/sessions.hpp"

#include "auth/tokens.hpp"
#include "domain/text.hpp"

namespace tallyhold::sessions {

namespace {
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// Expiry is pushed forward at most this often, so reads rarely write.
constexpr std::int64_t kRefreshStep = 3600;
}  // namespace

std::string start(Repository& repo, Id user_id) {
  std::int64_t now = now_seconds();
  // Expired rows are cleared only here, so authenticate still has to compare the expiry itself.
  repo.delete_expired_sessions(now);
  std::string token = tokens::new_token();
  repo.create_session(tokens::hash(token), user_id, now + kLifetime.count());
  return token;
}

std::optional<Authenticated> authenticate(Repository& repo, const std::string& token) {
  std::string token_hash = tokens::hash(token);
  auto session = repo.find_session(token_hash);
  std::int64_t now = now_seconds();
  if (!session || session->expires_at <= now) return std::nullopt;
  auto user = repo.find_user(session->user_id);
  if (!user) return std::nullopt;
  // Lifetime minus time left is the time since the last push: 2,592,000 - 2,588,400 = 3,600
  // seconds, which is just due.
  bool due = now + kLifetime.count() - session->expires_at >= kRefreshStep;
  return Authenticated{*user, token_hash, due};
}

void refresh(Repository& repo, const std::string& token_hash) {
  repo.extend_session(token_hash, now_seconds() + kLifetime.count());
}

std::optional<std::string> bearer_token(const std::string& header) {
  std::string value = text::trim(header);
  if (value.size() < 7 || text::lower(value.substr(0, 7)) != "bearer ") return std::nullopt;
  std::string token = text::trim(value.substr(7));
  if (token.empty()) return std::nullopt;
  return token;
}

}  // namespace tallyhold::sessions
