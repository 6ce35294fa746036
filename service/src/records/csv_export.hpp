#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "records/stock.hpp"
#include "records/transfer.hpp"

// The clan's lists as spreadsheet files: a byte-order mark, a header of
// English column names, one line per record with the values as stored.
namespace tallyhold {

std::string stock_csv(const std::vector<StockRow>& rows);
std::string transfers_csv(const std::vector<Transfer>& transfers);

// The Content-Disposition value for a download named after the clan, what it
// holds and the day: a plain ASCII name for old clients and the exact UTF-8
// name (RFC 6266, RFC 8187) for the rest.
std::string attachment_disposition(std::string_view clan_name, std::string_view what,
                                   std::string_view day);

}  // namespace tallyhold
