// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "maps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <elf.h>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "elf-file.h"

// Finds whether a running process has a RELRO page that is mapped other than read-only. The
// segments come from /proc/PID/exe, and the same call gives the inode by which the executable's
// mappings are picked out of /proc/PID/maps. Together they give the load address, hence the RELRO
// page range, which is then compared with each mapping's permissions. The process must still exist
// while both are read. A check that could not be made returns a message too, not "".
std::string relro_fault(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    ino_t inode = 0;
    const std::vector<Segment> segments = program_headers(proc + "/exe", &inode);
    if (segments.empty()) {
        return "cannot read the program headers of " + proc + "/exe";
    }
    const Segment *relro = nullptr;
    const Segment *first = nullptr;
    for (const Segment &segment : segments) {
        if (segment.type == PT_GNU_RELRO) {
            relro = &segment;
        } else if (segment.type == PT_LOAD && segment.offset == 0) {
            // The segment at file offset 0 is the one that the mapping at offset 0 comes from, so
            // the two can be compared to get the load address.
            first = &segment;
        }
    }
    if (relro == nullptr) {
        return "";
    }
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct Mapping {
        std::uint64_t start, end, offset, inode;
        std::string permissions;
    };
    std::vector<Mapping> maps;
    std::ifstream in(proc + "/maps");
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Mapping m{};
        std::string device;
        char dash = 0;
        // In "1000-3000 r--p 0 08:01 42" the addresses and offset are hexadecimal but the inode is
        // decimal, hence the switch before the last field.
        fields >> std::hex >> m.start >> dash >> m.end >> m.permissions >> m.offset >> device >> std::dec >> m.inode;
        maps.push_back(m);
    }
    // The executable is loaded where its first page is mapped.
    const auto start =
        std::find_if(maps.begin(), maps.end(), [inode](const Mapping &m) { return m.inode == inode && m.offset == 0; });
    if (start == maps.end() || first == nullptr) {
        return "cannot find where " + proc + "/exe is loaded";
    }
    // Mappings start on a page boundary, so the segment's address is rounded down to match. A
    // program mapped at its linked address, such as 0x400000, gets base 0.
    const std::uint64_t base = start->start - first->vaddr / page * page;
    const std::uint64_t from = (base + relro->vaddr) / page * page;
    // The end is rounded down, which leaves out a last page that RELRO only partly covers: with
    // 0x1000-byte pages, 0x3d80 to 0x5080 checks 0x3000 up to 0x5000.
    const std::uint64_t to = (base + relro->vaddr + relro->memsz) / page * page;
    const auto writable = std::find_if(maps.begin(), maps.end(), [from, to](const Mapping &m) {
        // Both ranges exclude their end, so a mapping that merely touches the range does not
        // count. "r--p" and "r-xp" pass; "rw-p" does not.
        return m.start < to && m.end > from && m.permissions.compare(0, 2, "r-") != 0;
    });
    if (writable == maps.end()) {
        return "";
    }
    char where[sizeof "0x0123456789abcdef-0x0123456789abcdef"];
    (void)std::snprintf(where, sizeof where, "%#llx-%#llx", static_cast<unsigned long long>(writable->start),
                        static_cast<unsigned long long>(writable->end));
    return "RELRO pages " + std::string(where) + " are " + writable->permissions + " at exit";
}
