// A fresh temporary directory mounted as drive D:, the current drive, for the DOS service tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/process.h"

class DosDrive : public ::testing::Test {
public:
    struct hit {
        std::string name;
        int attrib;
        uint32_t size;
        friend bool operator==(const hit&, const hit&) = default;
    };

protected:
    void SetUp() override {
        pc::reset_dos();
        ASSERT_TRUE(pc::mount_drive('D', dir.path()));
        pc::setdisk(3);
        ASSERT_EQ(pc::getdisk(), 3);
    }
    // Closes whatever a failed test left open before the directory goes.
    void TearDown() override { pc::reset_dos(); }

    void file(const std::string& name, std::string_view bytes = "x") { testing_support::write_file(dir / name, bytes); }
    void folder(const std::string& name) { std::filesystem::create_directories(dir / name); }
    void mode(const std::string& name, mode_t bits) { ASSERT_EQ(::chmod((dir / name).c_str(), bits), 0); }

    // Everything a findfirst/findnext loop returns.
    static std::vector<hit> search(const char* pattern, int attributes) {
        std::vector<hit> out;
        pc::ffblk f;
        for (int r = pc::findfirst(pattern, &f, attributes); r == 0; r = pc::findnext(&f)) {
            out.push_back({f.ff_name, f.ff_attrib, f.ff_fsize});
        }
        return out;
    }
    static std::vector<std::string> names(const std::vector<hit>& hits) {
        std::vector<std::string> out;
        for (const hit& h : hits) out.push_back(h.name);
        return out;
    }

    testing_support::temp_dir dir;
};

inline std::ostream& operator<<(std::ostream& os, const DosDrive::hit& h) {
    return os << h.name << " attrib " << h.attrib << " size " << h.size;
}

// Every byte a DOS text stream gives for `dos_path` (CRs dropped, up to 1Ah), or "<no stream>".
inline std::string stream_text_of(const char* dos_path) {
    pc::stream* s = pc::fopen(dos_path, "r");
    if (!s) return "<no stream>";
    std::string out;
    for (int c = pc::fgetc(s); c >= 0; c = pc::fgetc(s)) out += static_cast<char>(c);
    pc::fclose(s);
    return out;
}
