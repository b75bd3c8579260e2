/*
 * Tests how invoked names are routed. Names without the "plugin:" prefix go to the page's command
 * dispatcher. Plugin operations that are both granted and carried out go to the framework, and
 * other plugin names are refused. granted_operations must include every implemented operation, and
 * not_allowed_text builds the refusal message.
 */
#include "shell/capability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace velloran::shell {
namespace {

TEST(Capability, RoutesPageCommandsGrantedOperationsAndRefusals) {
  struct Case {
    std::string_view name;
    Route route;
  };
  // Matching is exact: a bare "plugin:" or a trailing space is denied, and a granted but
  // unimplemented operation such as "plugin:window|title" is denied too.
  const Case cases[] = {
      {"greet", Route::Command},
      {"create_password", Route::Command},
      {"nope", Route::Command},  // the dispatcher answers unknown names
      {"plugin:window|is_maximized", Route::Framework},
      {"plugin:window|minimize", Route::Framework},
      {"plugin:window|toggle_maximize", Route::Framework},
      {"plugin:window|close", Route::Framework},
      {"plugin:window|start_dragging", Route::Framework},
      {"plugin:window|internal_toggle_maximize", Route::Framework},
      {"plugin:dialog|open", Route::Framework},
      {"plugin:dialog|save", Route::Framework},
      {"plugin:opener|open_url", Route::Framework},
      {"plugin:window|set_title", Route::Denied},  // never granted
      {"plugin:fs|read_file", Route::Denied},      // a group never granted
      {"plugin:window|title", Route::Denied},      // granted, not carried out
      {"plugin:dialog|message", Route::Denied},
      {"plugin:opener|reveal_item_in_dir", Route::Denied},
      {"plugin:", Route::Denied},
      {"plugin:window|close ", Route::Denied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route_for(c.name), c.route) << c.name;
  }
}

TEST(Capability, GrantsNinetyThreeDistinctOperationsCoveringEveryImplementedOne) {
  const auto granted = granted_operations();
  // Comparing the set's size with the list's size catches any operation granted twice.
  const std::set<std::string_view> distinct(granted.begin(), granted.end());
  EXPECT_EQ(granted.size(), 93u);
  EXPECT_EQ(distinct.size(), granted.size());
  for (auto name : granted) {
    EXPECT_TRUE(name.starts_with("plugin:") && name.find('|') != std::string_view::npos) << name;
  }
  for (auto name : implemented_operations()) {
    EXPECT_TRUE(distinct.contains(name)) << name;
  }
}

TEST(Capability, RefusalTextNamesTheWholeCommand) {
  EXPECT_EQ(not_allowed_text("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
}

}  // namespace
}  // namespace velloran::shell
