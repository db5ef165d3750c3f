// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "seccomp.h"

#include <cerrno>
#include <cstddef>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const std::uint16_t load = BPF_LD | BPF_W | BPF_ABS;
const std::uint16_t if_equal = BPF_JMP | BPF_JEQ | BPF_K;
const std::uint16_t give = BPF_RET | BPF_K;
// The low half of close's one argument.
const std::size_t descriptor = offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

// close(1) fails with EDQUOT; every other call, and each made for a foreign
// architecture, jumps to the end, where all are allowed.
const sock_filter close_fails[] = {
    {load, 0, 0, offsetof(seccomp_data, arch)},
    {if_equal, 0, 5, native_architecture},
    {load, 0, 0, offsetof(seccomp_data, nr)},
    {if_equal, 0, 3, __NR_close},
    {load, 0, 0, descriptor},
    {if_equal, 0, 1, 1},
    {give, 0, 0, SECCOMP_RET_ERRNO | EDQUOT},
    {give, 0, 0, SECCOMP_RET_ALLOW},
};

}  // namespace

bool install_close_fails()
{
    sock_fprog fprog{std::size(close_fails), const_cast<sock_filter *>(close_fails)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}
