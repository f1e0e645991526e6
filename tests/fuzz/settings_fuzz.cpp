// Any bytes as PARLIX.DAT: loading never fails and keeps every text within
// its field, and what a save writes loads back as the same seven settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "dropfile/dropfile.h"
#include "scripted_platform.h"
#include "settings/settings.h"

namespace {

// The name PARLIX.DAT is appended directly to this, so the folder has to end in its separator.
const char DATA_DIR[] = "C:\\BBS\\DATA\\";

// Texts are compared up to their NUL. The two records are filled with different bytes before
// loading, so what lies behind the NUL may differ and a memcmp of whole records would not do.
bool same(const pager_settings& a, const pager_settings& b) {
    return a.start_time == b.start_time && a.end_time == b.end_time &&
           a.min_after_hours_sl == b.min_after_hours_sl &&
           a.always_require_password == b.always_require_password &&
           strcmp(a.real_password, b.real_password) == 0 && strcmp(a.fake_password, b.fake_password) == 0 &&
           strcmp(a.no_answer_message, b.no_answer_message) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = std::string(DATA_DIR) + "PARLIX.DAT";
    const std::string content(reinterpret_cast<const char*>(data), size);
    drop_info drop;
    memset(&drop, 0, sizeof drop);
    // sizeof counts the NUL, so the copied folder name is terminated.
    memcpy(drop.data_dir, DATA_DIR, sizeof DATA_DIR);

    scripted::reset();
    scripted::put_file(path, content);
    pager_settings first;
    // A text field that loading left untouched would hold no NUL and fail the width checks. The
    // second record starts from 0xa5, so an untouched number would differ in same().
    memset(&first, 0x5a, sizeof first);
    load_settings(&first, &drop);
    FUZZ_CHECK_TEXT(first.real_password, PASSWORD_WIDTH);
    FUZZ_CHECK_TEXT(first.fake_password, PASSWORD_WIDTH);
    FUZZ_CHECK_TEXT(first.no_answer_message, MESSAGE_WIDTH);
    FUZZ_CHECK(scripted::file(path) == content);  // reading never writes

    save_settings(&first, &drop);
    FUZZ_CHECK(scripted::file_names().size() == 1);  // no temporary file left
    const std::string saved = scripted::file(path);
    size_t lines = 0;
    for (size_t i = 0; i < saved.size(); i++) {
        if (saved[i] == '\n') {
            // The test on i comes first because a file starting with LF has no byte before it.
            FUZZ_CHECK(i > 0 && saved[i - 1] == '\r');
            lines++;
        }
    }
    // Seven LFs with CR LF as the last two bytes also rule out an unfinished eighth line.
    FUZZ_CHECK(lines == 7 && saved.size() >= 2 && saved.compare(saved.size() - 2, 2, "\r\n") == 0);

    pager_settings again;
    memset(&again, 0xa5, sizeof again);
    load_settings(&again, &drop);
    FUZZ_CHECK(same(first, again));
    return 0;
}
