#include "kestrel/shell/shell_session.h"

#include <ostream>
#include <sstream>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/sql/operators/operator.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

dataset::TFieldType ShellFieldType(const std::string& word) {
  const std::string type = platform::UpperCase(word);
  if (type == "INTEGER" || type == "INT") {
    return dataset::TFieldType::ftInteger;
  }
  if (type == "LARGEINT" || type == "BIGINT") {
    return dataset::TFieldType::ftLargeint;
  }
  if (type == "DOUBLE" || type == "FLOAT") {
    return dataset::TFieldType::ftFloat;
  }
  if (type == "VARCHAR" || type == "CHAR") {
    return dataset::TFieldType::ftString;
  }
  if (type == "BOOLEAN") {
    return dataset::TFieldType::ftBoolean;
  }
  if (type == "DATE") {
    return dataset::TFieldType::ftDate;
  }
  if (type == "MEMO") {
    return dataset::TFieldType::ftMemo;
  }
  if (type == "BLOB") {
    return dataset::TFieldType::ftBlob;
  }
  throw EKestrelException("Unsupported column type '%s'", {word}, 30007);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) {
    parts.emplace_back(platform::Trim(part));
  }
  return parts;
}

dataset::Variant ShellValue(const std::string& text, dataset::TFieldType type) {
  if (text == "NULL") {
    return dataset::Variant::Null();
  }
  switch (type) {
    case dataset::TFieldType::ftInteger:
      return dataset::Variant::FromInteger(std::stoi(text));
    case dataset::TFieldType::ftLargeint:
      return dataset::Variant::FromInt64(std::stoll(text));
    case dataset::TFieldType::ftFloat:
      return dataset::Variant::FromDouble(std::stod(text));
    case dataset::TFieldType::ftBoolean:
      return dataset::Variant::FromBoolean(platform::SameText(text, "TRUE"));
    default:
      return dataset::Variant::FromString(text);
  }
}

// A value as the shell prints it: a BLOB or memo as its bytes.
std::string ShellText(const TKestrelVariant& value) {
  if (IsBlobStorageType(value.DataType())) {
    return std::string(reinterpret_cast<const char*>(value.Data()),
                       static_cast<std::size_t>(value.Size()));
  }
  return value.AsString();
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

}  // namespace

TKestrelShellResult TKestrelShell::RunStatement(const std::string& sql) {
  TKestrelLocalSQLProcessor processor("", "", false, true);
  processor.Parse(sql);
  processor.Execute(true);
  TKestrelShellResult result;
  result.RowsAffected = processor.RowsAffected();
  bool readOnly = true;
  std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
  if (cursor == nullptr) {
    return result;
  }
  result.HasRows = true;
  result.Header = cursor->Aliases();
  const std::vector<int> projection = cursor->Projection();
  TKestrelVariant value;
  for (TKestrelNavigationResult found = cursor->First(); found == TKestrelNavigationResult::kFound;
       found = cursor->Next()) {
    std::vector<std::string> row;
    for (int fieldNo : projection) {
      ReadCursorField(*cursor, fieldNo, value);
      row.push_back(value.IsNull() ? "NULL" : ShellText(value));
    }
    result.Rows.push_back(std::move(row));
  }
  cursor->CloseTable();
  return result;
}

bool TKestrelShell::RunDirective(const std::string& line) {
  const std::string_view trimmed = platform::Trim(line);
  const std::size_t space = trimmed.find(' ');
  const std::string word = platform::UpperCase(trimmed.substr(0, space));
  if (word != ".TABLE" && word != ".ROW" && word != ".INDEX") {
    return false;
  }
  std::string rest(space == std::string_view::npos ? "" : trimmed.substr(space + 1));
  rest = std::string(platform::Trim(rest));
  const std::size_t nameEnd = rest.find(' ');
  const std::string name = rest.substr(0, nameEnd);
  const std::string body =
      nameEnd == std::string::npos ? "" : std::string(platform::Trim(rest.substr(nameEnd + 1)));
  TKestrelTable table;
  table.SetTableName(name);
  if (word == ".TABLE") {
    for (const std::string& column : Split(body, ',')) {
      std::istringstream parts(column);
      std::string columnName;
      std::string type;
      parts >> columnName >> type;
      int size = 0;
      if (const std::size_t open = type.find('('); open != std::string::npos) {
        size = std::stoi(type.substr(open + 1));
        type = type.substr(0, open);
      }
      const dataset::TFieldType fieldType = ShellFieldType(type);
      if (fieldType == dataset::TFieldType::ftString && size == 0) {
        size = 255;
      }
      table.FieldDefs().Add(columnName, fieldType, size,
                            column.find("NOT NULL") != std::string::npos);
    }
    table.CreateTable();
    return true;
  }
  if (word == ".INDEX") {
    std::istringstream parts(body);
    std::string indexName;
    std::string fields;
    parts >> indexName >> fields;
    const std::string options = platform::UpperCase(body);
    uint8_t flags = 0;
    if (options.find(" UNIQUE") != std::string::npos) {
      flags |= static_cast<uint8_t>(dataset::TIndexOption::ixUnique);
    }
    if (options.find(" NOCASE") != std::string::npos) {
      flags |= static_cast<uint8_t>(dataset::TIndexOption::ixCaseInsensitive);
    }
    table.AddIndex(indexName, fields, dataset::TIndexOptions(flags));
    return true;
  }
  table.Open();
  std::vector<dataset::Variant> values;
  const std::vector<std::string> texts = Split(body, '|');
  for (std::size_t i = 0; i < texts.size() && static_cast<int>(i) < table.FieldDefs().Count();
       ++i) {
    values.push_back(ShellValue(texts[i], table.FieldDefs()[static_cast<int>(i)].DataType));
  }
  table.AppendRecord(values);
  table.Close();
  return true;
}

void TKestrelShell::Print(const TKestrelShellResult& result, std::ostream& out) const {
  if (!result.HasRows) {
    return;
  }
  const auto line = [&](const std::vector<std::string>& fields, bool header) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        out << (Csv ? "," : "\t");
      }
      const std::string text = !header && Csv && fields[i] == "NULL" ? "" : fields[i];
      out << (Csv ? CsvField(text) : text);
    }
    out << "\n";
  };
  line(result.Header, true);
  for (const std::vector<std::string>& row : result.Rows) {
    line(row, false);
  }
}

bool TKestrelShell::RunScript(const std::string& text, std::ostream& out, std::ostream& err) {
  bool ok = true;
  const auto report = [&](const std::exception& error) {
    err << error.what() << "\n";
    ok = false;
  };
  for (const std::string& statement : SplitShellScript(text)) {
    try {
      if (BeforeStatement) {
        BeforeStatement();
      }
    } catch (const std::exception& error) {
      report(error);
      continue;
    }
    try {
      if (!RunDirective(statement)) {
        Print(RunStatement(statement), out);
      }
    } catch (const std::exception& error) {
      report(error);
    }
    // Also after a failure: what the statement did before failing stays.
    try {
      if (AfterStatement) {
        AfterStatement(statement);
      }
    } catch (const std::exception& error) {
      report(error);
    }
  }
  return ok;
}

std::vector<std::string> SplitShellScript(const std::string& text) {
  std::vector<std::string> statements;
  std::string current;
  const auto flush = [&] {
    if (!platform::Trim(current).empty()) {
      statements.emplace_back(platform::Trim(current));
    }
    current.clear();
  };
  char quote = 0;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0 && lineStart && platform::Trim(current).empty() && c == '.') {
      const std::size_t end = std::min(text.find('\n', i), text.size());
      flush();
      current = text.substr(i, end - i);
      flush();
      i = end;
      lineStart = true;
      continue;
    }
    lineStart = c == '\n';
    if (quote != 0) {
      current += c;
      if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const std::size_t end = std::min(text.find('\n', i), text.size());
      i = end - 1;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == ';') {
      flush();
      continue;
    }
    current += c;
  }
  flush();
  return statements;
}

}  // namespace kestrel
