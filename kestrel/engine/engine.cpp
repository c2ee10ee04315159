/*
 * Holds the engine's single process-wide object, its two databases, its registry of session
 * components and its session number counter. It also hands out random component numbers. The
 * constructor builds both databases and then the default session, which heads the session list.
 * Each list and counter operation holds the engine's lock. Lookups return raw pointers into the
 * list and hold no lock once they return.
 */
#include "kestrel/engine/engine.h"

#include <algorithm>
#include <random>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/session.h"
#include "kestrel/storage/btree/btree_index.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

TKestrelEngine& TKestrelEngine::Instance() {
  // Never destroyed: components of static lifetime may outlive any order of
  // static destruction.
  static TKestrelEngine* engine = new TKestrelEngine();  // NOLINT: process lifetime
  return *engine;
}

TKestrelEngine::TKestrelEngine()
    : memory_(std::make_unique<TKestrelMemoryDatabaseData>(TKestrelMemoryManager::Instance(),
                                                           BTreeIndexFactory())),
      temp_(std::make_unique<TKestrelTemporaryDatabaseData>(TKestrelMemoryManager::Instance(),
                                                            BTreeIndexFactory())) {
  // The default session is made only after both databases exist. It is pushed straight onto the
  // list rather than through AddSession, so it is always the list's first entry.
  default_ = std::unique_ptr<TKestrelSession>(new TKestrelSession(TKestrelSession::DefaultTag{}));
  sessions_.push_back(default_.get());
}

TKestrelEngine::~TKestrelEngine() = default;

int32_t TKestrelEngine::NextSessionNo() {
  std::lock_guard guard(lock_);
  // Pre-increment: the first number handed out is 1, and numbers are never handed back.
  return ++lastSessionNo_;
}

void TKestrelEngine::AddSession(TKestrelSession& session) {
  std::lock_guard guard(lock_);
  sessions_.push_back(&session);
}

void TKestrelEngine::RemoveSession(TKestrelSession& session) {
  std::lock_guard guard(lock_);
  // std::erase drops every entry for this session; a session that is not listed leaves the list
  // unchanged.
  std::erase(sessions_, &session);
}

TKestrelSession* TKestrelEngine::FindSession(std::string_view name) const {
  std::lock_guard guard(lock_);
  if (name.empty()) {
    return default_.get();
  }
  // Matching ignores letter case because both sides are upper-cased. When two sessions differ only
  // in case, the first one in list order wins.
  const std::string wanted = platform::UpperCase(name);
  for (TKestrelSession* session : sessions_) {
    if (platform::UpperCase(session->SessionName()) == wanted) {
      return session;
    }
  }
  return nullptr;
}

TKestrelSession& TKestrelEngine::SessionByName(std::string_view name) const {
  TKestrelSession* session = FindSession(name);
  if (session == nullptr) {
    throw EKestrelException(kInvalidSessionName, {name}, kErrInvalidSessionName);
  }
  return *session;
}

std::vector<TKestrelSession*> TKestrelEngine::Sessions() const {
  std::lock_guard guard(lock_);
  // Returns a copy, so callers can walk it without holding the lock while sessions come and go.
  return sessions_;
}

std::string RandomComponentNumber() {
  static std::mutex lock;
  // Seeded once from std::random_device. The mutex serializes every draw because std::mt19937 is
  // not safe to share between threads.
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard guard(lock);
  // Both bounds are inclusive, so results run from "0" to "2147483646".
  std::uniform_int_distribution<int32_t> distribution(0, 2147483646);
  return std::to_string(distribution(generator));
}

}  // namespace kestrel
