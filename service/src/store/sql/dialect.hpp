#pragma once
#include <string_view>

namespace tallyhold::sql {

// Where the backends' SQL differs. Every other query of the repository is
// the same text for all of them.
struct Dialect {
  // Condition on users: the e-mail address is the bound one, ignoring ASCII
  // case. The bound address is given in ASCII lower case.
  std::string_view email_is;
  // Conditions on catalogue items and recipes: the name's caseless form
  // (NFKC_Casefold) contains the bound text, given in that form.
  std::string_view catalog_name_contains;
  std::string_view recipe_name_contains;
  // Whether catalogue items and recipes keep that caseless form in a column
  // of their own (name_folded, output_name_folded), which the repository
  // fills whenever it writes a name.
  bool folded_name_columns = false;
  // One row, one column: the schema version the database holds.
  std::string_view schema_version_query;
};

}  // namespace tallyhold::sql
