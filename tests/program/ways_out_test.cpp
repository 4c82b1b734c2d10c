// The built program's ways out, each while it shows its picture: Ctrl-Q,
// Super-Q, a window manager's close request (WM_DELETE_WINDOW), SIGTERM,
// SIGINT and SIGHUP. Each ends it within a few seconds with exit status 0,
// the desktop's mode back and no message but Mesa's of every frame. (Esc:
// causes_test; every other ending signal: faults_test.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "program_test.h"
#include "x_display.h"

namespace {

using support::DescribeStatus;
using support::Joined;
using support::kLeftShowing;
using support::kQuitLimit;
using support::PressKeys;
using support::Shot;
using support::UnexpectedLines;

enum QuitWay { kCtrlQ, kSuperQ, kCloseRequest, kSigterm, kSigint, kSighup };

class Quit : public support::ShownProgramTest, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(Quit, EndsWithStatusZeroAndGivesTheModeBack) {
  Shot shot;
  StartShowing("left", kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  switch (GetParam()) {
    case kCtrlQ: {
      ASSERT_TRUE(PressKeys("ctrl+q"));
      break;
    }
    case kSuperQ: {
      ASSERT_TRUE(PressKeys("super+q"));
      break;
    }
    case kCloseRequest: {
      const support::WindowId window = x_.ViewableWindowOf(program_.pid());
      ASSERT_NE(window, 0u) << "no viewable window with the program's _NET_WM_PID";
      EXPECT_TRUE(x_.OffersDeleteWindow(window))
          << "expected WM_DELETE_WINDOW among the window's WM_PROTOCOLS";
      x_.RequestClose(window);
      break;
    }
    case kSigterm:
      kill(program_.pid(), SIGTERM);
      break;
    case kSigint:
      kill(program_.pid(), SIGINT);
      break;
    case kSighup:
      kill(program_.pid(), SIGHUP);
      break;
  }
  double took = 0;
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit, &took))
      << "expected it to end within " << kQuitLimit << " s, but it still runs";
  const int status = program_.status();
  std::printf("ended %.3f s after the request\n", took);
  RecordProperty("seconds_to_end", std::to_string(took));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "expected exit status 0, got " << DescribeStatus(status);
  ExpectDesktopBack();
  const std::vector<std::string> unexpected = UnexpectedLines(program_.err());
  EXPECT_TRUE(unexpected.empty()) << "unexpected messages:\n" << Joined(unexpected);
}

std::string QuitWayName(const ::testing::TestParamInfo<QuitWay>& info) {
  static const char* const kNames[] = {"CtrlQ",   "SuperQ", "CloseRequest",
                                       "SIGTERM", "SIGINT", "SIGHUP"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Ways, Quit,
                         ::testing::Values(kCtrlQ, kSuperQ, kCloseRequest, kSigterm, kSigint,
                                           kSighup),
                         QuitWayName);

}  // namespace
