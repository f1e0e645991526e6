// Any bytes as the host's drop file, in every layout (a binary one is never
// loaded): every field stays
// within its width and NUL-terminated, a path is whole or marked too long,
// and reading the file through the platform gives the same record as
// parsing the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "dropfile/dropfile.h"
#include "scripted_platform.h"

namespace {

void check_record(const drop_info& d) {
    FUZZ_CHECK_TEXT(d.alias, DROP_TEXT_WIDTH);
    FUZZ_CHECK_TEXT(d.real_name, DROP_TEXT_WIDTH);
    FUZZ_CHECK_TEXT(d.data_dir, DROP_TEXT_WIDTH);
    FUZZ_CHECK_TEXT(d.sysop_log_path, DROP_TEXT_WIDTH);
    FUZZ_CHECK(d.data_dir_too_long == 0 || d.data_dir_too_long == 1);
    FUZZ_CHECK(d.log_path_too_long == 0 || d.log_path_too_long == 1);
    if (d.data_dir_too_long) FUZZ_CHECK(d.data_dir[0] == 0);
    // Line 17's part of the log path lies within it.
    FUZZ_CHECK(d.log_folder_length >= 0 && static_cast<size_t>(d.log_folder_length) <= strlen(d.sysop_log_path));
    if (d.log_path_too_long) FUZZ_CHECK(d.sysop_log_path[0] == 0);
    // A node is named only by a layout that has its line, and never wraps.
    FUZZ_CHECK(d.node_named == (d.node != 0));
    if (d.node_named) FUZZ_CHECK((drop_lacks(d.format) & DROP_LACKS_NODE) == 0);
    if (drop_lacks(d.format) & DROP_LACKS_LEVEL) FUZZ_CHECK(d.security_level == 0);
    if (drop_lacks(d.format) & DROP_LACKS_COLOUR) FUZZ_CHECK(d.ansi == 0);
    if (d.format == DROP_BINARY) FUZZ_CHECK(d.alias[0] == 0 && d.real_name[0] == 0);
    if (d.format != DROP_CHAIN) {
        FUZZ_CHECK(d.ansi == 0 || d.ansi == 1);
        FUZZ_CHECK(d.data_dir[0] == 0 && strcmp(d.sysop_log_path, DEFAULT_LOG_NAME) == 0);
    }
}

bool same(const drop_info& a, const drop_info& b) {
    return strcmp(a.alias, b.alias) == 0 && strcmp(a.real_name, b.real_name) == 0 &&
           a.security_level == b.security_level && a.ansi == b.ansi && strcmp(a.data_dir, b.data_dir) == 0 &&
           strcmp(a.sysop_log_path, b.sysop_log_path) == 0 && a.data_dir_too_long == b.data_dir_too_long &&
           a.log_path_too_long == b.log_path_too_long && a.format == b.format && a.node_named == b.node_named &&
           a.node == b.node && a.log_folder_length == b.log_folder_length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[DROP_LAYOUTS] = {"chain.txt",   "DOOR32.SYS",   "door.sys",   "DORINFOA.DEF",
                                                    "sfdoors.dat", "CALLINFO.BBS", "TriBBS.sys", "DOORFILE.SR",
                                                    "utidoor.txt", "Xtrn.Dat"};
    // A binary layout is parsed as an empty record and never loaded.
    drop_info binary;
    parse_drop_file(reinterpret_cast<const char*>(data), size, &binary, DROP_BINARY);
    FUZZ_CHECK(binary.format == DROP_BINARY);
    check_record(binary);
    scripted::reset();
    scripted::put_file("PCBOARD.SYS", std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(load_drop_file("PCBOARD.SYS", &binary) == -1);
    for (int16_t format = DROP_CHAIN; format < DROP_LAYOUTS; format++) {
        // The bytes in a buffer of exactly their size, so a read past them is caught.
        drop_info parsed;
        memset(&parsed, 0x5a, sizeof parsed);
        parse_drop_file(reinterpret_cast<const char*>(data), size, &parsed, format);
        FUZZ_CHECK(parsed.format == format);
        check_record(parsed);

        scripted::reset();
        scripted::put_file(names[format], std::string(reinterpret_cast<const char*>(data), size));
        drop_info loaded;
        memset(&loaded, 0xa5, sizeof loaded);
        FUZZ_CHECK(load_drop_file(names[format], &loaded) == 0);
        check_record(loaded);
        FUZZ_CHECK(same(parsed, loaded));
    }
    return 0;
}
