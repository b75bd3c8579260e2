#pragma once

#include <optional>

#include "app/async_mutex.h"
#include "crypto/crypto_manager.h"
#include "database/database.h"

namespace velloran::app {

// A value behind its own FIFO asynchronous mutex. `value` is read and
// replaced only while `mutex` is held.
template <typename T>
struct Slot {
  AsyncMutex mutex;
  std::optional<T> value;
};

// The managed state handed to every task command. Lock order: the database
// slot before the crypto slot; no path takes them the other way.
struct AppState {
  Slot<crypto::CryptoManager> crypto_manager;
  Slot<database::Database> database;
};

}  // namespace velloran::app
