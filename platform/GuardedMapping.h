#pragma once
// A file's bytes read in place, through a read-only mapping, with a guard for the page
// that cannot be had: a file cut short by another program, or an I/O error, raises
// SIGBUS where the bytes are touched; the guard turns it into a plain false.

#include <cstddef>
#include <sys/types.h>

namespace divaro {

// Hands `use` the `count` bytes of descriptor fd from `offset` in place, once. True where
// `use` saw them all. False where they could not be mapped or a page failed while `use`
// read it (SIGBUS): what `use` saw is then not to be trusted, and the caller reads the
// range by other means, which gives the failure its proper error. `use` runs inside the
// guard, so it must not take locks, allocate or throw: a failed page leaves it halfway.
bool UseMapped(int fd, off_t offset, std::size_t count,
               void (*use)(void* context, const char* bytes, std::size_t count), void* context);

}  // namespace divaro
