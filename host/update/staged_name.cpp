/*
 * Recognises names made of a dot, the program's name, the staging infix and random letters or
 * digits, so that other files are not taken for staged ones.
 */
#include "update/executable_replacement.h"

namespace tallyhold::update {

namespace {

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_staged_name(std::string_view name, std::string_view program_name) {
  // The exact length leaves exactly kStagedRandomLength characters for the final loop.
  if (name.size() != 1 + program_name.size() + kStagedInfix.size() + kStagedRandomLength ||
      !name.starts_with('.')) {
    return false;
  }
  name.remove_prefix(1);
  if (!name.starts_with(program_name)) return false;
  name.remove_prefix(program_name.size());
  if (!name.starts_with(kStagedInfix)) return false;
  name.remove_prefix(kStagedInfix.size());
  for (const char c : name) {
    if (!is_letter_or_digit(c)) return false;
  }
  return true;
}

}  // namespace tallyhold::update
