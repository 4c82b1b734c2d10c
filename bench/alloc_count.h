// Heap allocations counted by the benchmark binaries, which link
// alloc_count.cpp to take over malloc, calloc, realloc and operator new.
// Each allocation made while counting is on is attributed by its call
// stack: to the program's own code (anything linked into the executable:
// application, aglString, platform layer) when the first caller outside
// the C and C++ runtimes lies in the executable, and otherwise to the
// library it came from (Mesa, LLVM, SDL, fontconfig...).
#ifndef STEREOTEST_BENCH_ALLOC_COUNT_H
#define STEREOTEST_BENCH_ALLOC_COUNT_H

struct AllocCounts {
  long total;           // every thread, every caller
  long mainThirdParty;  // the main thread, made inside a library
  long ours;            // made by the executable's own code
};

// Starts or stops counting; the counts are kept across pauses.
void AllocCountEnable(bool on);
AllocCounts AllocCountSnapshot();
// The call stack of the first allocation attributed to our own code, as
// addresses with their symbols, or "" when there was none.
const char* AllocCountFirstOursTrace();

#endif
