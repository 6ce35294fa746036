#pragma once

#include <stdexcept>

namespace tallyhold::update {

// A failed check, download, verification or install. Its text reaches the
// interface as the rejected call's failure.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tallyhold::update
