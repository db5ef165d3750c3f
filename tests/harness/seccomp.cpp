// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "seccomp.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A call made for another architecture than the harness's own goes through.
#if defined(__x86_64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_AARCH64;
#else
#define VECSUM_NO_SECCOMP_FILTERS  // none is written for this architecture
constexpr std::uint32_t native_architecture = 0;
#endif

// The calls that open or read a file, whatever for: the no-files filter
// forbids these besides the changes. readlink is not among them: glibc's
// static start-up reads /proc/self/exe with it.
constexpr long read_calls[] = {
#ifdef __NR_open
    __NR_open,
#endif
    __NR_openat, __NR_read, __NR_readv, __NR_pread64, __NR_preadv, __NR_preadv2,
};

// The calls that create, change or remove a file whatever their arguments,
// and those that start a process. execve goes through only where it is the
// harness's own (see set_up); openat2's flags are behind a pointer.
constexpr long change_calls[] = {
#ifdef __NR_open
    __NR_creat,        __NR_mknod,    __NR_mkdir,     __NR_rmdir,      __NR_rename,      __NR_link,
    __NR_symlink,      __NR_unlink,
#endif
#ifdef __NR_renameat
    __NR_renameat,
#endif
#ifdef __NR_fork
    __NR_fork,         __NR_vfork,
#endif
    __NR_clone,        __NR_clone3,   __NR_execveat,  __NR_openat2,    __NR_mknodat,     __NR_mkdirat,
    __NR_renameat2,    __NR_linkat,   __NR_symlinkat, __NR_unlinkat,   __NR_truncate,
// A file's mode, owner, times, size, blocks and attributes; a socket
// bound to a name makes a file too.
#ifdef __NR_chmod
    __NR_chmod,        __NR_chown,    __NR_lchown,    __NR_utimes,
#endif
#ifdef __NR_chown32
    __NR_chown32,      __NR_fchown32, __NR_lchown32,  __NR_truncate64, __NR_ftruncate64,
#endif
    __NR_fchmod,       __NR_fchmodat, __NR_fchown,    __NR_fchownat,   __NR_utimensat,   __NR_ftruncate,
    __NR_fallocate,    __NR_setxattr, __NR_lsetxattr, __NR_fsetxattr,  __NR_removexattr, __NR_lremovexattr,
    __NR_fremovexattr, __NR_bind,
};

// The opens that can create or change a file: by the flags, the call's
// argument INDEX.
struct Open {
    long call;
    std::uint32_t index;
};
constexpr Open opens[] = {
#ifdef __NR_open
    {__NR_open, 1},
#endif
    {__NR_openat, 2},
};
constexpr std::uint32_t changing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

sock_filter statement(std::uint16_t code, std::uint32_t k)
{
    return {code, 0, 0, k};
}

sock_filter load(std::size_t offset)
{
    return statement(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset));
}

// Goes on with the next instruction where the value loaded is K, and jumps
// over SKIP instructions where it is not.
sock_filter if_equal(long k, std::uint8_t skip)
{
    return {BPF_JMP | BPF_JEQ | BPF_K, 0, skip, static_cast<std::uint32_t>(k)};
}

// Goes on with the next instruction where the value loaded has any of BITS,
// and jumps over SKIP instructions where it has none.
sock_filter if_any(std::uint32_t bits, std::uint8_t skip)
{
    return {BPF_JMP | BPF_JSET | BPF_K, 0, skip, bits};
}

// Loads the low (or the high) half of the call's argument INDEX: both
// architectures with filters are little-endian.
sock_filter argument(std::uint32_t index, bool high = false)
{
    return load(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * index + (high ? sizeof(std::uint32_t) : 0));
}

constexpr sock_filter kill_process{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS};
constexpr sock_filter allow{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};

// kill_on(P, CALLS): P ends the process at any of CALLS. Two push_backs,
// not an insert of a list: GCC 14 for s390x sees a false overflow there.
template <std::size_t N>
void kill_on(Program &p, const long (&calls)[N])
{
    for (const long call : calls) {
        p.push_back(if_equal(call, 1));
        p.push_back(kill_process);
    }
}

// The harness's own execve names the very string PATH. vecsum's address
// space is new, so any execve of its own names another, and ends it.
void allow_only_own_execve(Program &p, const char *path)
{
    const auto address = reinterpret_cast<std::uintptr_t>(path);
    const auto low = static_cast<std::uint32_t>(address);
    const auto high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) >> (CHAR_BIT * sizeof low));
    const Program own = {argument(0), if_equal(low, 3), argument(0, true), if_equal(high, 1), allow, kill_process};
    p.push_back(if_equal(__NR_execve, static_cast<std::uint8_t>(own.size())));
    p.insert(p.end(), own.begin(), own.end());
}

}  // namespace

FilterSetUp set_up(Filter filter, const char *path)
{
    // A call for a foreign architecture jumps to the end, where all are allowed.
    FilterSetUp s;
    Program &p = s.program;
    p = {load(offsetof(seccomp_data, arch)), if_equal(native_architecture, 0), load(offsetof(seccomp_data, nr))};
    switch (filter) {
    case Filter::None: break;
    case Filter::CloseFails:
        p.insert(p.end(), {if_equal(__NR_close, 3), argument(0), if_equal(1, 1),
                           statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EDQUOT)});
        break;
    case Filter::NoFiles:
        s.stops_processes = true;
        kill_on(p, read_calls);
        kill_on(p, change_calls);
        allow_only_own_execve(p, path);
        break;
    case Filter::NoChanges:
        s.stops_processes = true;
        kill_on(p, change_calls);
        for (const Open &open : opens) {
            p.insert(p.end(),
                     {if_equal(open.call, 4), argument(open.index), if_any(changing_flags, 1), kill_process, allow});
        }
        allow_only_own_execve(p, path);
        break;
    }
    p[1].jf = static_cast<std::uint8_t>(p.size() - 2);
    p.push_back(allow);
    return s;
}

bool install(const Program &p)
{
    sock_fprog fprog{static_cast<unsigned short>(p.size()), const_cast<sock_filter *>(p.data())};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}

std::string seccomp_unavailable()
{
#ifdef VECSUM_NO_SECCOMP_FILTERS
    return "no seccomp filter is written for this architecture";
#else
    const Program p = set_up(Filter::None).program;
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(install(p) ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return "could not try a seccomp filter";
    }
    return WEXITSTATUS(status) == 0 ? "" : std::string("seccomp: ") + std::strerror(WEXITSTATUS(status));
#endif
}
