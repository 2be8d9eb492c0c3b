#include "image/container.h"

#include <elf.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "boot/memory_map.h"

namespace {

constexpr uint32_t segment_alignment = 0x1000;
constexpr uint32_t segment_offset = segment_alignment;
constexpr uint32_t table_alignment = 4;

enum Section : uint16_t { no_section, text, symtab, strtab, shstrtab, section_count };

constexpr uint32_t local_symbol_count = 2;

// A piece of the file under construction; numbers are big-endian.
struct Piece {
    Bytes bytes;

    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    void pad_to(uint32_t offset) { bytes.resize(offset); }
    void align(uint32_t unit) { pad_to((size() + unit - 1) / unit * unit); }

    // Returns the offset at which `more` begins.
    uint32_t append(const Bytes& more) {
        const uint32_t offset = size();
        bytes.insert(bytes.end(), more.begin(), more.end());
        return offset;
    }

    uint32_t name(const std::string& name) {
        return append(Bytes(name.c_str(), name.c_str() + name.size() + 1));
    }

    void halves(std::initializer_list<uint16_t> values) {
        for (const uint16_t value : values) {
            append({static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
        }
    }

    void words(std::initializer_list<uint32_t> values) {
        for (const uint32_t value : values) {
            halves({static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
        }
    }

    void symbol(uint32_t name, uint32_t value, uint8_t info, uint16_t section) {
        words({name, value, 0});
        append({info, STV_DEFAULT});
        halves({section});
    }

    void section(const Elf32_Shdr& s) {
        words({s.sh_name, s.sh_type, s.sh_flags, s.sh_addr, s.sh_offset, s.sh_size, s.sh_link,
               s.sh_info, s.sh_addralign, s.sh_entsize});
    }
};

Piece file_and_program_header(uint32_t image_size, uint32_t section_headers_offset) {
    Piece header;
    header.append({ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT});
    header.pad_to(EI_NIDENT);
    header.halves({ET_EXEC, EM_MIPS});
    header.words({EV_CURRENT, /*entry*/ load_address, /*phoff*/ sizeof(Elf32_Ehdr),
                  section_headers_offset, /*flags*/ 0});
    header.halves({sizeof(Elf32_Ehdr), sizeof(Elf32_Phdr), /*phnum*/ 1, sizeof(Elf32_Shdr),
                   section_count, shstrtab});

    header.words({PT_LOAD, segment_offset, /*vaddr*/ load_address, /*paddr*/ load_address,
                  /*filesz*/ image_size, /*memsz*/ image_size, PF_R | PF_X, segment_alignment});
    return header;
}

Piece symbol_table(uint32_t image_size, Piece& names) {
    constexpr uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    const uint32_t unnamed = names.name("");
    Piece table;
    table.symbol(unnamed, 0, 0, no_section);
    table.symbol(unnamed, load_address, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text);
    table.symbol(names.name("startup"), load_address, global, text);
    table.symbol(names.name("_binary_loader_bin_size"), image_size, global, SHN_ABS);
    table.symbol(names.name("_binary_loader_bin_start"), load_address, global, text);
    table.symbol(names.name("_binary_loader_bin_end"), load_address + image_size, global, text);
    return table;
}

// Appends a section's contents to the file, and notes in its header where they lie.
void place(Piece& file, Elf32_Shdr& header, uint32_t type, uint32_t alignment,
           const Bytes& contents) {
    file.align(alignment);
    header.sh_type = type;
    header.sh_addralign = alignment;
    header.sh_offset = file.append(contents);
    header.sh_size = static_cast<uint32_t>(contents.size());
}

}  // namespace

Bytes wrap_in_container(const Bytes& raw_image) {
    const auto image_size = static_cast<uint32_t>(raw_image.size());
    Piece symbol_names;
    const Piece symbols = symbol_table(image_size, symbol_names);

    Elf32_Shdr sections[section_count] = {};
    Piece section_names;
    sections[no_section].sh_name = section_names.name("");
    sections[symtab].sh_name = section_names.name(".symtab");
    sections[strtab].sh_name = section_names.name(".strtab");
    sections[shstrtab].sh_name = section_names.name(".shstrtab");
    sections[text].sh_name = section_names.name(".text");
    sections[text].sh_flags = SHF_ALLOC | SHF_EXECINSTR;
    sections[text].sh_addr = load_address;
    sections[symtab].sh_link = strtab;
    sections[symtab].sh_info = local_symbol_count;
    sections[symtab].sh_entsize = sizeof(Elf32_Sym);

    Piece file;
    file.pad_to(segment_offset);
    place(file, sections[text], SHT_PROGBITS, 1, raw_image);
    place(file, sections[symtab], SHT_SYMTAB, table_alignment, symbols.bytes);
    place(file, sections[strtab], SHT_STRTAB, 1, symbol_names.bytes);
    place(file, sections[shstrtab], SHT_STRTAB, 1, section_names.bytes);
    file.align(table_alignment);

    const Piece header = file_and_program_header(image_size, file.size());
    std::copy(header.bytes.begin(), header.bytes.end(), file.bytes.begin());
    for (const Elf32_Shdr& section : sections) {
        file.section(section);
    }
    return file.bytes;
}
