#pragma once
#include "store/store.hpp"

namespace tallyhold {

// Loads the compiled-in seed data when the database has not seen this
// version of it yet. Items are kept by name, so their ids never change.
void ensure_seed(Store& store);

}  // namespace tallyhold
