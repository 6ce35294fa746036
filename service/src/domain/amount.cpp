#include "domain/amount.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace tallyhold {

namespace {

// Beyond this a value is no amount anyone keeps; it also keeps every sum of
// two such values inside an int64.
constexpr Micros kLargestRead = 9'000'000'000'000'000;

constexpr Micros power_of_ten(int exponent) {
  Micros power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// value * 10^decimals rounded half away from zero, from the shortest decimal
// text that reads back as value (what was written, not its binary neighbour).
std::optional<Micros> scaled(double value, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  char text[40];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);

  // d[.ddd]e±x: at most 17 significant digits, so the mantissa fits.
  auto e = digits.find('e');
  int exponent = 0;
  std::from_chars(digits.data() + e + 1 + (digits[e + 1] == '+'), digits.data() + digits.size(),
                  exponent);
  std::int64_t mantissa = 0;
  int fraction_digits = 0;
  bool after_point = false;
  for (char c : digits.substr(0, e)) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    mantissa = mantissa * 10 + (c - '0');
    if (after_point) ++fraction_digits;
  }

  int shift = exponent - fraction_digits + decimals;
  Micros result = 0;
  if (mantissa == 0) {
    result = 0;
  } else if (shift >= 0) {
    if (shift > 18) return std::nullopt;
    Micros power = power_of_ten(shift);
    if (mantissa > kLargestRead / power) return std::nullopt;
    result = mantissa * power;
  } else if (shift >= -18) {
    Micros power = power_of_ten(-shift);
    result = mantissa / power;
    if (2 * (mantissa % power) >= power) ++result;
  }  // else: below half a millionth of the unit, which rounds to 0
  if (result > kLargestRead) return std::nullopt;
  return negative ? -result : result;
}

}  // namespace

std::optional<Micros> micros_of_amount(double amount) { return scaled(amount, 6); }

std::optional<Micros> micros_of_cscu(double cscu) { return scaled(cscu, 4); }

double amount_of(Micros micros) {
  return static_cast<double>(micros) / static_cast<double>(kMicrosPerUnit);
}

double cscu_of(Micros micros) {
  return static_cast<double>(micros) / static_cast<double>(kMicrosPerCscu);
}

Micros saturating_add(Micros a, Micros b) {
  Micros sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<Micros>::max() : std::numeric_limits<Micros>::min();
  }
  return sum;
}

std::optional<Micros> agreed_scu(Micros scu, Micros cscu) {
  if (scu == cscu) return scu;
  const Micros gap = std::llabs(cscu - scu);
  // SCU filled from the cSCU typed: a whole number of hundredths of an SCU.
  constexpr Micros kScuStep = kMicrosPerUnit / 100;
  if (scu % kScuStep == 0 && 2 * gap <= kScuStep) return cscu;
  // cSCU filled from the SCU typed: a whole number of hundredths of a cSCU.
  constexpr Micros kCscuStep = kMicrosPerCscu / 100;
  if (cscu % kCscuStep == 0 && 2 * gap <= kCscuStep) return scu;
  return std::nullopt;
}

}  // namespace tallyhold
