// The program's entry point: the shell's run (shell.cpp), whose result is
// the exit status. The layer's main (platform_main.h) runs first and calls
// this one; the command line is the layer's, read before.
#include "platform_main.h"
#include "shell.h"

int main(int, char**) { return RunShell(); }
