// The three commands answered inside the dispatch call.
#include <string>

#include "app/args.h"
#include "app/commands/commands.h"
#include "app/data_dir.h"
#include "crypto/password_generator.h"

namespace velloran::app::commands {

Reply greet(const Call& call) {
  Args args(call);
  auto name = args.text("name");
  if (!name) return Reply::failure(name.error().message);
  return Reply::text("Hello, " + *name + "! You've been greeted from C++!");
}

Reply generate_password(const Call& call) {
  Args args(call);
  auto length = args.unsigned_integer("length", "usize");
  if (!length) return Reply::failure(length.error().message);
  auto include_symbols = args.boolean("includeSymbols");
  if (!include_symbols) return Reply::failure(include_symbols.error().message);
  // An unbounded length would let one call reserve any amount of memory.
  if (*length > crypto::kMaxPasswordLength) {
    return Reply::failure("Password length must be at most " + std::to_string(crypto::kMaxPasswordLength));
  }
  return Reply::text(crypto::generate_password(*length, *include_symbols));
}

Reply check_vault_exists(const Call&) { return Reply::success(vault_file_exists() ? "true" : "false"); }

}  // namespace velloran::app::commands
