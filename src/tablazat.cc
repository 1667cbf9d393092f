#include "tablazat.h"

#include <algorithm>

Tablazat::Tablazat(std::vector<std::string> header, std::vector<bool> right)
    : _header(std::move(header)), _right(std::move(right)) {
  _right.resize(_header.size(), false);
  Measure(_header);
}

void Tablazat::AddRow(std::vector<std::string> cells) {
  cells.resize(_header.size());
  Measure(cells);
  _rows.push_back(std::move(cells));
}

void Tablazat::Measure(const std::vector<std::string>& cells) {
  _widths.resize(_header.size());
  for (size_t column = 0; column < cells.size() && column < _widths.size(); ++column)
    _widths[column] = std::max(_widths[column], cells[column].size());
}

void Tablazat::WriteAligned(std::ostream& out) const {
  WriteAlignedRow(out, _header);
  for (const std::vector<std::string>& row : _rows) WriteAlignedRow(out, row);
}

void Tablazat::WriteHeader(std::ostream& out, bool tsv) const { WriteRow(out, _header, tsv); }

void Tablazat::WriteRow(std::ostream& out, const std::vector<std::string>& cells,
                        bool tsv) const {
  tsv ? WriteTsvRow(out, cells) : WriteAlignedRow(out, cells);
}

void Tablazat::WriteAlignedRow(std::ostream& out, const std::vector<std::string>& cells) const {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    if (column > 0) line += "  ";
    bool last = column + 1 == cells.size();
    std::string padding(_widths[column] - cells[column].size(), ' ');
    if (_right[column])
      line += padding + cells[column];
    else
      line += last ? cells[column] : cells[column] + padding;
  }
  out << line << '\n';
}

void Tablazat::WriteTsvRow(std::ostream& out, const std::vector<std::string>& cells) {
  for (size_t column = 0; column < cells.size(); ++column)
    out << (column > 0 ? "\t" : "") << cells[column];
  out << '\n';
}

void Tablazat::WriteTsv(std::ostream& out) const {
  WriteTsvRow(out, _header);
  for (const std::vector<std::string>& row : _rows) WriteTsvRow(out, row);
}
