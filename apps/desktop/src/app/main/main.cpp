#include <malloc.h>

#include "apps/desktop/src/app/startup.h"

int main(int argc, char** argv) {
  // glibc gives a thread that allocates while another holds the heap an arena of its own, up to
  // eight per core, and what a thread frees stays resident in its arena for the threads on it.
  // A call starts some forty threads, and after it their arenas kept about 8 MB at home. Two
  // arenas are enough for a program whose threads mostly wait; set before any thread starts.
  mallopt(M_ARENA_MAX, 2);
  return orvix_desktop::startup::run_startup(argc, argv);
}
