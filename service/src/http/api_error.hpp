#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "domain/domain_error.hpp"

namespace tallyhold {

// A refusal that reaches the client as its status and {"error": message}.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  // A refused domain rule, answered with the status of its kind.
  explicit ApiError(const DomainError& refused)
      : ApiError(status_of(refused.kind()), refused.what()) {}
  int status() const { return status_; }

  static constexpr int status_of(DomainError::Kind kind) {
    switch (kind) {
      case DomainError::Kind::invalid:
        return 400;
      case DomainError::Kind::forbidden:
        return 403;
      case DomainError::Kind::not_found:
        return 404;
      case DomainError::Kind::conflict:
        return 409;
    }
    return 500;
  }

 private:
  int status_;
};

inline ApiError unauthorized() { return ApiError(401, "sign-in required"); }

}  // namespace tallyhold
