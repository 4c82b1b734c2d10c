// Counting heap allocations in a benchmark binary: malloc and friends are
// defined here and passed on to glibc's own (__libc_malloc...), which is
// the interposition glibc supports; operator new goes through the same
// counter. Attribution walks the stack with backtrace(), so it is only done
// while counting is on; otherwise an allocation costs one atomic test.
#include "alloc_count.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> sEnabled{false};
std::atomic<long> sTotal{0};
long sMainThirdParty = 0;
long sOurs = 0;
pthread_t sMainThread;
// The runtimes' own frames are passed over: a std::string of our code
// allocates from inside libstdc++.
void* sExecutableBase = nullptr;
void* sRuntimeBases[4] = {nullptr, nullptr, nullptr, nullptr};
thread_local bool tInHook = false;
char sFirstOurs[4096] = "";

void* BaseOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

bool IsRuntime(void* base) {
  for (void* r : sRuntimeBases)
    if (r != nullptr && r == base) return true;
  return false;
}

void RecordTrace(void* const* frames, int count) {
  size_t used = 0;
  for (int i = 0; i < count && used + 200 < sizeof sFirstOurs; ++i) {
    Dl_info info;
    const char* name = "?";
    if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) name = info.dli_sname;
    used += static_cast<size_t>(snprintf(sFirstOurs + used, sizeof sFirstOurs - used,
                                         "  #%d %p %.150s\n", i, frames[i], name));
  }
}

__attribute__((noinline)) void Count() {
  if (!sEnabled.load(std::memory_order_relaxed)) return;
  sTotal.fetch_add(1, std::memory_order_relaxed);
  if (tInHook || !pthread_equal(pthread_self(), sMainThread)) return;
  tInHook = true;
  void* frames[24];
  const int count = backtrace(frames, 24);
  // Frame 0 is this function, 1 the hook.
  bool ours = false;
  for (int i = 2; i < count; ++i) {
    void* base = BaseOf(frames[i]);
    if (IsRuntime(base)) continue;
    ours = base == sExecutableBase;
    break;
  }
  if (ours) {
    if (sOurs == 0) RecordTrace(frames, count);
    ++sOurs;
  } else {
    ++sMainThirdParty;
  }
  tInHook = false;
}

}  // namespace

void AllocCountEnable(bool on) {
  if (on && sExecutableBase == nullptr) {
    sMainThread = pthread_self();
    sExecutableBase = BaseOf(reinterpret_cast<void*>(&AllocCountEnable));
    sRuntimeBases[0] = BaseOf(reinterpret_cast<void*>(&strlen));                // libc
    sRuntimeBases[1] = BaseOf(reinterpret_cast<void*>(&std::set_new_handler));  // libstdc++
    sRuntimeBases[2] = BaseOf(dlsym(RTLD_DEFAULT, "_Unwind_Backtrace"));        // libgcc_s
    // backtrace() loads its unwinder on first use, which allocates.
    void* frames[2];
    tInHook = true;
    backtrace(frames, 2);
    tInHook = false;
  }
  sEnabled.store(on);
}

AllocCounts AllocCountSnapshot() { return AllocCounts{sTotal.load(), sMainThirdParty, sOurs}; }

const char* AllocCountFirstOursTrace() { return sFirstOurs; }

extern "C" {

void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

}  // extern "C"

void* operator new(size_t size) {
  Count();
  if (void* p = __libc_malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](size_t size) {
  Count();
  if (void* p = __libc_malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  Count();
  return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  Count();
  return __libc_malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
