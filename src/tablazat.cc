/*
 * Lays out rows of text under a header, as padded columns or as tab-separated lines. Column widths
 * only grow: the header sets them first, and each row added or measured may widen them. Aligned
 * output pads to these widths, so measuring must be finished before the first aligned line;
 * tab-separated output does not use them.
 */
#include "tablazat.h"

#include <algorithm>

#include "kiiras.h"

Tablazat::Tablazat(std::vector<std::string> header, std::vector<bool> right)
    : _header(std::move(header)), _right(std::move(right)) {
  // Columns that `right` does not mention are aligned to the left.
  _right.resize(_header.size(), false);
  Measure(_header);
}

void Tablazat::AddRow(std::vector<std::string> cells) {
  // A short row gains empty cells; a long one loses its extra cells.
  cells.resize(_header.size());
  Measure(cells);
  _rows.push_back(std::move(cells));
}

// A column is as wide as its widest cell as the terminal shows it.
void Tablazat::Measure(const std::vector<std::string>& cells) {
  _widths.resize(_header.size());
  for (size_t column = 0; column < cells.size() && column < _widths.size(); ++column)
    _widths[column] = std::max(_widths[column], ForTerminal(cells[column]).size());
}

void Tablazat::WriteAligned(std::ostream& out) const {
  WriteAlignedRow(out, _header);
  for (const std::vector<std::string>& row : _rows) WriteAlignedRow(out, row);
}

void Tablazat::WriteHeader(std::ostream& out, bool tsv) const { WriteRow(out, _header, tsv); }

void Tablazat::WriteRow(std::ostream& out, const std::vector<std::string>& cells, bool tsv) const {
  tsv ? WriteTsvRow(out, cells) : WriteAlignedRow(out, cells);
}

void Tablazat::WriteAlignedRow(std::ostream& out, const std::vector<std::string>& cells) const {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    if (column > 0) line += "  ";
    bool last = column + 1 == cells.size();
    std::string cell = ForTerminal(cells[column]);
    // Unsigned subtraction: an unmeasured, wider cell would wrap around. Width 5 and a cell of 3
    // give 2 blanks.
    std::string padding(_widths[column] - cell.size(), ' ');
    if (_right[column])
      line += padding + cell;
    else
      line += last ? cell : cell + padding;
  }
  out << line << '\n';
}

void Tablazat::WriteTsvRow(std::ostream& out, const std::vector<std::string>& cells) {
  for (size_t column = 0; column < cells.size(); ++column)
    out << (column > 0 ? "\t" : "") << ForTsv(cells[column]);
  out << '\n';
}

void Tablazat::WriteTsv(std::ostream& out) const {
  WriteTsvRow(out, _header);
  for (const std::vector<std::string>& row : _rows) WriteTsvRow(out, row);
}
