#pragma once
#include <cstddef>
#include <string_view>

#include "store/postgres/connection.hpp"

namespace tallyhold::postgres {

// The newest schema version; the same number means the same tables as in
// the SQLite store.
std::size_t schema_version();
// The SQL of one step (1 to schema_version()).
std::string_view schema_step(std::size_t version);

// Brings the database to the given schema version (the newest by default),
// one step per transaction. Service processes starting together on one
// database take turns: each step runs once.
void migrate(Connection& db, std::size_t target = schema_version());

// Brings the stored caseless form of the catalogue's and the recipes' names
// up to date: names written behind the service's back, or folded by an
// older Unicode version, are folded again. The tables are small; this runs
// at every start.
void refresh_folded_names(Connection& db);

}  // namespace tallyhold::postgres
