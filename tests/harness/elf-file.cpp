// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "elf-file.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <elf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process.h"

namespace {

// An ELF file's bytes, read as numbers of its class and byte order.
struct Reader {
    // Borrowed: the Fd in program_headers owns it and must outlive the Reader.
    int fd;
    bool big_endian;

    // The SIZE-byte number at OFFSET, or false where it cannot be read.
    bool number(std::uint64_t offset, std::size_t size, std::uint64_t &value) const
    {
        unsigned char bytes[sizeof value] = {};
        // The size is tested first, so that pread cannot write past the buffer; a short read, as
        // at the end of the file, counts as a failure.
        if (size > sizeof bytes || pread(fd, bytes, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Takes the most significant byte first: the little-endian bytes 34 12 are read from
            // index 1 down to 0, giving 0x1234, while big-endian bytes are taken in file order.
            const std::size_t at = big_endian ? i : size - 1 - i;
            value = (value << static_cast<unsigned>(CHAR_BIT)) | bytes[at];
        }
        return true;
    }
};

// Where each field is, in the header types of one ELF class.
template <class Header, class Phdr>
std::vector<Segment> read_segments(const Reader &r)
{
    std::uint64_t phoff = 0;
    std::uint64_t phnum = 0;
    std::vector<Segment> segments;
    // The member's own size gives the width to read: e_phoff is 8 bytes in a 64-bit header and 4
    // in a 32-bit one.
    if (!r.number(offsetof(Header, e_phoff), sizeof(Header::e_phoff), phoff) ||
        !r.number(offsetof(Header, e_phnum), sizeof(Header::e_phnum), phnum)) {
        return segments;
    }
    for (std::uint64_t i = 0; i < phnum; ++i) {
        // Entries are taken to lie one Phdr apart: with 56-byte Elf64_Phdr entries, entry 2 is at
        // phoff + 112.
        const std::uint64_t at = phoff + (i * sizeof(Phdr));
        std::uint64_t type = 0;
        Segment s{};
        if (!r.number(at + offsetof(Phdr, p_type), sizeof(Phdr::p_type), type) ||
            !r.number(at + offsetof(Phdr, p_offset), sizeof(Phdr::p_offset), s.offset) ||
            !r.number(at + offsetof(Phdr, p_vaddr), sizeof(Phdr::p_vaddr), s.vaddr) ||
            !r.number(at + offsetof(Phdr, p_memsz), sizeof(Phdr::p_memsz), s.memsz)) {
            // One unreadable entry discards those already read, so that a caller gets the whole
            // table or nothing.
            return {};
        }
        // p_type is 4 bytes wide in both classes, so the cast loses nothing.
        s.type = static_cast<std::uint32_t>(type);
        segments.push_back(s);
    }
    return segments;
}

}  // namespace

std::vector<Segment> program_headers(const std::string &path, ino_t *inode)
{
    const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat file = {};
    unsigned char ident[EI_NIDENT] = {};
    std::vector<Segment> segments;
    // Each test relies on the one before it. A file shorter than the identification bytes, or
    // without the ELF magic, leaves the list empty.
    if (fd.valid() && fstat(fd.get(), &file) == 0 && pread(fd.get(), ident, sizeof ident, 0) == sizeof ident &&
        std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
        const Reader r{fd.get(), ident[EI_DATA] == ELFDATA2MSB};
        if (ident[EI_CLASS] == ELFCLASS64) {
            segments = read_segments<Elf64_Ehdr, Elf64_Phdr>(r);
        } else if (ident[EI_CLASS] == ELFCLASS32) {
            segments = read_segments<Elf32_Ehdr, Elf32_Phdr>(r);
        }
    }
    // The inode is stored even where the file is not ELF; it is 0 where the file could not be
    // opened, as the struct starts zeroed.
    if (inode != nullptr) {
        *inode = file.st_ino;
    }
    return segments;
}

bool static_executable(const std::string &path)
{
    const std::vector<Segment> segments = program_headers(path);
    // none_of is true of an empty list, so without the first test an unreadable file would pass as
    // static.
    return !segments.empty() && std::none_of(segments.begin(), segments.end(),
                                             [](const Segment &segment) { return segment.type == PT_INTERP; });
}

std::uint64_t entry_point(pid_t pid)
{
    const Fd fd(open(("/proc/" + std::to_string(pid) + "/auxv").c_str(), O_RDONLY | O_CLOEXEC));
    // Each entry is a type and a value, each a word of the process's own.
    unsigned long entry[2] = {};
    // Reads one whole pair at a time, 16 bytes where a word is 8; a short read ends the search
    // just as AT_NULL does.
    while (fd.valid() && read(fd.get(), entry, sizeof entry) == sizeof entry && entry[0] != AT_NULL) {
        if (entry[0] == AT_ENTRY) {
            return entry[1];
        }
    }
    return 0;
}
