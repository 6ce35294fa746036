/*
 * Turns the reply callbacks of a bridge call into fields a test can read afterwards, and builds
 * the message text to dispatch.
 */
#pragma once

#include <optional>
#include <string>

#include "bridge/dispatcher.h"

namespace tallyhold::testing {

// Catches the answer of one bridge call.
struct CallRecorder {
  std::optional<bridge::Json> result;
  std::optional<std::string> failure;
  int answers = 0;

  // Both callbacks hold this recorder's address, so it has to outlive the reply and must not be
  // moved meanwhile.
  bridge::Reply reply() {
    return bridge::Reply(
        [this](const bridge::Json& value) {
          result = value;
          ++answers;
        },
        [this](const std::string& text) {
          failure = text;
          ++answers;
        });
  }
};

inline std::string call_json(const std::string& command, const bridge::Json& args) {
  return bridge::Json{{"cmd", command}, {"args", args}}.dump();
}

}  // namespace tallyhold::testing
