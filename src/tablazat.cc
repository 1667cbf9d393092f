#include "tablazat.h"

#include <algorithm>

#include "kiiras.h"

Tablazat::Tablazat(std::vector<std::string> header, std::vector<bool> right)
    : _header(std::move(header)), _right(std::move(right)) {
  _right.resize(_header.size(), false);
}

void Tablazat::AddRow(std::vector<std::string> cells) {
  cells.resize(_header.size());
  _rows.push_back(std::move(cells));
}

void Tablazat::WriteAligned(std::ostream& out) const {
  // The cells as the terminal shows them, whose widths the columns take.
  std::vector<std::vector<std::string>> rows = _rows;
  for (std::vector<std::string>& row : rows)
    for (std::string& cell : row) cell = ForTerminal(cell);
  std::vector<size_t> widths(_header.size());
  for (size_t column = 0; column < _header.size(); ++column) {
    widths[column] = _header[column].size();
    for (const std::vector<std::string>& row : rows)
      widths[column] = std::max(widths[column], row[column].size());
  }
  WriteAlignedRow(out, _header, widths);
  for (const std::vector<std::string>& row : rows) WriteAlignedRow(out, row, widths);
}

void Tablazat::WriteAlignedRow(std::ostream& out, const std::vector<std::string>& cells,
                               const std::vector<size_t>& widths) const {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    if (column > 0) line += "  ";
    bool last = column + 1 == cells.size();
    std::string padding(widths[column] - cells[column].size(), ' ');
    if (_right[column])
      line += padding + cells[column];
    else
      line += last ? cells[column] : cells[column] + padding;
  }
  out << line << '\n';
}

void Tablazat::WriteTsv(std::ostream& out) const {
  auto write_row = [&out](const std::vector<std::string>& cells) {
    for (size_t column = 0; column < cells.size(); ++column)
      out << (column > 0 ? "\t" : "") << ForTsv(cells[column]);
    out << '\n';
  };
  write_row(_header);
  for (const std::vector<std::string>& row : _rows) write_row(row);
}
