// Turning a parsed SELECT into its operator tree, in this order: sources
// and joins, the aggregation test, computed columns over a single table,
// WHERE distributed to the lowest operators that can evaluate it, grouping,
// the row limit, the projection, HAVING, ORDER BY, and what is left of
// WHERE on the complete tree.
//
// Join keys come from USING, NATURAL and ON; an inner join also takes them
// from WHERE. An outer join never does: a WHERE term applies to the joined,
// NULL-extended rows, so it cannot serve as a key that decides which inner
// rows match.

#include <algorithm>

#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/sql/expressions/nodes_boolean.h"
#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/sql/operators/group_operator.h"
#include "kestrel/sql/operators/join_operator.h"
#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/sql/statements/select.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

// An ON equality of two columns of the same side can never pair the sides:
// "Both join fields are from the same table..." (10334).
void CheckSameSideEquality(const TKestrelExpression& on, const TKestrelAO& left,
                           const TKestrelAO& right) {
  const TKestrelExprNode* root = on.Root();
  if (root == nullptr) {
    return;
  }
  std::vector<const TKestrelExprNode*> terms;
  if (root->Operator == TKestrelExprOp::kAnd) {
    for (const auto& child : root->Children) {
      terms.push_back(child.get());
    }
  } else {
    terms.push_back(root);
  }
  for (const TKestrelExprNode* term : terms) {
    if (term->Operator != TKestrelExprOp::kEqual || term->Children.size() != 2) {
      continue;
    }
    const auto* first = dynamic_cast<const TKestrelExprNodeField*>(term->Children[0].get());
    const auto* second = dynamic_cast<const TKestrelExprNodeField*>(term->Children[1].get());
    if (first == nullptr || second == nullptr) {
      continue;
    }
    for (const TKestrelAO* side : {&left, &right}) {
      std::vector<int> a;
      std::vector<int> b;
      if (side->FindColumnNumbers(first->FieldName, first->TableName, false, a) == 1 &&
          side->FindColumnNumbers(second->FieldName, second->TableName, false, b) == 1) {
        throw EKestrelException(
            "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
            "No2 = %d.",
            {first->QualifiedName(), second->QualifiedName(), a.front(), b.front()}, 10334);
      }
    }
  }
}

// The table name a side of a join is known by (empty for a join).
std::string SideName(const TKestrelAO& tree) {
  const auto* table = dynamic_cast<const TKestrelAOTable*>(&tree);
  if (table == nullptr) {
    return "";
  }
  return table->TableAlias().empty() ? table->TableName() : table->TableAlias();
}

// Collects the sort keys of a tree by their result column names.
class TSortOrder {
 public:
  explicit TSortOrder(TKestrelAO& tree) : tree_(tree) {}

  void AddColumn(const std::string& resultName, bool descending, bool caseInsensitive) {
    // A later key on a column already sorted by cannot change the order;
    // kept, its direction would replace the first one's (the directions
    // are looked up by name).
    if (std::find(fields_.begin(), fields_.end(), resultName) != fields_.end()) {
      return;
    }
    fields_.push_back(resultName);
    if (descending) {
      descending_.push_back(resultName);
    }
    if (caseInsensitive) {
      caseInsensitive_.push_back(resultName);
    }
  }
  void AddExpression(std::unique_ptr<TKestrelExpression> expression, bool descending) {
    AddColumn(tree_.AddSortColumn(std::move(expression)), descending, false);
  }
  void Apply() { tree_.SetSortOrder(fields_, descending_, caseInsensitive_, ""); }

 private:
  TKestrelAO& tree_;
  std::vector<std::string> fields_;
  std::vector<std::string> descending_;
  std::vector<std::string> caseInsensitive_;
};

// NULL is below every value: ascending keys put NULLs first, descending
// ones last. Another place takes a key of its own before the value.
bool MovesNulls(const TKestrelSortSpecification& sort) {
  return (sort.Nulls == TKestrelNullsOrder::kLast && !sort.Descending) ||
         (sort.Nulls == TKestrelNullsOrder::kFirst && sort.Descending);
}

// "value IS NULL", true after false: ascending puts NULLs last,
// descending first.
std::unique_ptr<TKestrelExpression> NullTest(std::unique_ptr<TKestrelExpression> value) {
  auto test = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kIsNull);
  test->AddChild(value->ReleaseRoot());
  value->SetRoot(std::move(test));
  return value;
}

// Replaces the names of select-list expressions by copies of them: ORDER BY
// may compute with a result column's name (ORDER BY total * 2).
void ExpandExpressionNames(TKestrelExprNodePtr& node, const TKestrelFields& selectList) {
  if (const auto* field = dynamic_cast<const TKestrelExprNodeField*>(node.get())) {
    if (!field->TableName.empty()) {
      return;
    }
    for (const TKestrelSelectListItem& item : selectList) {
      if (item.IsExpression && !item.Pseudonym.empty() &&
          platform::SameText(item.Pseudonym, field->FieldName) && !item.Expression->IsEmpty()) {
        node = item.Expression->Root()->Clone();
        return;
      }
    }
    return;
  }
  for (TKestrelExprNodePtr& child : node->Children) {
    if (child != nullptr) {
      ExpandExpressionNames(child, selectList);
    }
  }
}

}  // namespace

std::unique_ptr<TKestrelExpression> TKestrelSQLSelect::SortExpression(
    const TKestrelSortSpecification& sort, const TKestrelAO& tree) const {
  std::unique_ptr<TKestrelExpression> expression;
  if (sort.Expression != nullptr) {
    expression = sort.Expression->Clone();
  } else if (sort.FieldNo >= 1 && !AllFields &&
             static_cast<std::size_t>(sort.FieldNo) <= SelectList.size() &&
             SelectList[static_cast<std::size_t>(sort.FieldNo - 1)].IsExpression) {
    expression = SelectList[static_cast<std::size_t>(sort.FieldNo - 1)].Expression->Clone();
  } else {
    expression = context_.NewExpression();
    if (sort.FieldNo >= 0) {
      const TKestrelSelectListItem* item =
          !AllFields && static_cast<std::size_t>(sort.FieldNo) <= SelectList.size()
              ? &SelectList[static_cast<std::size_t>(sort.FieldNo - 1)]
              : nullptr;
      expression->SetRoot(
          item != nullptr && !item->AllTableFields
              ? std::make_unique<TKestrelExprNodeField>(item->TableName, item->FieldName)
              : std::make_unique<TKestrelExprNodeField>("", tree.ColumnName(sort.FieldNo)));
    } else {
      expression->SetRoot(std::make_unique<TKestrelExprNodeField>(sort.TableName, sort.FieldName));
    }
  }
  if (!AllFields) {
    TKestrelExprNodePtr root = expression->ReleaseRoot();
    ExpandExpressionNames(root, SelectList);
    expression->SetRoot(std::move(root));
    expression->ResolvePseudonyms(SelectList);
  }
  return expression;
}

int TKestrelSQLSelect::AliasPosition(const std::string& name) const {
  if (AllFields) {
    return -1;
  }
  for (std::size_t i = 0; i < SelectList.size(); ++i) {
    if (SelectList[i].AllTableFields) {
      return -1;  // positions after a t.* are not the items'
    }
    if (!SelectList[i].Pseudonym.empty() && platform::SameText(SelectList[i].Pseudonym, name)) {
      return static_cast<int>(i) + 1;
    }
  }
  return -1;
}

void TKestrelSQLSelect::ApplyOrderBy(TKestrelAO& tree) const {
  TSortOrder order(tree);
  std::vector<int> numbers;
  const std::vector<int>& visible = tree.VisibleColumns();
  for (const TKestrelSortSpecification& sort : OrderBy) {
    if (sort.Expression != nullptr && !grouped_ && sort.Expression->HasAggregate()) {
      throw EKestrelException(
          "ORDER BY cannot sort the rows of a query without groups by an "
          "aggregate function",
          30427);
    }
    if (Distinct && sort.Expression != nullptr) {
      throw EKestrelException(
          "ORDER BY of a DISTINCT query sorts by its result columns only, not by an expression",
          30428);
    }
    if (MovesNulls(sort)) {
      order.AddExpression(NullTest(SortExpression(sort, tree)),
                          sort.Nulls == TKestrelNullsOrder::kFirst);
    }
    if (sort.Expression != nullptr) {
      order.AddExpression(SortExpression(sort, tree), sort.Descending);
      continue;
    }
    // A select-list alias names its result column before any source column
    // of that name ("SELECT id AS price … ORDER BY price" sorts by id).
    const int aliased =
        sort.FieldNo < 0 && sort.TableName.empty() ? AliasPosition(sort.FieldName) : -1;
    const int position = sort.FieldNo >= 0 ? sort.FieldNo : aliased;
    const std::string name = position >= 0 ? tree.ColumnName(position) : sort.FieldName;
    const std::string table = position >= 0 ? "" : sort.TableName;
    if (position >= 1) {
      numbers.assign(1, visible[static_cast<std::size_t>(position - 1)]);
    } else if (tree.FindColumnNumbers(name, table, false, numbers) == 0 &&
               (grouped_ || tree.FindColumnNumbers(name, table, true, numbers) == 0)) {
      throw EKestrelException("Column '%s' from ORDER BY clause not found", {name}, 30195);
    }
    if (Distinct && std::find(visible.begin(), visible.end(), numbers.front()) == visible.end()) {
      throw EKestrelException(
          "ORDER BY of a DISTINCT query sorts by its result columns only, not by '%s'", {name},
          30428);
    }
    order.AddColumn(tree.Columns()[static_cast<std::size_t>(numbers.front())].Name, sort.Descending,
                    sort.CaseInsensitive);
  }
  order.Apply();
}

void SortSetResult(TKestrelAO& tree, const TKestrelSortKeys& keys) {
  TSortOrder order(tree);
  std::vector<int> numbers;
  int term = 0;
  for (const TKestrelSortSpecification& sort : keys) {
    ++term;
    if (sort.Expression != nullptr) {
      throw EKestrelException(
          "ORDER BY term %d of a set operator's result must name or number a result column", {term},
          30422);
    }
    const std::string name = sort.FieldNo >= 0 ? tree.ColumnName(sort.FieldNo) : sort.FieldName;
    if (tree.FindColumnNumbers(name, sort.TableName, false, numbers) == 0) {
      throw EKestrelException("Column '%s' from ORDER BY clause not found", {name}, 30195);
    }
    const std::string resultName = tree.Columns()[static_cast<std::size_t>(numbers.front())].Name;
    if (MovesNulls(sort)) {
      auto value = std::make_unique<TKestrelExpression>();
      value->SetRoot(std::make_unique<TKestrelExprNodeField>("", resultName));
      order.AddExpression(NullTest(std::move(value)), sort.Nulls == TKestrelNullsOrder::kFirst);
    }
    order.AddColumn(resultName, sort.Descending, sort.CaseInsensitive);
  }
  order.Apply();
}

std::unique_ptr<TKestrelAO> TKestrelSQLSelect::BuildSource(const TKestrelTableReference& reference,
                                                           TSelectBuild& build) {
  if (!reference.IsJoin) {
    TKestrelDatabaseData& database = context_.Database(reference.DatabaseName, reference.InMemory);
    return std::make_unique<TKestrelAOTable>(context_.Operators, database, requestLive_,
                                             reference.InMemory, reference.Alias,
                                             reference.TableName);
  }
  std::unique_ptr<TKestrelAO> left = BuildSource(*reference.Left, build);
  std::unique_ptr<TKestrelAO> right = BuildSource(*reference.Right, build);
  std::unique_ptr<TKestrelExpression> on =
      reference.OnCondition != nullptr ? reference.OnCondition->Clone() : nullptr;
  TKestrelFields leftKeys;
  TKestrelFields rightKeys;
  const bool keyed = !reference.Natural && reference.JoinKind != TKestrelJoinKind::kCross;
  if (keyed && !reference.UsingColumns.empty()) {
    for (const std::string& column : reference.UsingColumns) {
      leftKeys.push_back(ColumnItem(SideName(*left), column));
      rightKeys.push_back(ColumnItem(SideName(*right), column));
    }
  } else if (keyed) {
    if (on != nullptr) {
      if (!AllFields) {
        on->ResolvePseudonyms(build.SelectList);
      }
      on->ExtractJoinTerms(*left, *right, leftKeys, rightKeys);
    }
    if (leftKeys.empty() && on != nullptr) {
      CheckSameSideEquality(*on, *left, *right);
    }
    if (reference.JoinKind == TKestrelJoinKind::kInner && build.Where != nullptr) {
      build.Where->ExtractJoinTerms(*left, *right, leftKeys, rightKeys);
    }
  }
  auto join =
      std::make_unique<TKestrelAOJoin>(context_.Operators, std::move(left), leftKeys, rightKeys,
                                       reference.Natural, reference.JoinKind, std::move(right));
  join->SetOnCondition(std::move(on));
  return join;
}

std::unique_ptr<TKestrelAO> TKestrelSQLSelect::BuildOperatorTree() {
  // The tree is built from copies: operators take expressions over and
  // conditions are taken apart, while the parse must stay whole for the
  // next run (a subquery runs once per evaluation).
  TSelectBuild build;
  build.SelectList = CloneFields(SelectList);
  build.Where = Where != nullptr ? Where->Clone() : nullptr;
  build.Having = Having != nullptr ? Having->Clone() : nullptr;
  TKestrelFields groupBy = CloneFields(GroupBy);
  TKestrelFields& selectList = build.SelectList;
  std::unique_ptr<TKestrelExpression>& where = build.Where;
  std::unique_ptr<TKestrelExpression>& having = build.Having;
  if (!AllFields) {
    if (having != nullptr) {
      having->ResolvePseudonyms(selectList);
    }
  }
  // 1, 2: sources, joined in list order; WHERE equalities join comma items.
  std::unique_ptr<TKestrelAO> tree;
  if (TableRefs.empty()) {
    tree = std::make_unique<TKestrelAOSingleRow>(context_.Operators);
  }
  for (const std::unique_ptr<TKestrelTableReference>& reference : TableRefs) {
    std::unique_ptr<TKestrelAO> source = BuildSource(*reference, build);
    if (tree == nullptr) {
      tree = std::move(source);
      continue;
    }
    TKestrelFields leftKeys;
    TKestrelFields rightKeys;
    if (where != nullptr) {
      where->ExtractJoinTerms(*tree, *source, leftKeys, rightKeys);
    }
    const TKestrelJoinKind kind =
        leftKeys.empty() ? TKestrelJoinKind::kCross : TKestrelJoinKind::kInner;
    tree = std::make_unique<TKestrelAOJoin>(context_.Operators, std::move(tree), leftKeys,
                                            rightKeys, false, kind, std::move(source));
  }
  // WHERE may name a select-list alias where no source column has the name.
  if (!AllFields && where != nullptr) {
    where->ResolvePseudonyms(selectList, tree.get());
  }
  // 3: grouped?
  grouped_ = !groupBy.empty() || (having != nullptr && having->HasAggregate()) ||
             (!AllFields && std::any_of(selectList.begin(), selectList.end(), [](const auto& item) {
               return item.IsExpression && item.Expression->HasAggregate();
             }));
  // 4: computed columns over a single table (sort keys computed for ORDER
  // BY among them).
  const bool computed =
      std::any_of(selectList.begin(), selectList.end(),
                  [](const auto& item) { return item.IsExpression; }) ||
      std::any_of(OrderBy.begin(), OrderBy.end(), [](const TKestrelSortSpecification& sort) {
        return sort.Expression != nullptr || MovesNulls(sort);
      });
  if (!grouped_ && computed && dynamic_cast<TKestrelAOTable*>(tree.get()) != nullptr) {
    // SELECT * shows the table's columns; only its sort keys are computed.
    tree = AllFields
               ? std::make_unique<TKestrelAOPassThrough>(context_.Operators, std::move(tree), false)
               : std::make_unique<TKestrelAOTableExpr>(context_.Operators, std::move(tree));
  }
  // 5: WHERE to the lowest operators that can take it.
  if (where != nullptr) {
    where->DistributeTo(*tree, false);
  }
  // 6: grouping.
  if (grouped_) {
    tree = std::make_unique<TKestrelAOGroupBy>(context_.Operators, std::move(tree), groupBy);
  }
  // 7: the row limit.
  if (TopCount >= 0) {
    if (dynamic_cast<TKestrelAOTable*>(tree.get()) != nullptr) {
      tree = std::make_unique<TKestrelAOSQLTopRowCount>(context_.Operators, std::move(tree));
    }
    tree->SetRowLimit(TopFirst, TopCount);
  }
  // 8: the projection.
  if (AllFields) {
    TKestrelFields all;
    tree->SetSelectList(all, Distinct);
  } else {
    tree->SetSelectList(selectList, Distinct);
  }
  // 9: HAVING on the grouped rows.
  if (grouped_ && having != nullptr) {
    tree->AttachCondition(std::move(having));
  }
  // 10: ORDER BY.
  if (!OrderByIndex.empty()) {
    tree->SetSortOrder({}, {}, {}, OrderByIndex);
  } else if (!OrderBy.empty()) {
    ApplyOrderBy(*tree);
  }
  // 11: what is left of WHERE goes to the complete tree.
  if (where != nullptr && !where->IsEmpty()) {
    if (!where->CanEvaluateOn(*tree)) {
      throw EKestrelException("Search condition is not applicable", 30144);
    }
    tree->AttachCondition(std::move(where));
  }
  return tree;
}

}  // namespace kestrel
