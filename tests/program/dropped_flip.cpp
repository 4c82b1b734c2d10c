// A fault for the self-check to find: linked into a copy of the program,
// this takes the place (--wrap) of what tells the presenters and the real
// back buffers' mirror how to flip each eye, and says "not at all", while
// the options and the check still ask for the flips.
#include "outputs/outputs.h"

extern "C" {
int __real_OutputEyeFlip(const int flip[2], int eye);

int __wrap_OutputEyeFlip(const int flip[2], int eye) {
  (void)flip;
  (void)eye;
  return 0;
}
}
