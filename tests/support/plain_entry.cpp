// The process's main for a test program that links no real platform layer
// (the scripted layer, the photo analysis, the folders' graph): the real
// layer's main (platform/entry/entry.cpp) has there nothing to make ready
// and no command line to read, so this one hands on to the test's main,
// which platform_main.h has renamed, at once.
#include "platform_main.h"

#undef main

int main(int argc, char** argv) { return ApplicationMain(argc, argv); }
