#include <malloc.h>

#include "apps/desktop/src/app/startup.h"

int main(int argc, char** argv) {
  // glibc gives a thread that allocates while another holds the heap an arena of its own, up to
  // eight per core, and what a thread frees stays resident in its arena for the threads on it.
  // A call starts some forty threads, and after it their arenas kept about 8 MB at home. The
  // program keeps one arena: malloc_trim gives back a thread arena's free chunks but never its
  // top, so the recogniser's decoder, when it landed in a second arena, left 10-14 MB there for
  // good after a transcribed call. Its threads mostly wait, and a call costs the same share of
  // a core on one arena as on two. Set before any thread starts.
  mallopt(M_ARENA_MAX, 1);
  // glibc serves a block of 128 KB or more from a mapping of its own, but raises that bound to
  // the size of each such block freed (up to 32 MB) and keeps up to twice the bound free at the
  // heap's top. The video encoders free megabytes of buffers whenever a camera changes size, so
  // in a call nearly everything came from the heap and its freed top stayed resident. Fixed
  // bounds keep large blocks (frames, codec buffers) in mappings given back when freed and trim
  // the heap past 1 MB free: a three-person video call held 1.3 MB less (three runs each way)
  // at the same share of a core.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  return orvix_desktop::app::run_startup(argc, argv);
}
