/*
 * Turns a return address into a function name by way of the ELF symbol table of the running
 * executable. The first lookup builds one table: it opens the executable through /proc, keeps the
 * defined functions with their sizes, sorts them by start and finds how far the program was
 * displaced when loaded. Each lookup then undoes that displacement and searches the sorted list. A
 * failure while reading leaves the list empty, so lookups answer with an empty name instead of an
 * error.
 */
#include "harness/engine/program_symbols.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace harness::engine {

namespace {

struct FunctionSymbol {
    std::uintptr_t start = 0;  // link-time address
    std::uintptr_t size = 0;
    std::size_t name = 0;  // offset into the string table
};

class SymbolTable {
public:
    SymbolTable() { load(); }

    std::string name_of(std::uintptr_t runtime_address) const {
        // A position-independent program runs displaced from its link-time
        // addresses by the load bias.
        const std::uintptr_t address = runtime_address - bias_;
        // The search finds the first function starting beyond the address; the one before it is
        // the only candidate. With functions at 0x1000 (size 0x20) and 0x1040, address 0x1010
        // picks the first at offset 0x10 and is named, while 0x1030 gives offset 0x30, past its
        // end, and stays unnamed.
        auto after = std::upper_bound(functions_.begin(), functions_.end(), address,
                                      [](std::uintptr_t a, const FunctionSymbol& f) { return a < f.start; });
        if (after == functions_.begin()) return {};
        const FunctionSymbol& function = *std::prev(after);
        if (address - function.start >= function.size || function.name >= names_.size()) return {};
        return std::string(names_.c_str() + function.name);
    }

private:
    void load() {
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        read_symbols(fd);
        ::close(fd);
        // The binary search in name_of needs this order. Symbols sharing a start may end up in
        // either order, so which alias is reported is not fixed.
        std::sort(functions_.begin(), functions_.end(),
                  [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
        bias_ = main_program_bias();
    }

    // Fills the whole buffer or fails: a short read is continued from where it stopped, and
    // reaching the end of the file first counts as failure, so a truncated table is not used in
    // part.
    static bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
        auto* bytes = static_cast<char*>(into);
        while (size > 0) {
            const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
            if (got <= 0) return false;
            bytes += got;
            size -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    void read_symbols(int fd) {
        ElfW(Ehdr) header{};
        if (!read_at(fd, &header, sizeof header, 0)) return;
        constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
        // The headers are read straight into structures of this program's own word size, so the
        // class and the section entry size must match them before the section table is
        // interpreted.
        if (std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) == false ||
            header.e_ident[EI_CLASS] != own_class || header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0)
            return;
        std::vector<ElfW(Shdr)> sections(header.e_shnum);
        if (!read_at(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff)) return;

        // The full table names local functions too; a stripped program still
        // has its dynamic table, which names at least what it exports.
        auto table = std::find_if(sections.begin(), sections.end(),
                                  [](const ElfW(Shdr)& s) { return s.sh_type == SHT_SYMTAB; });
        if (table == sections.end())
            table = std::find_if(sections.begin(), sections.end(),
                                 [](const ElfW(Shdr)& s) { return s.sh_type == SHT_DYNSYM; });
        if (table == sections.end() || table->sh_link >= sections.size()) return;
        // A symbol table's sh_link is the index of the section holding its names; the check above
        // keeps that index in range.
        const ElfW(Shdr)& strings = sections[table->sh_link];

        std::vector<ElfW(Sym)> symbols(table->sh_size / sizeof(ElfW(Sym)));
        names_.resize(strings.sh_size);
        if (!read_at(fd, symbols.data(), symbols.size() * sizeof(ElfW(Sym)), table->sh_offset) ||
            !read_at(fd, names_.data(), names_.size(), strings.sh_offset)) {
            names_.clear();
            return;
        }
        for (const ElfW(Sym)& symbol : symbols) {
            const auto type = ELF64_ST_TYPE(symbol.st_info);
            // Undefined symbols have no code in this executable, and one of size 0 could not cover
            // an address.
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0)
                continue;
            functions_.push_back({static_cast<std::uintptr_t>(symbol.st_value),
                                  static_cast<std::uintptr_t>(symbol.st_size), symbol.st_name});
        }
    }

    // The kernel passes the address of the program's own headers in AT_PHDR; the loaded object
    // with the same headers is the executable, and its dlpi_addr is the bias. Returning 1 ends the
    // iteration; without a match the bias stays 0.
    static std::uintptr_t main_program_bias() {
        struct Search {
            const void* program_headers;
            std::uintptr_t bias;
        } search{reinterpret_cast<const void*>(::getauxval(AT_PHDR)), 0};
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                auto* wanted = static_cast<Search*>(data);
                if (info->dlpi_phdr != wanted->program_headers) return 0;
                wanted->bias = info->dlpi_addr;
                return 1;
            },
            &search);
        return search.bias;
    }

    std::vector<FunctionSymbol> functions_;
    std::string names_;
    std::uintptr_t bias_ = 0;
};

}  // namespace

std::string program_function_name(const void* address) {
    // Built once, on the first call, even if several threads arrive together; afterwards it is
    // only read.
    static const SymbolTable table;
    // A return address points just past its call, which may be the last
    // instruction of the function; one byte back lies inside the call.
    return table.name_of(reinterpret_cast<std::uintptr_t>(address) - 1);
}

bool program_symbols_name_local_functions() { return true; }

}  // namespace harness::engine
