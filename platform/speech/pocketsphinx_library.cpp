/*
 * Loads pocketsphinx at run time and stands in for it at link time. A list of function names is
 * expanded into a table of pointers, which the first hold fills and the last release empties, both
 * under one mutex. The `extern "C"` functions at the end carry the library's own names, so the
 * recogniser's ordinary calls land here and go on through the table. They take no lock, so a
 * caller must have a successful hold before its first call and keep it until its last one returns.
 */
#include "platform/speech/pocketsphinx_library.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/ngram_model.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace speech {
namespace {

// Every pocketsphinx and sphinxbase function the recogniser calls. pocketsphinx's library
// brings sphinxbase's with it.
#define ORVIX_POCKETSPHINX_FUNCTIONS(X) \
  X(cmd_ln_free_r)                      \
  X(cmd_ln_init)                        \
  X(cmd_ln_retain)                      \
  X(err_get_logfp)                      \
  X(err_set_logfp)                      \
  X(fe_end_utt)                         \
  X(fe_free)                            \
  X(fe_get_output_size)                 \
  X(fe_init_auto_r)                     \
  X(fe_process_frames)                  \
  X(fe_start_utt)                       \
  X(ngram_model_free)                   \
  X(ngram_model_get_counts)             \
  X(ngram_model_read)                   \
  X(ngram_ng_prob)                      \
  X(ngram_word)                         \
  X(ps_add_word)                        \
  X(ps_args)                            \
  X(ps_end_utt)                         \
  X(ps_free)                            \
  X(ps_get_config)                      \
  X(ps_get_feat)                        \
  X(ps_get_hyp)                         \
  X(ps_get_logmath)                     \
  X(ps_init)                            \
  X(ps_process_raw)                     \
  X(ps_set_lm)                          \
  X(ps_set_search)                      \
  X(ps_start_utt)

// The name list is expanded twice here, once into the fields and once into the lookups, so a name
// added to the list gets both. The forwarding function further down still has to be written by
// hand.
struct Table {
  ORVIX_POCKETSPHINX_FUNCTIONS(ORVIX_DLOPEN_FIELD)

  void find(orvix_dlopen::FunctionFinder& finder) {
    ORVIX_POCKETSPHINX_FUNCTIONS(ORVIX_DLOPEN_FIND)
  }

  // Read by the recogniser inside a sentence of its own.
  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "pocketsphinx could not be loaded ({})",
      .missing_functions = "the installed pocketsphinx lacks {}",
  };
};

// The opened library and how many users hold it. The table is written under the mutex only
// while nobody holds the library, so a user reads it without locking.
struct Library {
  std::mutex mutex;
  std::vector<void*> handles;
  int users = 0;
  Table table;
};

Library& library() {
  // Built on the first call, which C++ makes safe when several threads arrive together.
  static Library lib;
  return lib;
}

// Read without the mutex: the caller's own hold keeps `users` above zero, and the table is not
// written until that count is back at zero.
const Table& table() { return library().table; }

// The first argument picks the table's field, the second is the result to give while the library
// is not open, and the rest are the function's own arguments, as in `call(&T::fe_free, 0, fe)`.
template <class... A>
auto call(A... args) {
  return orvix_dlopen::forward(table(), args...);
}

}  // namespace

std::optional<std::string> hold_pocketsphinx() {
  Library& lib = library();
  // Kept through the loading, so a second user arriving meanwhile waits and then finds a filled
  // table.
  std::lock_guard lock(lib.mutex);
  if (lib.users == 0) {
    auto loaded = orvix_dlopen::load_table<Table>({ORVIX_POCKETSPHINX_LIBRARY});
    // Leaves before the count goes up: a failed hold must not be released, and the next hold tries
    // to load again.
    if (loaded.error) return loaded.error;
    lib.handles = std::move(loaded.handles);
    lib.table = loaded.table;
  }
  ++lib.users;
  return std::nullopt;
}

void release_pocketsphinx() {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  // With two users the count drops to 1 and the library stays; the next release brings it to 0 and
  // goes on to close. A count already at 0 is left alone, so it never turns negative.
  if (lib.users == 0 || --lib.users > 0) return;
  // The log file each decoder is given (-logfn) stays open in the library until it is closed.
  FILE* log = lib.table.err_get_logfp();
  // Taken away from the library before the file is closed, so the library is not left with a
  // closed stream.
  lib.table.err_set_logfp(nullptr);
  // The process's standard streams are not the library's to close.
  if (log != nullptr && log != stderr && log != stdout) std::fclose(log);
  // Emptied before the libraries close, so no pointer into unloaded code stays behind.
  lib.table = Table{};
  orvix_dlopen::close_libraries(lib.handles);
}

}  // namespace speech

using speech::call;
using T = speech::Table;

extern "C" {

int cmd_ln_free_r(cmd_ln_t* cmdln) { return call(&T::cmd_ln_free_r, -1, cmdln); }
// The arguments are text, up to a null one. They are handed on with as many nulls after them
// as there are unused places, which the library does not read.
cmd_ln_t* cmd_ln_init(cmd_ln_t* inout_cmdln, arg_t const* defn, int32 strict, ...) {
  // Variable arguments can't be passed on as they came, so they are gathered here. `make_session`
  // gives six texts, which fill places 0 to 5 and leave 6 to 15 null.
  std::array<const char*, 16> args{};
  va_list list;
  va_start(list, strict);
  std::size_t count = 0;
  bool ended = false;
  // The closing null needs a place too, so at most 15 texts fit: with 16 the loop stops before it
  // meets the null and `ended` stays false.
  while (count < args.size()) {
    const char* arg = va_arg(list, const char*);
    if (arg == nullptr) {
      ended = true;
      break;
    }
    args[count++] = arg;
  }
  va_end(list);
  const auto fn = speech::table().cmd_ln_init;
  // A list too long is refused whole, as settings cut short could leave a name without its value.
  if (fn == nullptr || !ended) return nullptr;
  return fn(inout_cmdln, defn, strict, args[0], args[1], args[2], args[3], args[4], args[5],
            args[6], args[7], args[8], args[9], args[10], args[11], args[12], args[13], args[14],
            args[15], nullptr);
}

cmd_ln_t* cmd_ln_retain(cmd_ln_t* cmdln) { return call(&T::cmd_ln_retain, nullptr, cmdln); }

int fe_end_utt(fe_t* fe, mfcc_t* out_cepvector, int32* out_nframes) {
  return call(&T::fe_end_utt, -1, fe, out_cepvector, out_nframes);
}
int fe_free(fe_t* fe) { return call(&T::fe_free, 0, fe); }
int fe_get_output_size(fe_t* fe) { return call(&T::fe_get_output_size, -1, fe); }
fe_t* fe_init_auto_r(cmd_ln_t* config) { return call(&T::fe_init_auto_r, nullptr, config); }
// The library moves the caller's own sample pointer and count through these arguments. The failure
// value has to be negative: `FrontEnd::add` loops until no samples are left, and nothing would
// lower that count here.
int fe_process_frames(fe_t* fe, int16 const** inout_spch, size_t* inout_nsamps, mfcc_t** buf_cep,
                      int32* inout_nframes, int32* out_frameidx) {
  return call(&T::fe_process_frames, -1, fe, inout_spch, inout_nsamps, buf_cep, inout_nframes,
              out_frameidx);
}
int fe_start_utt(fe_t* fe) { return call(&T::fe_start_utt, -1, fe); }

int ngram_model_free(ngram_model_t* model) { return call(&T::ngram_model_free, 0, model); }
uint32 const* ngram_model_get_counts(ngram_model_t* model) {
  return call(&T::ngram_model_get_counts, nullptr, model);
}
ngram_model_t* ngram_model_read(cmd_ln_t* config, const char* file_name,
                                ngram_file_type_t file_type, logmath_t* lmath) {
  return call(&T::ngram_model_read, nullptr, config, file_name, file_type, lmath);
}
int32 ngram_ng_prob(ngram_model_t* model, int32 wid, int32* history, int32 n_hist,
                    int32* n_used) {
  return call(&T::ngram_ng_prob, 0, model, wid, history, n_hist, n_used);
}
const char* ngram_word(ngram_model_t* model, int32 wid) {
  return call(&T::ngram_word, nullptr, model, wid);
}

int ps_add_word(ps_decoder_t* ps, char const* word, char const* phones, int update) {
  return call(&T::ps_add_word, -1, ps, word, phones, update);
}
arg_t const* ps_args(void) { return call(&T::ps_args, nullptr); }
int ps_end_utt(ps_decoder_t* ps) { return call(&T::ps_end_utt, -1, ps); }
// Has to come before `release_pocketsphinx`, as the session's destructor does it; after the last
// release it would free nothing.
int ps_free(ps_decoder_t* ps) { return call(&T::ps_free, 0, ps); }
char const* ps_get_hyp(ps_decoder_t* ps, int32* out_best_score) {
  return call(&T::ps_get_hyp, nullptr, ps, out_best_score);
}
cmd_ln_t* ps_get_config(ps_decoder_t* ps) { return call(&T::ps_get_config, nullptr, ps); }
feat_t* ps_get_feat(ps_decoder_t* ps) { return call(&T::ps_get_feat, nullptr, ps); }
logmath_t* ps_get_logmath(ps_decoder_t* ps) { return call(&T::ps_get_logmath, nullptr, ps); }
ps_decoder_t* ps_init(cmd_ln_t* config) { return call(&T::ps_init, nullptr, config); }
int ps_process_raw(ps_decoder_t* ps, int16 const* data, size_t n_samples, int no_search,
                   int full_utt) {
  return call(&T::ps_process_raw, -1, ps, data, n_samples, no_search, full_utt);
}
int ps_set_lm(ps_decoder_t* ps, const char* name, ngram_model_t* lm) {
  return call(&T::ps_set_lm, -1, ps, name, lm);
}
int ps_set_search(ps_decoder_t* ps, const char* name) {
  return call(&T::ps_set_search, -1, ps, name);
}
int ps_start_utt(ps_decoder_t* ps) { return call(&T::ps_start_utt, -1, ps); }

}  // extern "C"
