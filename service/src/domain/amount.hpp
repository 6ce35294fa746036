#pragma once
#include <cstdint>
#include <optional>

namespace tallyhold {

// Stock amounts are counted in whole millionths of their unit: micro-SCU for
// ores and salvage, micro-units for gems. Sums and differences of whole
// numbers are exact, so moving stock between entries neither makes nor loses
// any. Amounts reach the store and the wire as the nearest double of
// micros / 10^6, which reads back to the same whole number.
using Micros = std::int64_t;

inline constexpr Micros kMicrosPerUnit = 1'000'000;
// 100 cSCU make one SCU.
inline constexpr Micros kMicrosPerCscu = kMicrosPerUnit / 100;
// The most one entry may hold: a thousand million SCU or units.
inline constexpr Micros kMaxHeld = 1'000'000'000 * kMicrosPerUnit;

// An amount in SCU or units as micros, rounded to the nearest millionth (half
// away from zero) from its shortest decimal form, so 0.0000005 gives 1.
// Nothing when it is not finite or lies far beyond any amount that is kept.
std::optional<Micros> micros_of_amount(double amount);
// The same for an amount in cSCU, counted in micro-SCU.
std::optional<Micros> micros_of_cscu(double cscu);

double amount_of(Micros micros);
double cscu_of(Micros micros);

// a + b, held at the largest or smallest Micros instead of overflowing.
Micros saturating_add(Micros a, Micros b);

// The SCU an entry holds when it gives both SCU and cSCU (in micro-SCU):
// the two must be the same amount. The interface fills one field from the
// other shown to two decimals, so a pair where one is the other's two-decimal
// rounding is the finer one. Nothing when the two disagree.
std::optional<Micros> agreed_scu(Micros scu, Micros cscu);

}  // namespace tallyhold
