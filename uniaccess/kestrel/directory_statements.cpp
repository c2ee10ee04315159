#include "uniaccess/kestrel/directory_statements.h"

#include "kestrel/directory/kestrel_catalogue.h"
#include "kestrel/engine/engine.h"
#include "platform/text.h"

namespace uniaccess::kestrelbackend {
namespace {

using dialect::TokenList;

// The tokens without the ones the rewriting emptied.
TokenList Compacted(const TokenList& tokens) {
  TokenList words;
  for (const std::string& token : tokens) {
    if (!token.empty())
      words.push_back(token);
  }
  return words;
}

bool Is(const TokenList& words, size_t at, std::string_view word) {
  return at < words.size() && platform::SameText(words[at], word);
}

// The name that starts at a token: a quoted one without its quotes, the
// text between "[" and "]", or the tokens up to the next "(", ",", ";" or
// keyword joined (the tokenizer cuts "a/b" into three); empty past the end.
std::string NameAt(const TokenList& words, size_t at) {
  if (at >= words.size())
    return {};
  const std::string& token = words[at];
  if (token.size() >= 2 && (token.front() == '"' || token.front() == '\'') &&
      token.back() == token.front()) {
    return token.substr(1, token.size() - 2);
  }
  std::string name;
  if (token.size() >= 2 && token.front() == '[' && token.back() == ']') {
    // One token since names in brackets are kept whole; "]]" stands for "]".
    for (size_t i = 1; i + 1 < token.size(); ++i) {
      name += token[i];
      if (token[i] == ']' && token[i + 1] == ']')
        ++i;
    }
    return name;
  }
  for (size_t i = at; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool ends = word == "(" || word == "," || word == ";" ||
                      (i > at && (Is(words, i, "FROM") || Is(words, i, "TO") ||
                                  Is(words, i, "WHERE") || Is(words, i, "AS")));
    if (ends)
      break;
    name += word;
  }
  return name;
}

// The position of the name after "TABLE" (or after "IF [NOT] EXISTS").
size_t AfterIfExists(const TokenList& words, size_t at) {
  if (!Is(words, at, "IF"))
    return at;
  return Is(words, at + 1, "NOT") ? at + 3 : at + 2;
}

}  // namespace

bool RunDatabaseStatement(const std::string& dataDirectory, const TokenList& tokens) {
  const TokenList words = Compacted(tokens);
  if (!Is(words, 1, "DATABASE"))
    return false;
  const size_t nameAt = AfterIfExists(words, 2);
  const bool conditional = nameAt != 2;
  if (Is(words, 0, "CREATE")) {
    const std::string name = NameAt(words, nameAt);
    CheckSafeName(name, "database");
    if (conditional && KestrelCatalogue::Find(dataDirectory + "/" + name) != nullptr)
      return true;
    try {
      KestrelCatalogue::CreateDatabase(dataDirectory, name);
    } catch (const std::exception&) {
      if (!conditional)
        throw;
    }
    return true;
  }
  if (Is(words, 0, "DROP")) {
    KestrelCatalogue::DropDatabase(dataDirectory, NameAt(words, nameAt), conditional);
    return true;
  }
  return false;
}

bool ResolveTableCondition(TokenList& tokens) {
  std::vector<size_t> at;  // positions of the tokens that are not empty
  for (size_t i = 0; i < tokens.size() && at.size() < 6; ++i) {
    if (!tokens[i].empty())
      at.push_back(i);
  }
  const TokenList words = Compacted(tokens);
  const bool create = Is(words, 0, "CREATE");
  if (!(create || Is(words, 0, "DROP")) || !Is(words, 1, "TABLE") || !Is(words, 2, "IF"))
    return false;
  const size_t nameAt = AfterIfExists(words, 2);
  if ((create && !Is(words, 3, "NOT")) || !Is(words, nameAt - 1, "EXISTS"))
    return false;
  for (size_t i = 2; i < nameAt; ++i)
    tokens[at[i]].clear();
  const bool exists =
      kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists(NameAt(words, nameAt));
  return create ? exists : !exists;
}

void CheckTableNames(const TokenList& tokens) {
  const TokenList words = Compacted(tokens);
  auto check = [&](size_t at) {
    if (at < words.size())
      CheckSafeName(NameAt(words, at), "table");
  };
  if ((Is(words, 0, "CREATE") || Is(words, 0, "DROP")) && Is(words, 1, "TABLE")) {
    check(AfterIfExists(words, 2));
  } else if (Is(words, 0, "RENAME")) {
    // RENAME [TABLE] a TO b [, c TO d …]
    for (size_t i = 1; i < words.size(); ++i) {
      if (Is(words, i, "TO"))
        check(i + 1);
    }
  } else if (Is(words, 0, "ALTER") && Is(words, 1, "TABLE")) {
    for (size_t i = 3; i + 1 < words.size(); ++i) {
      if (Is(words, i, "RENAME") && Is(words, i + 1, "TO"))
        check(i + 2);
    }
  } else if (Is(words, 0, "SELECT")) {
    const int into = dialect::FindToken("INTO", words, 1, static_cast<int>(words.size()) - 1);
    if (into > 0)
      check(static_cast<size_t>(into) + 1);
  }
}

}  // namespace uniaccess::kestrelbackend
