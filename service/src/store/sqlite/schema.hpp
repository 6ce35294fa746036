#pragma once
#include <cstddef>

#include "store/sqlite/database.hpp"

namespace tallyhold::sqlite {

// The newest schema version.
std::size_t schema_version();

// Brings the database to the given schema version (the newest by default),
// one step at a time, each in its own transaction.
void migrate(Database& db, std::size_t target = schema_version());

}  // namespace tallyhold::sqlite
