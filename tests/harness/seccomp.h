// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The seccomp filter of the rows, in classic BPF.
#pragma once

#include <cstdint>

#include <linux/audit.h>

// The harness's own architecture, as seccomp names it; a call made for
// another goes through. 0 where no filter is written for it.
#if defined(__x86_64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t native_architecture = AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t native_architecture = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_S390X;
#else
constexpr std::uint32_t native_architecture = 0;
#endif
constexpr bool filters_here = native_architecture != 0;

// In the child: installs Filter::CloseFails in this process and what it
// execs. Leaves errno where it fails.
bool install_close_fails();
