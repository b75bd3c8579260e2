#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velloran::shell {

// How a name from the page's bridge is handled.
enum class Route {
  Command,    // one of the system's own commands: goes to the dispatcher
  Framework,  // a granted framework operation that this shell carries out
  Denied,     // a framework operation outside the grant, or one not carried out
};

// The framework operations granted to window "main", as full bridge names
// ("plugin:<group>|<operation>").
[[nodiscard]] std::span<const std::string_view> granted_operations();

// The operations of the grant that this shell actually implements; every
// other framework name is refused before anything runs.
[[nodiscard]] std::span<const std::string_view> implemented_operations();

[[nodiscard]] Route route_for(std::string_view name);

// "Command " + name + " not allowed by ACL".
[[nodiscard]] std::string not_allowed_text(std::string_view name);

}  // namespace velloran::shell
