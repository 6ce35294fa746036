// The least any reply of a list must cost on SQLite: the list's own query,
// prepared once and run again and again, with every column of every row read
// as the type SQLite holds it in (text as bytes). Prints the median time.
//   tallyhold-query-floor DATABASE RUNS < query.sql
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tallyhold-query-floor DATABASE RUNS < query.sql\n";
    return 2;
  }
  const std::string sql(std::istreambuf_iterator<char>(std::cin), {});
  const int runs = std::max(1, std::atoi(argv[2]));
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::cerr << "cannot open " << argv[1] << '\n';
    return 1;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::cerr << sqlite3_errmsg(db) << '\n';
    return 1;
  }
  std::vector<double> times;
  std::size_t rows = 0;
  std::size_t bytes = 0;  // kept, so that no read can be left out
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, column) & 1);
            break;
          case SQLITE_FLOAT:
            bytes += sqlite3_column_double(statement, column) > 0;
            break;
          case SQLITE_TEXT:
            bytes += sqlite3_column_text(statement, column) != nullptr;
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            break;
          default:
            break;
        }
      }
    }
    sqlite3_reset(statement);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::sort(times.begin(), times.end());
  std::printf("%.2f %zu %zu\n", times[times.size() / 2], rows, bytes);
  return 0;
}
