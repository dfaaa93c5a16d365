// Steps of the end-to-end runs that more than one of them takes: signing a person in through the
// program's own windows, as a person would (the e-mail address typed into the sign-in window, the
// code the development server hands out, a name on the onboarding page, until the home window is
// the one left open), and reading a room link.
#pragma once

#include <string>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {

// Starts the person's program against `devserver` and signs in as `email` with the display
// name `name`. Returns what went wrong; empty when the person's home window is open.
[[nodiscard]] std::string sign_in(Person& person, Devserver& devserver, const std::string& email,
                                  const std::string& name);

// The room id of a room link "<web origin>/?room=<id>"; empty when it is not one.
[[nodiscard]] std::string room_of_link(const std::string& link);

}  // namespace desktop_test
