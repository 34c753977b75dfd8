// POSIX only: runs a piece of test code in a forked child whose files may
// not grow past a limit (RLIMIT_FSIZE), with SIGXFSZ ignored so that a
// write past the limit fails with EFBIG instead of killing the process:
// a disk that is full after `limit` bytes of each file.
#ifndef QUILLORN_TESTS_UNIT_FILE_SIZE_LIMIT_H
#define QUILLORN_TESTS_UNIT_FILE_SIZE_LIMIT_H

#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace testutil {

/// `body` runs in the child and tells what happened by appending lines to
/// its argument (no line may hold '\n'); the parent gets them back. The
/// child ends with _exit right after `body`, as a process that exits at
/// once would: whatever `body` leaves open is neither flushed nor closed
/// by the test, only by the kernel.
inline std::vector<std::string> runWithFileSizeLimit(
    rlim_t limit, const std::function<void(std::vector<std::string>&)>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return {};
  }
  if (child == 0) {
    close(channel[0]);
    std::vector<std::string> lines;
    int status = 0;
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit bound = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &bound) != 0) {
      lines.push_back("setrlimit failed");
      status = 2;
    } else {
      try {
        body(lines);
      } catch (const std::exception& e) {
        lines.push_back(std::string("unexpected exception: ") + e.what());
        status = 3;
      } catch (...) {
        lines.push_back("unexpected exception");
        status = 3;
      }
    }
    std::string report;
    for (const std::string& line : lines) report += line + "\n";
    size_t sent = 0;
    while (sent < report.size()) {
      const ssize_t n = ::write(channel[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    _exit(status);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child status " << status << ", report:\n" << report;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(report.substr(start, end - start));
  }
  return lines;
}

}  // namespace testutil

#endif  // _WIN32

#endif  // QUILLORN_TESTS_UNIT_FILE_SIZE_LIMIT_H
