/*
 * Implements the session component. Each session registers with the engine singleton when it is
 * built and unregisters when it is destroyed. It owns a TKestrelLocalSession numbered by the
 * engine. Session names are compared without regard to letter case, both when the name is set and
 * again when the session is activated. Activation opens the engine's memory database on the local
 * session and then runs OnStartup. LocalSession activates the session on demand.
 */
#include "kestrel/engine/session.h"

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/engine.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

// The constructor is refused when another session with the same non-null owner already uses
// AutoSessionName. A null owner never conflicts.
TKestrelSession::TKestrelSession(std::string componentName, const void* owner)
    : componentName_(std::move(componentName)), owner_(owner) {
  TKestrelEngine& engine = TKestrelEngine::Instance();
  for (TKestrelSession* other : engine.Sessions()) {
    if (owner_ != nullptr && other->owner_ == owner_ && other->autoSessionName_) {
      throw EKestrelException(kAutoSessionNameOther, {other->sessionName_}, kErrAutoSessionName);
    }
  }
  local_ = std::make_unique<TKestrelLocalSession>(engine.NextSessionNo());
  engine.AddSession(*this);
}

// The default session takes number 0 and does not register itself here.
TKestrelSession::TKestrelSession(DefaultTag)
    : componentName_("Default"), owner_(nullptr), sessionName_("Default") {
  // Made by the engine itself, which numbers it and lists it.
  local_ = std::make_unique<TKestrelLocalSession>(0);
}

// An open database is closed before the session leaves the engine's list.
TKestrelSession::~TKestrelSession() {
  if (local_->Database() != nullptr) {
    local_->CloseDatabase();
  }
  TKestrelEngine::Instance().RemoveSession(*this);
}

// Both names are upper-cased, so "Main" and "MAIN" clash; the session itself is excluded from the
// search.
void TKestrelSession::CheckUniqueName(const std::string& name) const {
  const std::string wanted = platform::UpperCase(name);
  for (TKestrelSession* other : TKestrelEngine::Instance().Sessions()) {
    if (other != this && platform::UpperCase(other->sessionName_) == wanted) {
      throw EKestrelException(kDuplicateSessionName, {name}, kErrDuplicateSessionName);
    }
  }
}

// The checks run in this order: with AutoSessionName on, any set is refused, even one with the
// same value; an unchanged name is a no-op even while active; an empty name skips the uniqueness
// check, but activation later refuses it.
void TKestrelSession::SetSessionName(const std::string& value) {
  if (autoSessionName_) {
    throw EKestrelException(kAutoSessionNameOn, kErrAutoSessionName);
  }
  if (value == sessionName_) {
    return;
  }
  if (active_) {
    throw EKestrelException(kSessionActive, kErrSessionActive);
  }
  if (!value.empty()) {
    CheckUniqueName(value);
  }
  sessionName_ = value;
}

void TKestrelSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) {
    return;
  }
  if (active_) {
    throw EKestrelException(kSessionActive, kErrSessionActive);
  }
  // Turning the option on is refused when any other session shares the owner, whether or not that
  // session uses an automatic name.
  if (value && owner_ != nullptr) {
    for (TKestrelSession* other : TKestrelEngine::Instance().Sessions()) {
      if (other != this && other->owner_ == owner_) {
        throw EKestrelException(kAutoSessionNameMany, kErrAutoSessionName);
      }
    }
  }
  if (value) {
    // The component's name and the first counter no session has taken.
    for (int counter = 1;; ++counter) {
      std::string name = componentName_ + "_" + std::to_string(counter);
      TKestrelSession* taken = TKestrelEngine::Instance().FindSession(name);
      if (taken == nullptr || taken == this) {
        sessionName_ = std::move(name);
        break;
      }
    }
  }
  autoSessionName_ = value;
}

void TKestrelSession::SetActive(bool value) {
  if (value == active_) {
    return;
  }
  if (value) {
    // The uniqueness check is repeated because another session may have taken the name since it
    // was set.
    if (sessionName_.empty()) {
      throw EKestrelException(kSessionNameMissing, kErrSessionNameMissing);
    }
    CheckUniqueName(sessionName_);
    if (local_->Database() == nullptr) {
      local_->OpenDatabase(TKestrelEngine::Instance().MemoryDatabase());
    }
    // active_ is set before OnStartup runs, so the handler sees an active session; deactivating
    // closes the database unconditionally.
    active_ = true;
    if (OnStartup) {
      OnStartup(*this);
    }
  } else {
    local_->CloseDatabase();
    active_ = false;
  }
}

TKestrelLocalSession& TKestrelSession::LocalSession() {
  if (!active_) {
    SetActive(true);
  }
  return *local_;
}

}  // namespace kestrel
