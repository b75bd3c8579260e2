#pragma once

// The window program runs one window per data folder: a later start brings
// the running window to the front and ends, or, when that window has gone
// meanwhile, waits for its process to let the lock go and opens its own.
// `vault-ipc` takes no part in this.

#include "shell/single_instance.h"

namespace velloran::shell {

// Claims the lock of the vault's data folder, kept in the user's data home
// (created private, 0700, when missing). Unavailable when there is no data
// home or the lock cannot be kept there; the window then starts regardless.
[[nodiscard]] InstanceLock claim_window_instance();

// From now on, each later start presents the window "main" (under a window
// manager: raised, restored when minimised, given the focus) with the later
// start's startup id, and tells it so. Needs GTK initialised; `lock` must
// outlive the main loop. Returns the watch's source (0 when there is none).
[[nodiscard]] unsigned raise_on_later_starts(InstanceLock& lock);

// Once the window has gone: ends the watch and the lock, so that a later
// start opens a window of its own instead of waiting on a process that only
// finishes its running commands.
void let_go_of_window_instance(InstanceLock& lock, unsigned watch);

}  // namespace velloran::shell
