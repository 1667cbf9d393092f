#ifndef DRUMBELEK_FUZZ_DIALOGUE_SHOP_H_
#define DRUMBELEK_FUZZ_DIALOGUE_SHOP_H_

// The small shop that the dialogue target runs against, and what must hold of its data files
// after any run: what the customer cannot change stays as it was, no stock appears or
// vanishes, no file is left half made and no password hash is shown.

#include <string>
#include <string_view>

// Writes the shop's three data files into the current directory, as they are before a run.
void WriteShop();

// Checks the current directory after a run on `input`. `customer` names whoever logged in or
// registered, empty when input ended first; `output` is what the run printed.
void CheckShopAfterRun(std::string_view input, const std::string& customer,
                       std::string_view output);

#endif  // DRUMBELEK_FUZZ_DIALOGUE_SHOP_H_
