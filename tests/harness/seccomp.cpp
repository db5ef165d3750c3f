// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "seccomp.h"

#include <cstddef>
#include <cstdint>

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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

// Loads the low half of the call's argument INDEX.
sock_filter argument(std::uint32_t index)
{
    const std::size_t low = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? sizeof(std::uint32_t) : 0;
    return load(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * index + low);
}

constexpr sock_filter allow{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};

}  // namespace

Program set_up(Filter filter)
{
    // A call for a foreign architecture jumps to the end, where all are allowed.
    Program p = {load(offsetof(seccomp_data, arch)), if_equal(native_architecture, 0),
                 load(offsetof(seccomp_data, nr))};
    switch (filter) {
    case Filter::None: break;
    case Filter::CloseFails:
        p.insert(p.end(), {if_equal(__NR_close, 3), argument(0), if_equal(1, 1),
                           statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EDQUOT)});
        break;
    }
    p[1].jf = static_cast<std::uint8_t>(p.size() - 2);
    p.push_back(allow);
    return p;
}

bool install(const Program &p)
{
    sock_fprog fprog{static_cast<unsigned short>(p.size()), const_cast<sock_filter *>(p.data())};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}
