#pragma once

#include <atomic>
#include <cstdint>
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
  // The open vault's manager. No command reads it: the item and backup
  // commands use the copy inside the Database, so that one lock covers the
  // file and its key. It is filled and emptied with the database slot, so
  // that self-destruct leaves no key of the destroyed vault behind.
  Slot<crypto::CryptoManager> crypto_manager;
  Slot<database::Database> database;

  // Once a self-destruct has answered, no vault may be open, not even one
  // whose unlock was already under way. Self-destruct moves `destructions`
  // on when it starts (with the database slot held) and again before it
  // answers, and counts itself in `destructions_running` meanwhile; an
  // unlock or creation installs only if neither moved since it began.
  std::atomic<std::uint64_t> destructions{0};
  std::atomic<int> destructions_running{0};
};

}  // namespace velloran::app
