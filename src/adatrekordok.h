#ifndef DRUMBELEK_ADATREKORDOK_H_
#define DRUMBELEK_ADATREKORDOK_H_

// The data files' texts as keyed records, for putting the owner's edit by hand onto a file that
// another run has changed meanwhile: the users file by account name, the catalogue by entry
// name, the orders file by order identifier (an order line with its item lines, which are one
// field). A line's fields are cut at each ';', and what follows the last ';' is a field of its
// own, so that a record comes back byte for byte. A line that is no record (one without the
// key's field, an empty one) is known by its whole text.

#include <string>
#include <string_view>
#include <vector>

#include "osszefesules.h"

// The records of `text` as the data file `name`.
std::vector<Rekord> SplitRecords(std::string_view name, std::string_view text);
// The text of `rekordok` as the data file `name`: what SplitRecords cut comes back as it was,
// but for a line end after a last line that had none.
std::string JoinRecords(std::string_view name, const std::vector<Rekord>& rekordok);
// The field whose figures sum when both sides moved them: the catalogue's stock; -1 for none.
int SummedField(std::string_view name);

// For the owner, one line (without its end) for each field in conflict, or one for the records
// as a whole; a password field is never shown, and control bytes are written as \xHH.
std::vector<std::string> DescribeConflict(std::string_view name, const Utkozes& utkozes);
// One line that says what a figure that both sides moved became.
std::string DescribeSum(std::string_view name, const Osszegzes& osszegzes);

#endif  // DRUMBELEK_ADATREKORDOK_H_
