// SAUCE fixtures: a record and its COMNT block built byte by byte, as art tools append them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct sauce_fields {
    std::string title = "Skyline", author = "Marl", group = "Ours", date = "19960412";
    uint8_t data_type = 1, file_type = 1;  // character, ANSi
    uint16_t width = 80, lines = 25;
    uint8_t flags = 0;  // bit 0 iCE, bits 1-2 letter spacing, bits 3-4 aspect
    std::string font = "IBM VGA";
    std::vector<std::string> comments;
    int comment_count = -1;   // what the record says; -1: the number of comments
    bool comnt_block = true;  // write the COMNT block for the comments
};

// The bytes that follow a file's content: 1Ah, the COMNT block when there are comments, the record.
std::string sauce_tail(const sauce_fields& f);

}  // namespace testing_support
