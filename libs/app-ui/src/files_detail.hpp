#pragma once
// The pieces of atomic saving that tests need to see: the per-thread key that
// seeds temporary names, and how a name is made from it.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::ui::files::detail {

struct TemporaryKey {
  uint64_t k0 = 0, k1 = 0;
};

// The key the calling thread's next save will use (filled on first use), and
// that key stepped past for the call itself.
TemporaryKey peek_thread_key();
TemporaryKey take_thread_key();

// SipHash-1-3 of `message` under the key (k0 the first half).
uint64_t siphash13(TemporaryKey key, std::string_view message);

// The longest run of whole characters from the start of a UTF-8 name that
// fits in kTemporaryNameBytes.
std::string_view shorten_name(std::string_view name);

// "." + name + ".quillet-" + 16 hex digits + ".tmp", for one attempt; `name`
// is already shortened.
std::string temporary_name(std::string_view name, TemporaryKey key, uint64_t attempt);

// The folder a temporary file goes in (".": none given) and the name that
// goes into it ("save" when the path has no valid UTF-8 last component).
std::string folder_of(std::string_view path);
std::string name_for_temporary(std::string_view path);

}  // namespace quillet::ui::files::detail
