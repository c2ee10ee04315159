/*
 * Wraps another backend so that each call which may run long goes through Long, which hands it to
 * platform::RunBlockingCall together with a callback that cancels the inner backend's work on the
 * call's connection. The listing, statement, result-opening and dump-stream methods all forward
 * this way with their own handle. OpenStreamingResult records which connection opened each
 * streaming result in streamingConnections_, guarded by streamingMutex_. FetchMoreRows looks that
 * connection up through ConnectionOf so its fetch can be cancelled, and Disconnect drops every
 * record of the closed connection before disconnecting.
 */
#include "uniaccess/background_backend.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "platform/blocking_call.h"

namespace uniaccess {

// The return type follows the call, so a void call gives a void Long and a value call returns that
// value.
template <typename Call>
auto BackgroundBackend::Long(BackendConnection* handle, Call&& call) -> decltype(call()) {
  // The cancel callback holds the handle by value; with a null handle it does nothing, so calls
  // made before a connection exists, or after it is handed away, cannot be cancelled.
  const auto cancel = [this, handle] {
    if (handle != nullptr)
      inner_.Cancel(handle);
  };
  using Answer = decltype(call());
  // A void call has no answer to carry back, so it goes to the runner as it stands.
  if constexpr (std::is_void_v<Answer>) {
    platform::RunBlockingCall(call, cancel);
  } else {
    // The answer is built in place inside the wrapping lambda, so Answer needs no default
    // constructor; the lambda reaches the optional by reference.
    std::optional<Answer> answer;
    platform::RunBlockingCall([&] { answer.emplace(call()); }, cancel);
    // Moving out of the optional lets move-only answers such as unique_ptr results leave Long.
    return std::move(*answer);
  }
}

bool BackgroundBackend::Connect(std::unique_ptr<BackendConnection>& handle,
                                const ConnectParams& params) {
  // Nothing to cancel until the connection exists.
  return Long(nullptr, [&] { return inner_.Connect(handle, params); });
}

void BackgroundBackend::Disconnect(std::unique_ptr<BackendConnection> handle) {
  {
    // Results of a closed connection cannot fetch any more.
    const std::lock_guard lock(streamingMutex_);
    // Several streaming results may share one connection, and each of their entries is removed.
    // This has to happen before the move below, because after the move handle.get() no longer
    // gives the connection.
    std::erase_if(streamingConnections_,
                  [&](const auto& entry) { return entry.second == handle.get(); });
  }
  // The handle is gone once the call ends: nothing to cancel through it.
  Long(nullptr, [&] { inner_.Disconnect(std::move(handle)); });
}

// This and the forwarders below pass their handle to Long, so Cancel on that handle stops the
// call.
platform::StringList BackgroundBackend::ListDatabases(BackendConnection* handle) {
  return Long(handle, [&] { return inner_.ListDatabases(handle); });
}

platform::StringList BackgroundBackend::ListTables(BackendConnection* handle) {
  return Long(handle, [&] { return inner_.ListTables(handle); });
}

platform::StringList BackgroundBackend::ListIndexes(BackendConnection* handle,
                                                    std::string_view table) {
  return Long(handle, [&] { return inner_.ListIndexes(handle, table); });
}

std::vector<IndexInfo> BackgroundBackend::ListIndexDetails(BackendConnection* handle,
                                                           std::string_view table) {
  return Long(handle, [&] { return inner_.ListIndexDetails(handle, table); });
}

std::vector<Backend::ColumnType> BackgroundBackend::ColumnTypes(BackendConnection* handle,
                                                                std::string_view table) {
  return Long(handle, [&] { return inner_.ColumnTypes(handle, table); });
}

std::optional<bool> BackgroundBackend::TableIsTransactional(BackendConnection* handle,
                                                            std::string_view table) {
  return Long(handle, [&] { return inner_.TableIsTransactional(handle, table); });
}

bool BackgroundBackend::Execute(BackendConnection* handle, std::string_view statement) {
  return Long(handle, [&] { return inner_.Execute(handle, statement); });
}

bool BackgroundBackend::StartStatement(BackendConnection* handle, std::string_view statement) {
  return Long(handle, [&] { return inner_.StartStatement(handle, statement); });
}

bool BackgroundBackend::FinishStatement(BackendConnection* handle) {
  return Long(handle, [&] { return inner_.FinishStatement(handle); });
}

void BackgroundBackend::DiscardPendingRows(BackendConnection* handle) {
  Long(handle, [&] { inner_.DiscardPendingRows(handle); });
}

std::unique_ptr<BackendResult> BackgroundBackend::OpenResult(BackendConnection* handle) {
  return Long(handle, [&] { return inner_.OpenResult(handle); });
}

std::unique_ptr<BackendResult> BackgroundBackend::OpenStreamingResult(BackendConnection* handle) {
  std::unique_ptr<BackendResult> result =
      Long(handle, [&] { return inner_.OpenStreamingResult(handle); });
  // A null result is not recorded, so the map only maps live results returned here.
  if (result) {
    const std::lock_guard lock(streamingMutex_);
    // The entry is keyed by the result's address, and FetchMoreRows later finds its connection
    // under that same address.
    streamingConnections_[result.get()] = handle;
  }
  return result;
}

BackendConnection* BackgroundBackend::ConnectionOf(const BackendResult& result) {
  const std::lock_guard lock(streamingMutex_);
  const auto found = streamingConnections_.find(&result);
  // A result not opened by OpenStreamingResult gives nullptr, and its fetch then runs with nothing
  // to cancel.
  return found != streamingConnections_.end() ? found->second : nullptr;
}

int64_t BackgroundBackend::FetchMoreRows(BackendResult& result, int64_t maxRows) {
  // The lookup runs before Long and takes the mutex only briefly, so the lock is not held while
  // the fetch runs.
  return Long(ConnectionOf(result), [&] { return inner_.FetchMoreRows(result, maxRows); });
}

Backend::CreateStatement BackgroundBackend::ServerCreateStatement(BackendConnection* handle,
                                                                  std::string_view table) {
  return Long(handle, [&] { return inner_.ServerCreateStatement(handle, table); });
}

platform::StringList BackgroundBackend::ListViews(BackendConnection* handle) {
  return Long(handle, [&] { return inner_.ListViews(handle); });
}

platform::StringList BackgroundBackend::ListObjects(BackendConnection* handle, ObjectKind kind) {
  return Long(handle, [&] { return inner_.ListObjects(handle, kind); });
}

platform::StringList BackgroundBackend::ListTableTriggers(BackendConnection* handle,
                                                          std::string_view table) {
  return Long(handle, [&] { return inner_.ListTableTriggers(handle, table); });
}

Backend::ObjectDefinition BackgroundBackend::ShowObject(BackendConnection* handle, ObjectKind kind,
                                                        std::string_view name) {
  return Long(handle, [&] { return inner_.ShowObject(handle, kind, name); });
}

Backend::StreamOutcome BackgroundBackend::StreamRowLiterals(BackendConnection* handle,
                                                            std::string_view statement,
                                                            const RowLiteralsSink& row) {
  return Long(handle, [&] { return inner_.StreamRowLiterals(handle, statement, row); });
}

Backend::StreamOutcome BackgroundBackend::StreamRowTexts(BackendConnection* handle,
                                                         std::string_view statement,
                                                         const RowTextsSink& sink) {
  return Long(handle, [&] { return inner_.StreamRowTexts(handle, statement, sink); });
}

}  // namespace uniaccess
