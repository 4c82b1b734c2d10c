// The program's entry point belongs to the layer: its main (entry/entry.cpp)
// makes the process ready and reads the command line, then calls the
// application's. A file that holds an application's main (the program's,
// a test program's) includes this header, which gives that main another
// name; it takes the arguments, as the layer's main hands them on.
#ifndef STEREOTEST_PLATFORM_PLATFORM_MAIN_H
#define STEREOTEST_PLATFORM_PLATFORM_MAIN_H

// C linkage, so that a main of another shape fails to compile here rather
// than to link.
extern "C" int ApplicationMain(int argc, char** argv);

#define main ApplicationMain

#endif
