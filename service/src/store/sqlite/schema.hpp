#pragma once
#include "store/sqlite/database.hpp"

namespace tallyhold::sqlite {

// Brings the database to the newest schema version, one step at a time.
void migrate(Database& db);

}  // namespace tallyhold::sqlite
