#pragma once
// The session component: a named client of the engine that owns the engine
// side of a session (TKestrelLocalSession, with its own session number) and
// opens the memory database for the cursors of the datasets that name it.
//
// Names are unique among the engine's sessions (letter case ignored). With
// AutoSessionName on, the name is the component's own name and a counter
// ("%s_%d"), and only one session of a form or data module (its owner) may
// have it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kestrel/storage/cursors/session.h"

namespace kestrel {

class TKestrelSession {
 public:
  // owner: the form or data module the component belongs to, or null.
  explicit TKestrelSession(std::string componentName = "KestrelSession",
                           const void* owner = nullptr);
  ~TKestrelSession();
  TKestrelSession(const TKestrelSession&) = delete;
  TKestrelSession& operator=(const TKestrelSession&) = delete;

  const std::string& Name() const { return componentName_; }
  const void* Owner() const { return owner_; }

  bool Active() const { return active_; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  std::function<void(TKestrelSession&)> OnStartup;

  // The engine side; opened with the session (opening it if need be).
  TKestrelLocalSession& LocalSession();
  int32_t SessionNo() const { return local_->SessionID(); }

 private:
  friend class TKestrelEngine;
  struct DefaultTag {};
  TKestrelSession(DefaultTag);
  void CheckUniqueName(const std::string& name) const;

  std::string componentName_;
  const void* owner_;
  bool active_ = false;
  bool autoSessionName_ = false;
  bool keepConnections_ = true;
  std::string sessionName_;
  std::unique_ptr<TKestrelLocalSession> local_;
};

}  // namespace kestrel
