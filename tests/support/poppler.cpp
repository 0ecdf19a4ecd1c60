/*
 * Runs a poppler tool as a child process and collects its exit status and both output streams.
 * RunPoppler sets up two pipes, spawns the tool, lets Drain read until both streams end, and only
 * then waits for the child. PdfText is a thin wrapper that keeps just the standard output.
 */
#include "tests/support/poppler.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace corvane::testing {
namespace {

const char* PathOf(Poppler tool) {
  switch (tool) {
    case Poppler::PdfToText:
      return CORVANE_PDFTOTEXT;
    case Poppler::PdfInfo:
      return CORVANE_PDFINFO;
    case Poppler::PdfFonts:
      return CORVANE_PDFFONTS;
    case Poppler::PdfImages:
      return CORVANE_PDFIMAGES;
    case Poppler::PdfToPpm:
      return CORVANE_PDFTOPPM;
  }
  return "";
}

// Both streams are read together: a tool blocked on a full stderr pipe would never finish stdout.
void Drain(int outFd, int errFd, ToolRun& r) {
  pollfd fds[] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[] = {&r.out, &r.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Zero revents means this stream has nothing yet, and reading it would block while the other
      // one fills.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished stream drops out while the other is
        // still read. The caller keeps ownership and closes the real descriptor.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ToolRun RunPoppler(Poppler tool, const std::vector<std::string>& args) {
  ToolRun r;
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the tool; the dup2 copies on 1 and 2 do not
  // inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  std::vector<std::string> all{PathOf(tool)};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned == 0) {
    // The parent's write ends are closed by now; with one still open, read would never report the
    // end and Drain would hang.
    Drain(out[0], err[0], r);
    int ws = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &ws, 0);
    while (waited < 0 && errno == EINTR);
    // A tool ended by a signal has no exit status and gives -1.
    r.status = waited == pid && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  } else {
    r.err = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
  }
  ::close(out[0]);
  ::close(err[0]);
  return r;
}

std::string PdfText(const std::string& pdf) {
  return RunPoppler(Poppler::PdfToText, {"-layout", pdf, "-"}).out;
}

}  // namespace corvane::testing
