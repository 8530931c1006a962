// The tests' notation for line ends: ¶ stands for CR LF, in fixture text and in what a failing
// test shows.
#pragma once

#include <cstdio>
#include <string>

// The mark for CR LF: ¶ (UTF-8 C2 B6).
inline const std::string crlfMark = "\xC2\xB6";

// text with every ¶ replaced by CR LF.
inline std::string crlf(const std::string &text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, crlfMark.size(), crlfMark) == 0) {
            result += "\r\n";
            i += crlfMark.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

// bytes with every CR LF shown as ¶; with hexOthers, every other control byte and every byte
// from 127 on as <hex>, so that the line shows each byte.
inline std::string showCrlf(const std::string &bytes, bool hexOthers = false) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (bytes.compare(i, 2, "\r\n") == 0) {
            shown += crlfMark;
            ++i;
        } else if (hexOthers && (c < 32 || c >= 127)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        } else {
            shown += bytes[i];
        }
    }
    return shown;
}
