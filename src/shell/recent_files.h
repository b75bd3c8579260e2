#pragma once

// What the vault is given or writes (documents, backups) stays out of the
// desktop's list of recent files, which any program may read. GTK's file
// choosers, WebKit's among them, add every chosen file to that list; the
// list is written when it announces a change, and an entry taken out as the
// change is announced never reaches the file. Turning the list off
// instead would make GTK write it empty, losing every other program's
// entries.

namespace velloran::shell {

// Needs GTK initialised; once per process.
void keep_chosen_files_out_of_recent();

}  // namespace velloran::shell
