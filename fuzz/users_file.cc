// Fuzz target of the users file reader: any text loads without a crash or a leak, every line
// becomes one record of its first five fields, and what the writer makes of the records reads
// back into the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "felhasznalo.h"
#include "fuzz_support.h"
#include "lista.h"

namespace {

// The records of one users file text, released with the reading.
class UsersReading {
 public:
  explicit UsersReading(std::string_view text) { ParseFelhasznaloData(text, _records); }
  ~UsersReading() {
    for (Iterator<Felhasznalo*> it = _records.Begin(); it != _records.End(); ++it) delete *it;
  }
  UsersReading(const UsersReading&) = delete;
  UsersReading& operator=(const UsersReading&) = delete;

  size_t Count() const { return static_cast<size_t>(_records.Size()); }
  std::string Written() const { return FormatFelhasznaloData(_records); }

 private:
  Lista<Felhasznalo*> _records;
};

// What the writer must make of `text`: each line gives its first five fields, an absent one
// empty, each followed by ';'.
std::string ExpectedWritten(std::string_view text) {
  std::string written;
  for (std::string_view line : Lines(text)) {
    std::vector<std::string_view> fields = Fields(line);
    fields.resize(5);
    for (std::string_view field : fields) written.append(field).push_back(';');
    written.push_back('\n');
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = AsText(data, size);
  std::string written;
  {
    UsersReading first(text);
    Require(first.Count() == Lines(text).size(), "every line of the users file is one record");
    written = first.Written();
  }
  RequireEqual(ExpectedWritten(text), written, "each user line keeps its first five fields");
  UsersReading second(written);
  RequireEqual(written, second.Written(), "the written users file reads back the same");
  return 0;
}
