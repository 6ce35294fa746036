#pragma once
#include "store/sql/dialect.hpp"

namespace tallyhold::sqlite {

// SQLite's part of the shared queries. Names and e-mail addresses are
// declared COLLATE NOCASE, and casefold() is defined on every connection.
inline constexpr sql::Dialect kDialect{
    .email_is = "email = ?",
    .catalog_name_contains = "instr(casefold(name), ?) > 0",
    .recipe_name_contains = "instr(casefold(output_name), ?) > 0",
    .folded_name_columns = false,
    .schema_version_query = "PRAGMA user_version",
};

}  // namespace tallyhold::sqlite
