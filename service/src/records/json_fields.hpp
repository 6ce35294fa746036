#pragma once
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tallyhold {

// Absent values go on the wire as null.
template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Amounts are written as whole numbers when they are whole (3, not 3.0).
inline nlohmann::json amount_json(double value) {
  if (std::trunc(value) == value && std::fabs(value) < 9e15) {
    return nlohmann::json(static_cast<std::int64_t>(value));
  }
  return nlohmann::json(value);
}

inline nlohmann::json amount_or_null(const std::optional<double>& value) {
  return value ? amount_json(*value) : nlohmann::json(nullptr);
}

}  // namespace tallyhold
