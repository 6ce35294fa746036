/*
 * Answers liveness and readiness probes with one line of uncached plain text.
 */
#include "handlers/handlers.hpp"
#include "http/reply.hpp"
#include "ops/readiness.hpp"

namespace tallyhold::handlers {

namespace {
void send_text(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_header("Content-Type", "text/plain; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
  res.body = text + "\n";
}
}  // namespace

void health(OutsideCall&, Response& res) { send_text(res, 200, "ok"); }

void readiness(OutsideCall& call, Response& res) {
  // A readiness object given with the call is asked first; without one the store is checked
  // directly. Any problem becomes a 503 with its reason.
  auto problem =
      call.readiness ? call.readiness->problem(call.store) : readiness_problem(call.store);
  if (problem) {
    send_text(res, 503, "not ready: " + readiness_reason(*problem));
    return;
  }
  send_text(res, 200, "ready");
}

}  // namespace tallyhold::handlers
