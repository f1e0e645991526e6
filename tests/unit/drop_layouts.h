// Drop files of the layouts other than CHAIN.TXT, with the lines hosts
// really write, for the unit tests: each builder takes the values the door
// reads and fills the rest with typical ones.
#ifndef PARLIX_TEST_DROP_LAYOUTS_H
#define PARLIX_TEST_DROP_LAYOUTS_H

#include <string>
#include <vector>

namespace layouts {

inline std::string join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    return text;
}

inline std::vector<std::string> door32(const std::string& real_name, const std::string& alias,
                                       const std::string& level, const std::string& emulation,
                                       const std::string& node = "3") {
    return {"2", "5", "38400", "Board 1.0", "7", real_name, alias, level, "60", emulation, node};
}

// All 52 lines; a host that writes only 31 is door_sys(...) cut with resize.
inline std::vector<std::string> door_sys(const std::string& real_name, const std::string& alias,
                                         const std::string& level, const std::string& graphics,
                                         const std::string& node = "4",
                                         const std::string& folder = "C:\\BBS\\") {
    return {"COM1:", "38400", "8", node, "38400", "Y", "N", "Y", "Y", real_name, "Lakeside",
            "555 0100", "555 0100", "SECRET", level, "12", "01/01/99", "3600", "60", graphics, "24",
            "N", "1,2,3", "1", "01/01/99", "7", "Z", "0", "0", "0", "0", "01/01/80", folder, folder,
            "Sam Sysop", alias, "00:00", "Y", "N", "Y", "7", "0", "01/01/99", "12:00", "12:00",
            "9999", "0", "0", "0", "", "0", "0"};
}

inline std::vector<std::string> dorinfo(const std::string& first, const std::string& last,
                                        const std::string& level, const std::string& graphics) {
    return {"Lakeside Board", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first, last,
            "LAKESIDE", graphics, level, "60", "-1"};
}

}  // namespace layouts

#endif
