// The stereo doctor (--doctor): what the display offers for stereo, as
// text or JSON. Uses the core, the outputs, the options and the X11 folder.
#ifndef STEREOTEST_PLATFORM_DOCTOR_DOCTOR_H
#define STEREOTEST_PLATFORM_DOCTOR_DOCTOR_H

// ---- The stereo doctor (x11_doctor.cpp) ------------------------------------

// Prints the report on the display DISPLAY names (as one JSON object when
// json) and gives the exit status: 0 quad-buffered stereo available, 3 none,
// 1 no display, or kCommandLineWriteErrorStatus when the report could not
// be written. A server that takes the connection and does not answer
// within 10 s is reported as no display.
int DoctorMain(bool json);

#endif
