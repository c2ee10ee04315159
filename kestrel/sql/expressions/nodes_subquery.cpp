/*
 * Runs each subquery node's query through the TKestrelSubQuery that the constructor obtains from
 * the runner. Query() is the single gate that raises 10852 when there is no query, and this covers
 * the type and size lookups as well as evaluation. The scalar and EXISTS nodes open, read and
 * close their query on the first evaluation, then answer from state kept behind Evaluated. The IN
 * node opens its query once and leaves it open across evaluations until its destructor closes it.
 */
#include "kestrel/sql/expressions/nodes_subquery.h"

#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

TKestrelExprNodeSubQuery::TKestrelExprNodeSubQuery(std::string sqlText,
                                                   TKestrelSubQuerySource source)
    : sqlText_(std::move(sqlText)), source_(std::move(source)) {
  // Without a runner, query_ stays null and the node is still built; the error waits until Query()
  // is called.
  if (source_.Runner != nullptr) {
    query_ = source_.Runner->CreateSubQuery(sqlText_, source_.Context);
  }
}

TKestrelSubQuery& TKestrelExprNodeSubQuery::Query() const {
  if (query_ == nullptr) {
    throw EKestrelException("Subqueries are not available: no query runner is installed", 10852);
  }
  return *query_;
}

const TKestrelVariant& TKestrelExprNodeSubQuery::Evaluate() {
  if (Evaluated) {
    return Value;
  }
  TKestrelSubQuery& query = Query();
  query.Open();
  if (query.Eof()) {
    // No row is no value: NULL, as SQL has it.
    query.Close();
    // The NULL's type comes from the first column's declared type.
    StoreNull(Value, DataTypeToStorageType(GetDataType()));
    Evaluated = true;
    return Value;
  }
  TKestrelVariant first;
  query.ReadFirstColumn(first);
  // One Next call shows whether a second row exists. The query is closed before the throw so a
  // refused result does not stay open, and Evaluated stays false, so a later evaluation runs the
  // query again.
  query.Next();
  const bool more = !query.Eof();
  query.Close();
  if (more) {
    throw EKestrelException("Subquery returns multiple rows", 10849);
  }
  Value.Assign(first, true);
  Evaluated = true;
  return Value;
}

TKestrelDataType TKestrelExprNodeSubQuery::GetDataType() const {
  return Query().FirstColumnDataType();
}

int32_t TKestrelExprNodeSubQuery::GetDataSize() const {
  return Query().FirstColumnSize();
}

TKestrelExprNodeSubQueryIN::~TKestrelExprNodeSubQueryIN() {
  if (open_) {
    try {
      // Errors are swallowed because a destructor must not throw.
      Query().Close();
    } catch (const std::exception&) {
      // The query goes with the node either way.
    }
  }
}

const TKestrelVariant& TKestrelExprNodeSubQueryIN::Evaluate() {
  StoreTruth(Value, EvaluateTruth());
  return Value;
}

TKestrelTruth TKestrelExprNodeSubQueryIN::EvaluateTruth() {
  if (Children.empty()) {
    throw EKestrelException("Error parsing subquery with IN - no argumnet passed", 10850);
  }
  const TKestrelVariant& left = Child(0).Evaluate();
  TKestrelSubQuery& query = Query();
  if (!open_) {
    query.Open();
    open_ = true;
  }
  const TKestrelTruth held = query.FirstColumnHolds(left);
  // The qualified kestrel::Negated is needed because the member flag of the same name hides the
  // function here.
  return Negated ? kestrel::Negated(held) : held;
}

const TKestrelVariant& TKestrelExprNodeSubQueryExists::Evaluate() {
  StoreTruth(Value, EvaluateTruth());
  return Value;
}

TKestrelTruth TKestrelExprNodeSubQueryExists::EvaluateTruth() {
  if (!Evaluated) {
    TKestrelSubQuery& query = Query();
    query.Open();
    hasRows_ = !query.Eof();
    query.Close();
    Evaluated = true;
  }
  // The comparison with Negated handles NOT EXISTS: with rows found and Negated set, true != true
  // gives false.
  return TruthOf(hasRows_ != Negated);
}

}  // namespace kestrel
