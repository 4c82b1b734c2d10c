// A wall: one run of the program over several machines (or several X
// servers), one MPI rank a node, each on its own display. Rank 0 speaks
// for the wall; every other node's standard output and error are kept and
// handed to rank 0 for the report. Every wait on the other nodes has a
// deadline. Uses the core alone; built with MPI where the build found it,
// and without it the wall is refused (wall_none.cpp).
#ifndef STEREOTEST_PLATFORM_WALL_WALL_H
#define STEREOTEST_PLATFORM_WALL_WALL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "core/agl_error.h"
#include "core/command_line_values.h"
#include "core/messages.h"
#include "core/picture_state.h"
#include "core/time_limit.h"

// ---- The run (wall_mpi.cpp, or wall_none.cpp without MPI) --------------------

// Whether this build has MPI, and so the wall.
bool WallBuiltWithMpi(void);
// From the command line, before anything touches the display: MPI started,
// this node's display chosen from --display's list by its rank (into
// DISPLAY), its streams kept. Does nothing without --wall.
void WallStart(const CommandLine& line);
// True from WallStart on, in a run with --wall.
bool WallActive(void);
// Before each stereo swap: at the first, the start agreed by every node
// (a node that could not start ends the wall), the clocks measured and the
// wall's first frame set; then the swap barrier (--swap-barrier) and the
// wait for this node's refresh on the wall's clock. False when the wall has
// ended: the node is to quit.
bool WallBeforeSwap(void);
// After each stereo swap: its time kept, the other nodes asked whether
// they still run. False when the wall has ended.
bool WallAfterSwap(void);
// This node's check is done (check/); with --check the wall ends when
// every node's is.
void WallNoteCheckDone(void);
// This node quits (a key, a signal, its check done): the others are told.
void WallNoteQuit(void);
// At the end of the run, with this node's own status: the report at rank
// 0, and the wall's status on every node.
int WallEndStatus(int localStatus);
// --wall --doctor: doctor(true) on every node, its JSON kept; one table (or
// with json one object) at rank 0; the wall's status on every node.
int WallRunDoctor(int (*doctor)(bool json), bool json);

// ---- The report's arithmetic (wall_analysis.cpp) -----------------------------

// One node's swaps, on its own clock (seconds): frame n at times[n].
struct WallNodeFrames {
  std::vector<double> times;
  double refreshHz = 0;         // the display's rate; 0 not known
  double periodSeconds = 0;     // the period its frames were paced to
  double clockOffset = 0;       // its clock minus rank 0's, seconds
  double clockUncertainty = 0;  // half the best round trip, seconds
  double roundTrip = 0;         // the best round trip, seconds
};

struct WallNodePhase {
  long frames = 0;
  double framesPerSecond = 0;
  long missed = 0;           // refreshes its swaps skipped
  long matched = 0;          // frames with one of rank 0's within half a period
  double skewMedianMs = 0;   // its swap minus rank 0's nearest, signed
  double skewP99Ms = 0;      // 99th percentile of the skew's size
  double skewSpreadMs = 0;   // median absolute deviation of the skew
  double uncertaintyMs = 0;  // of the median: the clocks' and the spread
  long inversions = 0;       // matched frames showing the other eye
  long framesBehind = 0;     // rank 0's frame minus its own, median
  double driftPpm = 0;       // the skew's slope over time
};

// The phase of node against rank 0 (both on their own clocks; node's
// offset puts it on rank 0's). period: rank 0's refresh period, by which
// frames are matched.
WallNodePhase WallPhase(const WallNodeFrames& rank0, const WallNodeFrames& node);

#endif
