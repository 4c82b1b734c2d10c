// The test picture's state (picture_state.cpp): --picture's names, the
// ghost gains, what the wall picture shows.
#ifndef STEREOTEST_PLATFORM_CORE_PICTURE_STATE_H
#define STEREOTEST_PLATFORM_CORE_PICTURE_STATE_H

#include <string>
#include <vector>

// The command line's values (command_line_values.h), which the state starts from.
struct CommandLine;

// The number of a --picture name (as stereo_picture.h numbers them), or -1;
// every name as "a, b and c".
int CorePictureNumberFromName(const std::string& name);
std::string CorePictureNames(void);
// Every --picture name, in that order.
std::vector<const char*> CorePictureNameList(void);
// --ghostbust's value: G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb, each 0 to 1;
// false when it is none of these.
bool CorePictureReadGhostbust(const std::string& text, float gains[2][3]);
// The gains in the option's own form, in its shortest form that holds them.
std::string CorePictureGhostbustOption(const float gains[2][3]);
// What the wall picture shows of its node (StereoWallPictureText): its
// rank among size nodes, set by the wall; the output in use, set by the
// context layer whenever it changes.
void CorePictureSetWallNode(int rank, int size);
void CorePictureSetOutputName(const char* name);
// Starts the state from the command line's values (OptionsStartCommandLine does;
// tests too). Until then: the classic picture, no live keys.
void CorePictureStartFrom(const CommandLine& line);

#endif
