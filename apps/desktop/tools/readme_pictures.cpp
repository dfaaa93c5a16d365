// Makes the README's pictures with the real program: two people, each with an X server of their
// own, against the development server, driven from outside as the end-to-end test drives them
// (XTest keys and clicks where the layout dump puts the elements). Bob's sign-in window, the
// call between the two in alice's call window and bob's floating widget, then alice's home with
// the call just finished. Each picture is the window alone, cut from its X server's screen.
//
//   readme_pictures OUTPUT_DIR        (run by scripts/make-readme-pictures)

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/devserver.h"

// Last: Xlib defines names (Status, Bool) that Qt's headers use.
#include <X11/Xlib.h>

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Saves the window of `view` on the person's screen as a PNG of its own size.
std::string picture(Person& person, const std::string& view, const std::filesystem::path& png) {
  const auto window = person.wait_for(view, "", 10s);
  if (!window) return "no " + view + " window on " + person.name() + "'s screen";
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(person.display().c_str()));
  XWindowAttributes attributes{};
  if (!display || !XGetWindowAttributes(display.get(), window->native, &attributes)) {
    return "cannot read the size of " + view;
  }
  const auto origin = person.x().to_screen(window->native, 0, 0);
  const ScreenPixels screen = person.x().grab_screen();
  if (!origin || screen.pixels.empty()) return "cannot read " + person.name() + "'s screen";
  const QImage whole(reinterpret_cast<const uchar*>(screen.pixels.data()), screen.width,
                     screen.height, screen.width * 4, QImage::Format_RGB32);
  const QImage cut = whole.copy(origin->first, origin->second, attributes.width, attributes.height);
  // 0 asks for the strongest compression.
  if (!cut.save(QString::fromStdString(png.string()), "PNG", 0))
    return "cannot write " + png.string();
  std::printf("readme-pictures: %s (%dx%d)\n", png.c_str(), cut.width(), cut.height());
  return {};
}

// The sign-in steps of the end-to-end test, with a picture of the window before the address is
// typed; without --regular, so that this person follows calls in the floating widget.
std::string sign_in_with_picture(Person& person, Devserver& devserver, const std::string& email,
                                 const std::string& name, const std::filesystem::path& png) {
  if (!person.start({"--server", devserver.service()})) return "orvix-desktop did not start";
  auto window = person.wait_for(kSignIn, "continue", 30s);
  if (!window) return "no sign-in window";
  std::this_thread::sleep_for(500ms);  // the first frame is drawn
  if (auto problem = picture(person, kSignIn, png); !problem.empty()) return problem;
  person.x().focus(window->native);
  person.keys().type(email);
  person.keys().key("Return");
  const std::optional<std::string> code = wait_for_code(
      [&devserver](const std::string& address) { return devserver.code_for(address); }, email);
  if (!code) return "no code was asked for";
  std::this_thread::sleep_for(300ms);
  person.x().focus(window->native);
  person.keys().type(*code);
  auto onboarding = person.wait_for(kOnboarding, "continue", 20s);
  if (!onboarding) return "no onboarding window";
  person.x().focus(onboarding->native);
  person.keys().key("a", /*control=*/true);
  person.keys().type(name);
  if (!person.click(kOnboarding, "continue")) return "no continue on the onboarding page";
  if (!person.wait_for(kHome, "quick", 20s)) return "no home window";
  return {};
}

std::string make_pictures(const std::filesystem::path& out, const std::filesystem::path& folder) {
  Devserver devserver(folder / "devserver.log", {"--state-dir", (folder / "devserver").string()});
  if (!devserver.running()) return "the development server did not start";
  Person alice("alice", folder);
  if (!alice.problem().empty()) return alice.problem();
  Person bob("bob", folder);
  if (!bob.problem().empty()) return bob.problem();

  if (auto problem =
          sign_in_with_picture(bob, devserver, "bob@example.com", "Bob Brown", out / "sign-in.png");
      !problem.empty()) {
    return "bob: " + problem;
  }
  if (auto problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
      !problem.empty()) {
    return problem;
  }

  // Alice makes a room and calls into it; bob joins by its link.
  std::string room;
  if (auto problem = call_into_new_room(alice, "Weekly planning", room); !problem.empty()) {
    return problem;
  }
  if (!bob.open_link("orvix://join/" + room)) return "bob's link was not handed over";
  if (!alice.wait_until_gone(kCallWindow, "copy", 20s)) return "alice never saw bob";
  std::this_thread::sleep_for(6s);  // both tiles and the widget settle; the call has run a while
  if (auto problem = picture(alice, kCallWindow, out / "call-window.png"); !problem.empty()) {
    return problem;
  }
  if (auto problem = picture(bob, kWidget, out / "floating-widget.png"); !problem.empty()) {
    return problem;
  }

  // Bob leaves from the widget, then alice: her home opens on the call just finished.
  if (!bob.click(kWidget, "leave")) return "no Leave in bob's widget";
  (void)bob.wait_until_gone(kWidget, "", 15s);
  std::this_thread::sleep_for(1s);
  if (!alice.click(kCallWindow, "leave")) return "no Leave in alice's call window";
  (void)alice.wait_until_gone(kCallWindow, "", 15s);
  if (!alice.wait_for(kHome, "tab-transcript", 20s)) return "alice's home shows no past call";
  std::this_thread::sleep_for(1s);
  if (auto problem = picture(alice, kHome, out / "home.png"); !problem.empty()) return problem;
  alice.stop();
  bob.stop();
  return {};
}

}  // namespace
}  // namespace desktop_test

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: readme_pictures OUTPUT_DIR\n");
    return 2;
  }
  if (!std::getenv("ORVIX_DESKTOP_BIN")) setenv("ORVIX_DESKTOP_BIN", ORVIX_DESKTOP_BINARY, 1);
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const auto folder = std::filesystem::temp_directory_path() /
                      ("orvix-readme-pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string problem = desktop_test::make_pictures(out, folder);
  if (problem.empty()) {
    std::filesystem::remove_all(folder);
    return 0;
  }
  std::fprintf(stderr, "readme-pictures: %s (the programs' logs are in %s)\n", problem.c_str(),
               folder.c_str());
  return 1;
}
