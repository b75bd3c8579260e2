#pragma once

// The window program runs once per data folder: a later start brings the
// running window to the front and ends. `vault-ipc` takes no part in this.

#include "shell/single_instance.h"

namespace velloran::shell {

// Claims the lock of the vault's data folder, kept in the user's data home
// (created private, 0700, when missing). Unavailable when there is no data
// home or the lock cannot be kept there; the window then starts regardless.
[[nodiscard]] InstanceLock claim_window_instance();

// From now on, each later start presents the window "main" (under a window
// manager: raised, restored when minimised, given the focus) with the later
// start's startup id. Needs GTK initialised; `lock` must outlive the main
// loop.
void raise_on_later_starts(InstanceLock& lock);

}  // namespace velloran::shell
