// The token rewriting between the client's SQL and the engines: the
// tokenizer and the Kestrel and SQL Server rewritings over any statement
// text.

#include "fuzz/fuzz_target.h"
#include "platform/errors.h"
#include "uniaccess/dialect/kestrel_rewrite.h"
#include "uniaccess/dialect/mssql_rewrite.h"
#include "uniaccess/dialect/sql_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  try {
    const uniaccess::dialect::TokenList tokens = uniaccess::dialect::SqlTokenizer(text);
    uniaccess::dialect::JoinWithBlanks(tokens);
    if (!tokens.empty()) {
      uniaccess::dialect::FindToken(tokens.front(), tokens, 0, static_cast<int>(tokens.size()) - 1);
    }
    const uniaccess::dialect::KestrelStatement statement =
        uniaccess::dialect::RewriteForKestrel(text);
    // The rewritten text tokenizes again without trouble.
    uniaccess::dialect::SqlTokenizer(statement.text);
  } catch (const platform::Exception&) {
  }
  try {
    uniaccess::dialect::RewriteForMssql(text);
  } catch (const platform::Exception&) {
  }
  return 0;
}
