/*
 * Installs a seccomp BPF filter on the whole process that fails the three pidfd system calls with
 * a chosen errno and allows everything else. It then checks the filter by calling pidfd_open
 * itself. no_new_privs is set before the filter goes in. Each failing step returns a message built
 * from errno, so the caller gets text rather than a status.
 */
#include "pidfd_refusal.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quelba::test {

namespace {

#if defined(__x86_64__)
// The audit architecture that seccomp_data must report, so the call numbers compared are this
// build's own.
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture known for this machine"
#endif

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string refusePidfds(int error) {
  // SECCOMP_RET_DATA keeps the low 16 bits, which the kernel hands back as errno; with EPERM (1),
  // pidfd_open returns -1 with errno 1.
  const unsigned refuse = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
  // Calls of another architecture (a 32-bit call from a 64-bit process) have
  // other numbers: they are let through rather than misread.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_getfd, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, refuse),
  };
  // Jump offsets count the instructions skipped, so each of the three matches lands on the final
  // refuse: a pidfd_open match skips 3.
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // An unprivileged process may install a filter only once no_new_privs is set.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("no_new_privs");
  // Every thread of the process, not only the caller's.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
    return failed("installing the seccomp filter");
  const long probe = syscall(SYS_pidfd_open, getpid(), 0);
  if (probe >= 0) close(static_cast<int>(probe));
  // A success or a different errno means the filter is not refusing as asked.
  if (probe >= 0 || errno != error) return "the filter let pidfd_open through";
  return {};
}

}  // namespace quelba::test
