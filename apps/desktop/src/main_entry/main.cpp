#include <cstdio>
#include <string_view>

// Start-up lives in the application library; until it lands the program only knows its
// command line's shape.
int main(int argc, char** argv) {
  constexpr std::string_view kUsage =
      "usage: orvix-desktop [--server URL] [--reserve URL] [--web URL] [--name NAME] "
      "[--room ROOM] [--camera] [--regular]";
  (void)argv;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
  return argc > 1 ? 2 : 0;
}
