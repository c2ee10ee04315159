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
#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/sql/operators/group_operator.h"
#include "kestrel/sql/operators/join_operator.h"
#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/sql/statements/select.h"
#include "kestrel/storage/kestrel_exception.h"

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

}  // namespace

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
    if (where != nullptr) {
      where->ResolvePseudonyms(selectList);
    }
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
  // 3: grouped?
  grouped_ = !groupBy.empty() ||
             (!AllFields && std::any_of(selectList.begin(), selectList.end(), [](const auto& item) {
               return item.IsExpression && item.Expression->HasAggregate();
             }));
  // 4: computed columns over a single table.
  const bool computed = std::any_of(selectList.begin(), selectList.end(),
                                    [](const auto& item) { return item.IsExpression; });
  if (!grouped_ && computed && dynamic_cast<TKestrelAOTable*>(tree.get()) != nullptr) {
    tree = std::make_unique<TKestrelAOTableExpr>(context_.Operators, std::move(tree));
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
    std::vector<std::string> fields;
    std::vector<std::string> descending;
    std::vector<std::string> noCase;
    std::vector<int> numbers;
    for (const TKestrelSortSpecification& sort : OrderBy) {
      const std::string name = sort.FieldNo >= 0 ? tree->ColumnName(sort.FieldNo) : sort.FieldName;
      const std::string table = sort.FieldNo >= 0 ? "" : sort.TableName;
      if (tree->FindColumnNumbers(name, table, false, numbers) == 0 &&
          (grouped_ || tree->FindColumnNumbers(name, table, true, numbers) == 0)) {
        throw EKestrelException("Column '%s' from ORDER BY clause not found", {name}, 30195);
      }
      const std::string& resultName =
          tree->Columns()[static_cast<std::size_t>(numbers.front())].Name;
      // A later key on a column already sorted by cannot change the order;
      // kept, its direction would replace the first one's (the directions
      // are looked up by name).
      if (std::find(fields.begin(), fields.end(), resultName) != fields.end()) {
        continue;
      }
      fields.push_back(resultName);
      if (sort.Descending) {
        descending.push_back(resultName);
      }
      if (sort.CaseInsensitive) {
        noCase.push_back(resultName);
      }
    }
    tree->SetSortOrder(fields, descending, noCase, "");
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
