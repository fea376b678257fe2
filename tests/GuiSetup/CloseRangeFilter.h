#pragma once

// A system call filter under which close_range (or another call) fails at once with the error
// given, as close_range does on kernels before 5.9 (ENOSYS) and under strict filters (ENOSYS or
// EPERM). Made for a child between fork and exec (only calls that are safe there); the programs
// it runs inherit it.

#include <cerrno>
#include <cstddef>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#if defined(__x86_64__)
constexpr unsigned kFilteredArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kFilteredArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kFilteredArchitecture = 0;
#endif
constexpr bool kCanFilterCloseRange = kFilteredArchitecture != 0;

// A filter under which the system call number fails at once with error. False, with errno, when
// the filter could not be installed. Filters add up: each one installed stays.
inline bool FilterSystemCall(long number, int error)
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFilteredArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{ static_cast<unsigned short>(sizeof program / sizeof program[0]), program };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

inline bool FilterCloseRange(int error)
{
    return FilterSystemCall(SYS_close_range, error);
}
