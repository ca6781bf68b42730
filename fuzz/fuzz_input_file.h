// What both fuzz targets need: a headless machine on the virtual clock, and one input file in a
// directory of its own (so that opening it reads a small directory), known to DOS by `dos_name`.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host/host.h"

struct fuzz_input_file {
    std::filesystem::path dir, file;
    std::string dos_name;

    fuzz_input_file(const std::string& target, const char* name) {
        pc::host::set_backend(nullptr);
        pc::clock::use_virtual();
        pc::reset_dos();
        dir = std::filesystem::temp_directory_path() / ("fuzz-" + target + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = dir / name;
        { std::ofstream touch(file); }
        dos_name = pc::dos_path_of(file);
        if (dos_name.empty()) std::abort();
    }
    ~fuzz_input_file() { std::filesystem::remove_all(dir); }

    void write(const uint8_t* data, size_t size) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
};
