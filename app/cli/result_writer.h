#pragma once
// The rows of a query result as brindle-sql writes them:
//
// - table: columns as wide as their widest value (at most 40 characters,
//   longer texts cut with "..."), numbers on the right, NULL as NULL, line
//   breaks and tabs shown as \n and \t;
// - vertical: one "name: value" line per field, a rule line per row;
// - tsv: a header line of names, then one line per row, values separated
//   by tabs, NULL as \N, and "\", tab, line feed, carriage return and NUL
//   written as \\, \t, \n, \r and \0; the values are the server's own
//   texts where the backend streams them (StreamsText), the dataset's forms
//   otherwise;
// - csv and xml: the lines the window's CSV (in either dialect) and XML
//   components write;
// - json: one array per result, one object per row, numbers as JSON
//   numbers (exact decimals keep every digit), binary values as "0x..."
//   hexadecimal texts, NULL as null; a text byte that is not UTF-8 as
//   its surrogate escape ("\udcff").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_options.h"
#include "dataset/dataset.h"
#include "platform/shared_text_file.h"

namespace app::cli {

struct ResultStyle {
  OutputFormat format = OutputFormat::kTsv;
  bool vertical = false;
  bool skipHeader = false;
  bool csvHeader = false;
  interchange::TCsvDialect csvDialect = interchange::TCsvDialect::kStandard;
};

class ResultWriter {
 public:
  ResultWriter(platform::SharedTextFile& out, ResultStyle style) : out_(out), style_(style) {}

  ResultStyle& Style() { return style_; }

  // Writes every row of the open dataset from its first; returns how many.
  int Write(dataset::TDataSet& data);

  // Whether the style takes rows as texts streamed from the backend (TSV):
  // then a result is written by WriteTextColumns and a WriteTextRow per row.
  bool StreamsText() const { return style_.format == OutputFormat::kTsv && !style_.vertical; }
  void WriteTextColumns(const std::vector<std::string>& names);
  void WriteTextRow(const std::vector<std::optional<std::string_view>>& values);

 private:
  int WriteTable(dataset::TDataSet& data);
  int WriteVertical(dataset::TDataSet& data);
  int WriteTsv(dataset::TDataSet& data);
  int WriteJson(dataset::TDataSet& data);

  platform::SharedTextFile& out_;
  ResultStyle style_;
  std::string line_;
};

}  // namespace app::cli
