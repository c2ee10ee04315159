/*
 * Adapts the engine's query component to the sqllogictest runner's engine interface. Each record's
 * SQL is split into lines and handed to a fresh query object: statements are executed, queries are
 * opened and every row is turned into runner values. Both paths run inside Refusal, which turns
 * engine errors into a refusal message instead of letting them escape.
 */
#include "kestrel/tests/sqllogictest/kestrel_slt_engine.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <typeinfo>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/storage/memory_manager.h"
#include "platform/errors.h"

namespace kestrel::slt {
namespace {

// Splits on '\n' only and keeps empty pieces, so "a\nb\n" gives {"a", "b", ""} and an empty string
// gives {""}.
std::vector<std::string> Lines(const std::string& sql) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = sql.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(sql.substr(start, end - start));
  }
  lines.push_back(sql.substr(start));
  return lines;
}

// Null is checked before the type, so a null in any column becomes a runner Null; booleans become
// the integers 1 or 0, and any type not listed falls back to its string form.
SltValue FieldValue(const dataset::TField& field) {
  using dataset::TFieldType;
  if (field.IsNull()) {
    return SltValue::Null();
  }
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return SltValue::Integer(field.AsLargeInt());
    case TFieldType::ftBoolean:
      return SltValue::Integer(field.AsBoolean() ? 1 : 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return SltValue::Real(field.AsFloat());
    default:
      return SltValue::Text(field.AsString());
  }
}

// Runs work; the engine's refusal as a message, nothing when it ran.
template <typename Work>
std::optional<std::string> Refusal(const Work& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const platform::Exception& error) {
    return error.what();
  } catch (const std::exception& error) {
    // The type name comes from typeid and is whatever the compiler's runtime reports.
    return std::string("unexpected ") + typeid(error).name() + ": " + error.what();
  }
  return std::nullopt;
}

}  // namespace

KestrelSltEngine::KestrelSltEngine() {
  const char* text = std::getenv(kMemoryLimitVariable);
  // The limit is only set when the variable exists and ParseMemoryLimit accepts its text;
  // otherwise the manager's current limit stays.
  if (const std::optional<int64_t> limit =
          text != nullptr ? ParseMemoryLimit(text) : std::nullopt) {
    TKestrelMemoryManager::Instance().SetLimit(*limit);
  }
}

SltStatementResult KestrelSltEngine::RunStatement(const std::string& sql) {
  const std::optional<std::string> refusal = Refusal([&] {
    TKestrelQuery query;
    query.SetSQL(Lines(sql));
    query.ExecSQL();
  });
  // A run with no refusal gives ok true and an empty message.
  return {!refusal.has_value(), refusal.value_or("")};
}

SltQueryResult KestrelSltEngine::RunQuery(const std::string& sql) {
  SltQueryResult result;
  const std::optional<std::string> refusal = Refusal([&] {
    TKestrelQuery query;
    query.SetSQL(Lines(sql));
    query.Open();
    result.columns = static_cast<std::size_t>(query.FieldCount());
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<SltValue> row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        row.push_back(FieldValue(query.Fields(i)));
      }
      result.rows.push_back(std::move(row));
    }
    query.Close();
  });
  // A refusal partway through reading rows drops the rows already collected and reports zero
  // columns.
  if (refusal.has_value()) {
    return {false, *refusal, 0, {}};
  }
  result.ok = true;
  return result;
}

std::unique_ptr<SltEngine> MakeKestrelSltEngine() {
  return std::make_unique<KestrelSltEngine>();
}

SltIsolation KestrelSltIsolation() {
  SltIsolation isolation;
  // Only the environment is set here; every other isolation field keeps its default.
  isolation.environment = {{kMemoryLimitVariable, "512M"}};
  return isolation;
}

}  // namespace kestrel::slt
