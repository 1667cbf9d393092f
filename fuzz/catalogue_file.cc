// Fuzz target of the catalogue file reader: any text loads without a crash or a leak, lines
// tagged "t" or "sz" become entries of their fields, every line's category enters the category
// set, and what the writer makes of the entries reads back into the same file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lista.h"
#include "rendeles.h"
#include "tetel.h"
#include "tetelfajl.h"

namespace {

// The entries and categories of one catalogue text, released with the reading.
class CatalogueReading {
 public:
  explicit CatalogueReading(std::string_view text) { ParseTetelData(text, _entries, _categories); }
  ~CatalogueReading() { ClearTetelek(_entries); }
  CatalogueReading(const CatalogueReading&) = delete;
  CatalogueReading& operator=(const CatalogueReading&) = delete;

  size_t Count() const { return static_cast<size_t>(_entries.Size()); }
  const Kategoriak& Categories() const { return _categories; }
  std::string Written() const { return FormatTetelData(_entries); }

 private:
  Lista<Tetel*> _entries;
  Kategoriak _categories;
};

struct ExpectedReading {
  std::string written;
  Kategoriak categories;
};

// What a reading of `text` must hold and the writer make of it, from its lines alone: a line
// tagged "t" or "sz" is an entry of its first five fields, price and stock read as numbers;
// every line's third field, empty when absent, is a category.
ExpectedReading Expect(std::string_view text) {
  ExpectedReading expected;
  for (std::string_view line : Lines(text)) {
    std::vector<std::string_view> fields = Fields(line);
    fields.resize(std::max<size_t>(fields.size(), 5));
    expected.categories.emplace(fields[2]);
    if (fields[0] != "t" && fields[0] != "sz") continue;
    for (std::string_view field : {fields[0], fields[1], fields[2]})
      expected.written.append(field).push_back(';');
    for (std::string_view number : {fields[3], fields[4]})
      expected.written.append(std::to_string(AtoiValue(number))).push_back(';');
    expected.written.push_back('\n');
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = AsText(data, size);
  std::string written;
  {
    CatalogueReading first(text);
    ExpectedReading expected = Expect(text);
    Require(first.Categories() == expected.categories, "every line's category is in the set");
    written = first.Written();
    RequireEqual(expected.written, written, "every t or sz line is one catalogue entry");
    Require(first.Count() == Lines(written).size(), "each entry is written as one line");
  }
  CatalogueReading second(written);
  RequireEqual(written, second.Written(), "the written catalogue reads back the same");
  Require(second.Categories() == Expect(written).categories,
          "a written catalogue's categories are those of its entries");
  return 0;
}
