// The service session of this run: built by start-up from the command line, then held
// by the Shell. Request tasks get a copy of it, never a reference.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/http/service_origins.h"

namespace orvix_desktop::shell {

struct Session {
  // The service address, exactly as given (`--server`, else the primary origin).
  std::string server = {};
  // The origin put into links to rooms (`--web`, else `--server`, else the primary).
  std::string web = {};
  // The display name (`--name`, else the user's login name).
  std::string name = {};
  // The bearer token of the signed-in account, when one is saved. Never logged.
  std::optional<std::string> token = {};
  // The room to join at start (`--room`), not checked here.
  std::optional<std::string> room = {};
  // The service's two origins and their failover state when failover is on (the defaults, or
  // `--server` with `--reserve`); shared with the App's service client.
  std::shared_ptr<orvix_core::http::ServiceOrigins> failover = {};
  bool name_from_command_line = false;
  bool camera = false;
  bool regular = false;
};

}  // namespace orvix_desktop::shell
