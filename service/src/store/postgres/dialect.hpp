#pragma once
#include "store/sql/dialect.hpp"

namespace tallyhold::postgres {

// PostgreSQL's part of the shared queries. Names are COLLATE "C", so lower()
// folds ASCII only, as SQLite's NOCASE does; PostgreSQL 15 has no Unicode
// case folding of its own, so the service keeps the folded names in columns.
inline constexpr sql::Dialect kDialect{
    .email_is = "lower(email) = ?",
    .catalog_name_contains = "strpos(name_folded, ?) > 0",
    .recipe_name_contains = "strpos(output_name_folded, ?) > 0",
    .folded_name_columns = true,
    .schema_version_query = "SELECT CAST(value AS BIGINT) FROM meta WHERE key = 'schema_version'",
};

}  // namespace tallyhold::postgres
