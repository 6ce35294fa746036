#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhold {

// A refusal that reaches the client as its status and {"error": message}.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// 400 naming the field at fault, e.g. "quality: must be a whole number from 0 to 1000".
inline ApiError bad_field(std::string_view field, std::string_view problem) {
  return ApiError(400, std::string(field) + ": " + std::string(problem));
}
inline ApiError unauthorized() { return ApiError(401, "sign-in required"); }
inline ApiError forbidden(std::string_view why = "not allowed") {
  return ApiError(403, std::string(why));
}
inline ApiError not_found(std::string_view what) {
  return ApiError(404, std::string(what) + " not found");
}
inline ApiError conflict(std::string_view why) { return ApiError(409, std::string(why)); }

}  // namespace tallyhold
