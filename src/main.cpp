// The program's entry point: the shell's run (shell.cpp), whose result is
// the exit status.
#include "shell.h"

int main() { return RunShell(); }
