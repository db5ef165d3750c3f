// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Reads an ELF file's program headers, 32- or 64-bit, of either byte order,
// and a process's entry point from its auxiliary vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct Segment {
    std::uint32_t type;  // PT_LOAD, PT_INTERP, PT_GNU_RELRO, ...
    std::uint64_t offset;
    std::uint64_t vaddr;
    std::uint64_t memsz;
};

// The program headers of the ELF file PATH, with the file's inode; none
// where it cannot be read as one.
std::vector<Segment> program_headers(const std::string &path, ino_t *inode = nullptr);

// Whether PATH is linked statically: it names no program interpreter.
bool static_executable(const std::string &path);

// The entry point of the program that process PID runs, which is of this
// program's own architecture; 0 where it cannot be read.
std::uint64_t entry_point(pid_t pid);
