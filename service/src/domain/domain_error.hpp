#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhold {

// A request refused by a rule of the clans' domain. The kind says why; the
// HTTP layer alone decides which status that is.
class DomainError : public std::runtime_error {
 public:
  enum class Kind {
    invalid,    // bad input, naming the field
    forbidden,  // the caller lacks the right
    not_found,  // nothing by that id (or not in this clan)
    conflict,   // the request does not fit the current state
  };

  DomainError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Names the field at fault, e.g. "quality: must be a whole number from 0 to 1000".
inline DomainError bad_field(std::string_view field, std::string_view problem) {
  return DomainError(DomainError::Kind::invalid, std::string(field) + ": " + std::string(problem));
}
inline DomainError forbidden(std::string_view why = "not allowed") {
  return DomainError(DomainError::Kind::forbidden, std::string(why));
}
inline DomainError not_found(std::string_view what) {
  return DomainError(DomainError::Kind::not_found, std::string(what) + " not found");
}
inline DomainError conflict(std::string_view why) {
  return DomainError(DomainError::Kind::conflict, std::string(why));
}

}  // namespace tallyhold
