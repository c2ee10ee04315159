#pragma once
// The query statements: SELECT, the set operators over them, and the parse
// of their grammar (query expressions, SELECT with every clause, INTO, table
// references and joins, ORDER BY).
//
// Every statement that begins with SELECT or "(" is a TKestrelSQLUnion over
// a tree of TKestrelQueryExprNode; a single SELECT is a node of kind 0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/sql/statements/sql_command.h"

namespace kestrel {

// Where NULLs sort: by the key's own order (before every value ascending,
// after every value descending), or first or last whatever the direction.
enum class TKestrelNullsOrder : uint8_t { kDefault, kFirst, kLast };

// One ORDER BY key: a result column by number or name, or an expression.
struct TKestrelSortSpecification {
  std::string TableName;
  std::string FieldName;
  int32_t FieldNo = -1;  // 1-based result column, -1 for a name
  std::unique_ptr<TKestrelExpression> Expression;
  bool Descending = false;
  bool CaseInsensitive = false;
  TKestrelNullsOrder Nulls = TKestrelNullsOrder::kDefault;
};
using TKestrelSortKeys = std::vector<TKestrelSortSpecification>;

class TKestrelTableReference {
 public:
  bool IsJoin = false;
  std::string SessionName;
  std::string DatabaseName;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  TKestrelJoinKind JoinKind = TKestrelJoinKind::kCross;
  std::unique_ptr<TKestrelTableReference> Left;
  std::unique_ptr<TKestrelTableReference> Right;
  std::vector<std::string> UsingColumns;
  std::unique_ptr<TKestrelExpression> OnCondition;
};

// What one build of a SELECT's operator tree works on: copies of the
// parsed select list and conditions, which the operators take over.
struct TSelectBuild {
  TKestrelFields SelectList;
  std::unique_ptr<TKestrelExpression> Where;
  std::unique_ptr<TKestrelExpression> Having;
};

class TKestrelSQLSelect : public TKestrelSQLCursorCommand {
 public:
  // Parses from the SELECT word.
  TKestrelSQLSelect(TKestrelLexer& lexer, const TKestrelStatementContext& context);

  std::unique_ptr<TKestrelAO> BuildOperatorTree() override;

  TKestrelFields SelectList;
  bool AllFields = false;
  bool Distinct = false;
  int64_t TopCount = -1;
  int64_t TopFirst = -1;
  std::vector<std::unique_ptr<TKestrelTableReference>> TableRefs;
  std::unique_ptr<TKestrelExpression> Where;
  std::unique_ptr<TKestrelExpression> Having;
  TKestrelFields GroupBy;
  TKestrelSortKeys OrderBy;
  std::string OrderByIndex;

 private:
  void Parse();
  void ParseSelectList();
  // A select-list item that is only a column reference, read from the
  // tokens directly; false (nothing read) for any other item.
  bool ReadPlainColumn(TKestrelSelectListItem& item);
  void ParseInto();
  std::unique_ptr<TKestrelTableReference> ParseTableReference(int nameCode);
  std::unique_ptr<TKestrelTableReference> ParseTablePrimary(int nameCode);
  bool AtJoin() const;
  std::unique_ptr<TKestrelTableReference> ParseJoin(std::unique_ptr<TKestrelTableReference> left);
  void ParseOrderBy();
  TKestrelSortSpecification ParseSortKey();
  // An unsigned count of rows or a column number: "%s" out of range (30426).
  int64_t ParseCount() const;
  std::unique_ptr<TKestrelExpression> ParseCondition();
  // Sorts the tree by the ORDER BY keys: result columns, and expressions
  // as hidden columns computed for the sort.
  void ApplyOrderBy(TKestrelAO& tree) const;
  // The 1-based position of the select-list item with this alias; -1 when
  // none has it (or a t.* makes positions unknown).
  int AliasPosition(const std::string& name) const;
  // The value a key sorts by as an expression over the tree's sources,
  // select-list names replaced by what they name.
  std::unique_ptr<TKestrelExpression> SortExpression(const TKestrelSortSpecification& sort,
                                                     const TKestrelAO& tree) const;

  std::unique_ptr<TKestrelAO> BuildSource(const TKestrelTableReference& reference,
                                          TSelectBuild& build);
  bool grouped_ = false;
};

// Sorts a set operator's result by keys that name or number its columns
// (an expression: 30422).
void SortSetResult(TKestrelAO& tree, const TKestrelSortKeys& keys);

class TKestrelQueryExprNode {
 public:
  uint8_t Kind = 0;  // 0 SELECT, 1 UNION, 2 EXCEPT, 3 INTERSECT
  std::unique_ptr<TKestrelQueryExprNode> Left;
  std::unique_ptr<TKestrelQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  bool Parenthesised = false;
  std::vector<std::string> CorrespondingColumns;
  std::unique_ptr<TKestrelSQLSelect> Select;
};

class TKestrelSQLUnion : public TKestrelSQLCursorCommand {
 public:
  TKestrelSQLUnion(TKestrelLexer& lexer, const TKestrelStatementContext& context);

  std::unique_ptr<TKestrelAO> BuildOperatorTree() override;
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;
  TKestrelQueryExprNode& Root() const { return *root_; }

 private:
  std::unique_ptr<TKestrelQueryExprNode> ParseExpression();
  std::unique_ptr<TKestrelQueryExprNode> ParseTerm();
  std::unique_ptr<TKestrelQueryExprNode> ParsePrimary();
  void ParseCorresponding(TKestrelQueryExprNode& node);
  // The set operator at the current word joining left with the operand
  // parsed by operand: [ALL] [CORRESPONDING [BY (...)]] operand.
  std::unique_ptr<TKestrelQueryExprNode> ParseSetOperator(
      int kind, std::unique_ptr<TKestrelQueryExprNode> left,
      std::unique_ptr<TKestrelQueryExprNode> (TKestrelSQLUnion::*operand)());
  std::unique_ptr<TKestrelAO> BuildNode(TKestrelQueryExprNode& node);
  // An ORDER BY after the last operand of a set operator sorts the whole
  // result: taken from that operand's SELECT.
  void TakeTrailingOrderBy();

  std::unique_ptr<TKestrelQueryExprNode> root_;
  TKestrelSortKeys orderBy_;
};

}  // namespace kestrel
