#ifndef DRUMBELEK_TABLAZAT_H_
#define DRUMBELEK_TABLAZAT_H_

// A listing of the owner's program: rows of text cells under a header, put out either in
// columns aligned for a terminal or as tab-separated values for scripts and spreadsheets.

#include <ostream>
#include <string>
#include <vector>

// Rows of cells under a header; every row has as many cells as the header.
class Tablazat {
 public:
  // `right` says which columns hold numbers, which a terminal shows aligned to the right.
  Tablazat(std::vector<std::string> header, std::vector<bool> right);

  void AddRow(std::vector<std::string> cells);

  // For rows too many to hold: each row measured first, then the header and each row written
  // in turn, as Write would write them.
  void Measure(const std::vector<std::string>& cells);
  void WriteHeader(std::ostream& out, bool tsv) const;
  void WriteRow(std::ostream& out, const std::vector<std::string>& cells, bool tsv) const;

  // Each column as wide as its widest cell, two blanks between columns, no blank at a line's end;
  // a control character in a cell shown as \xHH (see ForTerminal).
  void WriteAligned(std::ostream& out) const;
  // The header and every row, the cells separated by a tab; a tab, a line end or a backslash in
  // a cell written as \t, \n, \\.
  void WriteTsv(std::ostream& out) const;
  void Write(std::ostream& out, bool tsv) const { tsv ? WriteTsv(out) : WriteAligned(out); }

 private:
  void WriteAlignedRow(std::ostream& out, const std::vector<std::string>& cells) const;
  static void WriteTsvRow(std::ostream& out, const std::vector<std::string>& cells);

  std::vector<std::string> _header;
  std::vector<bool> _right;
  std::vector<size_t> _widths;  // of the header and every row measured
  std::vector<std::vector<std::string>> _rows;
};

#endif  // DRUMBELEK_TABLAZAT_H_
