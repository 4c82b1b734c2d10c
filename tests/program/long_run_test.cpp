// A minute of the built program under Xvfb, side by side: Mesa's message
// of every frame comes once and then as a count of its repeats, and
// resident memory stays flat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"

namespace {

using support::DescribeStatus;
using support::Joined;
using support::kDarkBlue;
using support::kDarkRed;
using support::kQuitLimit;
using support::Lines;
using support::Now;
using support::ResidentKb;
using support::RunsWithAddressSanitizer;
using support::Shot;
using support::SleepSeconds;

class LongRun : public support::ShownProgramTest {};

TEST_F(LongRun, AMinuteKeepsMessagesCollapsedAndMemoryFlat) {
  Shot shot;
  const double start = Now();
  StartShowing("side-by-side", {{2, 240, kDarkRed}, {637, 240, kDarkBlue}}, &shot);
  if (HasFatalFailure()) return;
  if (RunsWithAddressSanitizer(program_.pid()))
    GTEST_SKIP() << "resident memory says nothing about leaks under AddressSanitizer";
  SleepSeconds(std::max(0.0, 10 - (Now() - start)));
  const long early = ResidentKb(program_.pid());
  SleepSeconds(std::max(0.0, 60 - (Now() - start)));
  const long late = ResidentKb(program_.pid());
  std::printf("VmRSS %ld kB at 10 s, %ld kB at 60 s\n", early, late);
  RecordProperty("rss_kb_at_10s", std::to_string(early));
  RecordProperty("rss_kb_at_60s", std::to_string(late));
  ASSERT_GT(early, 0);
  // Some 20,000 frames come in those 50 s: a leak of a few hundred bytes a
  // frame shows as many megabytes. Mesa's own heap wanders by a megabyte or
  // two on a busy machine, which the margin leaves room for; smaller leaks
  // are the allocation benchmark's and valgrind's to find.
  EXPECT_LE(late - early, 6 * 1024)
      << "expected VmRSS to stay within 6 MB of " << early << " kB, got " << late << " kB";
  EXPECT_EQ(program_.err(), "stereotest: invalid enumerant\n")
      << "while running, expected only the first of Mesa's per-frame messages";

  kill(program_.pid(), SIGTERM);
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit));
  const int status = program_.status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  const std::vector<std::string> lines = Lines(program_.err());
  ASSERT_EQ(lines.size(), 2u) << "expected one message and its count of repeats, got:\n"
                              << Joined(lines);
  unsigned long repeats = 0;
  EXPECT_EQ(std::sscanf(lines[1].c_str(), "stereotest: last message repeated %lu times", &repeats),
            1)
      << lines[1];
  // One a frame for a minute.
  EXPECT_GT(repeats, 600u) << lines[1];
}

}  // namespace
