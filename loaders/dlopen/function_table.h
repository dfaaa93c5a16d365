// Tables of functions from shared libraries that the program opens with dlopen when it first
// needs them instead of linking them (libcurl, libsrtp, PulseAudio, FFmpeg, pocketsphinx).
//
// A library's table is a struct of function pointers, null until found, that says itself how it
// is loaded:
//
//   #define ZLIB_FUNCTIONS(X) X(zlibVersion) X(compress)
//   struct Table {
//     ZLIB_FUNCTIONS(ORVIX_DLOPEN_FIELD)
//     static std::vector<std::string> libraries() { return {"libz.so.1"}; }  // opened in order
//     void find(orvix_dlopen::FunctionFinder& finder) { ZLIB_FUNCTIONS(ORVIX_DLOPEN_FIND) }
//     static constexpr orvix_dlopen::Sentences kSentences{...};  // what users read
//   };
//
// load_table() opens and fills one; ProcessTable<Table> keeps one for the whole process, opened
// by the first call that needs it, and kProcessLibrary<Table> is what the loader tells the rest
// of the program about it (process_library.h). forward() calls a function of a table, or gives
// the value that reports a failure when the table has none; call() does so with the process's
// table.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "loaders/dlopen/process_library.h"

namespace orvix_dlopen {

// Why libraries could not be used.
struct LoadFailure {
  enum class Kind {
    kNotOpened,         // `detail` is the dynamic loader's message, or the file name without one
    kMissingFunctions,  // `detail` names the functions not found, in table order, comma-separated
  };
  Kind kind;
  std::string detail;
};

// What a user reads when a library's table cannot be loaded: one sentence for each kind of
// failure, with the failure's detail in place of its "{}".
struct Sentences {
  const char* not_opened;
  const char* missing_functions;

  [[nodiscard]] std::string say(const LoadFailure& failure) const;
};

// Opens `names` in order (each with its own symbols, resolved now); gives the handles in that
// order, or the first failure with those opened before it closed again.
[[nodiscard]] std::expected<std::vector<void*>, LoadFailure> open_libraries(
    const std::vector<std::string>& names);

// Closes `handles`, the last opened first, and empties it.
void close_libraries(std::vector<void*>& handles);

// Finds the functions of a table in opened libraries, noting each one that is not there.
class FunctionFinder {
 public:
  explicit FunctionFinder(std::span<void* const> handles) : handles_(handles) {}

  // Sets `fn` to the function `name` of the `library`-th handle, or to null.
  template <class Fn>
  void find(Fn& fn, const char* name, std::size_t library = 0) {
    fn = reinterpret_cast<Fn>(address(name, library, true));
  }

  // The same for a function the program can do without (one newer than the oldest library it
  // runs with, or one a library may drop): one that is not there leaves `fn` null and the table
  // usable, and whoever calls it first asks whether it is there.
  template <class Fn>
  void find_if_there(Fn& fn, const char* name, std::size_t library = 0) {
    fn = reinterpret_cast<Fn>(address(name, library, false));
  }

  // The names not found, comma-separated; empty when every one was.
  [[nodiscard]] const std::string& missing() const { return missing_; }

 private:
  void* address(const char* name, std::size_t library, bool needed);

  std::span<void* const> handles_;
  std::string missing_;
};

// The fields of a table and the finding of each in find(), for a list of its functions given as
// X(name), or as X(library, name) where the table opens more than one library (`library` is
// the index of the one that holds the function in libraries()).
#define ORVIX_DLOPEN_FIELD(name) decltype(&::name) name = nullptr;
#define ORVIX_DLOPEN_FIND(name) finder.find(name, #name);
#define ORVIX_DLOPEN_FIELD_IN(library, name) decltype(&::name) name = nullptr;
#define ORVIX_DLOPEN_FIND_IN(library, name) finder.find(name, #name, library);
#define ORVIX_DLOPEN_FIND_IF_THERE(name) finder.find_if_there(name, #name);

// Opens `names` and lets `find` fill a table from them; gives the handles, or the failure with
// nothing left open.
[[nodiscard]] std::expected<std::vector<void*>, LoadFailure> open_and_find(
    const std::vector<std::string>& names, const std::function<void(FunctionFinder&)>& find);

// A table and what holds it.
template <class Table>
struct Loaded {
  Table table;                       // every function null when `error` is set
  std::vector<void*> handles;        // open libraries; the one who loaded them closes them
  std::optional<std::string> error;  // the table's sentence for why it could not be loaded
};

// Opens `names` and fills a table from them; after a failure nothing stays open.
template <class Table>
[[nodiscard]] Loaded<Table> load_table(const std::vector<std::string>& names) {
  Loaded<Table> loaded;
  auto handles = open_and_find(names, [&](FunctionFinder& finder) { loaded.table.find(finder); });
  if (handles) {
    loaded.handles = std::move(*handles);
  } else {
    loaded.table = Table{};
    loaded.error = Table::kSentences.say(handles.error());
  }
  return loaded;
}

// The table of the process: its libraries are opened by the first call of get() from any thread
// and stay open until exit.
template <class Table>
class ProcessTable {
 public:
  [[nodiscard]] static const Loaded<Table>& get() {
    static const Loaded<Table> loaded = [] {
      Loaded<Table> opened = load_table<Table>(Table::libraries());
      loaded_ = !opened.error;
      return opened;
    }();
    return loaded;
  }

  // The table's sentence for why its libraries cannot be used, opening them first if need be.
  [[nodiscard]] static const std::optional<std::string>& error() { return get().error; }

  // Whether the libraries are open already (without opening them).
  [[nodiscard]] static bool loaded() { return loaded_; }

  // Loads the table from `names` for a look only: the table's sentence when it cannot be, and
  // nothing stays open either way.
  [[nodiscard]] static std::optional<std::string> try_open(const std::vector<std::string>& names) {
    Loaded<Table> probe = load_table<Table>(names);
    close_libraries(probe.handles);
    return probe.error;
  }

 private:
  static inline std::atomic<bool> loaded_{false};
};

// The process's table of a loader, as its callers ask about it.
template <class Table>
inline constexpr ProcessLibrary kProcessLibrary{
    .load_error = &ProcessTable<Table>::error,
    .loaded = &ProcessTable<Table>::loaded,
    .try_open = &ProcessTable<Table>::try_open,
};

// Calls the function at `field` of `table` with `args`, or gives `failed` when it has none.
template <class Table, class R, class... P, class... A>
R forward(const Table& table, R (*Table::*field)(P...), std::type_identity_t<R> failed, A... args) {
  const auto fn = table.*field;
  return fn ? fn(args...) : failed;
}

template <class Table, class... P, class... A>
void forward_void(const Table& table, void (*Table::*field)(P...), A... args) {
  if (const auto fn = table.*field) fn(args...);
}

// The same with the process's table of that kind, which the first call opens.
template <class Table, class R, class... P, class... A>
R call(R (*Table::*field)(P...), std::type_identity_t<R> failed, A... args) {
  return forward(ProcessTable<Table>::get().table, field, failed, args...);
}

template <class Table, class... P, class... A>
void call_void(void (*Table::*field)(P...), A... args) {
  forward_void(ProcessTable<Table>::get().table, field, args...);
}

}  // namespace orvix_dlopen
