#pragma once
// Subqueries: scalar, IN and EXISTS. All are non-correlated; each runs
// through a TKestrelSubQuery created from its text by the expression's
// subquery runner when the expression is parsed, and each clone of the
// node (an operator tree's copy of the parse) through one of its own.
//
// A scalar subquery runs on its first evaluation: no row is NULL, more than
// one is refused ("Subquery returns multiple rows", 10849); its first
// column's value is kept and returned from then on. IN
// opens its query on the first evaluation and keeps it open, looking the
// left operand up in the first column; its result is never NULL. EXISTS
// runs once and keeps whether a row came back. Without a runner every
// evaluation raises "Subqueries are not available: no query runner is
// installed" (10852).

#include <memory>
#include <string>

#include "kestrel/sql/expressions/expr_node.h"
#include "kestrel/sql/expressions/query_services.h"

namespace kestrel {

// Where a subquery node gets its query: the runner and the context it runs
// in (no runner: subqueries are not available).
struct TKestrelSubQuerySource {
  TKestrelSubQueryRunner* Runner = nullptr;
  TKestrelSubQueryContext Context;
};

class TKestrelExprNodeSubQuery : public TKestrelExprNode {
 public:
  // Creates (and so parses) the query for the text when there is a runner;
  // its parse errors propagate.
  TKestrelExprNodeSubQuery(std::string sqlText, TKestrelSubQuerySource source);

  // A clone runs a query of its own, made for the same text.
  std::unique_ptr<TKestrelExprNode> Clone() const override {
    return CloneAs<TKestrelExprNodeSubQuery>();
  }

  const TKestrelVariant& Evaluate() override;
  // The first column's declared type and size.
  TKestrelDataType GetDataType() const override;
  int32_t GetDataSize() const override;

  // The subquery's SQL text, rebuilt from its tokens.
  const std::string& SqlText() const { return sqlText_; }
  bool HasQuery() const { return query_ != nullptr; }

  bool Evaluated = false;
  bool Negated = false;

 protected:
  TKestrelSubQuery& Query() const;
  template <typename Node>
  std::unique_ptr<TKestrelExprNode> CloneAs() const {
    auto copy = std::make_unique<Node>(sqlText_, source_);
    copy->Negated = Negated;
    return WithClonedChildren(std::move(copy));
  }

 private:
  std::string sqlText_;
  TKestrelSubQuerySource source_;
  std::unique_ptr<TKestrelSubQuery> query_;
};

class TKestrelExprNodeSubQueryIN : public TKestrelExprNodeSubQuery {
 public:
  using TKestrelExprNodeSubQuery::TKestrelExprNodeSubQuery;
  ~TKestrelExprNodeSubQueryIN() override;
  std::unique_ptr<TKestrelExprNode> Clone() const override {
    return CloneAs<TKestrelExprNodeSubQueryIN>();
  }

  const TKestrelVariant& Evaluate() override;
  // "Error parsing subquery with IN - no argumnet passed" (10850) without a
  // left operand.
  TKestrelTruth EvaluateTruth() override;
  TKestrelDataType GetDataType() const override { return TKestrelDataType::kBoolean; }
  int32_t GetDataSize() const override { return 0; }

 private:
  bool open_ = false;
};

class TKestrelExprNodeSubQueryExists : public TKestrelExprNodeSubQuery {
 public:
  using TKestrelExprNodeSubQuery::TKestrelExprNodeSubQuery;
  std::unique_ptr<TKestrelExprNode> Clone() const override {
    return CloneAs<TKestrelExprNodeSubQueryExists>();
  }

  const TKestrelVariant& Evaluate() override;
  TKestrelTruth EvaluateTruth() override;
  TKestrelDataType GetDataType() const override { return TKestrelDataType::kBoolean; }
  int32_t GetDataSize() const override { return 0; }

 private:
  bool hasRows_ = false;
};

}  // namespace kestrel
