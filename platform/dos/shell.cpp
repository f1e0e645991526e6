// What PARLIX.COM tells the sysop at a shell: --help, --version and --check
// text, with LF as CR LF, and --check's platform part.
#include "platform/platform.h"
#include "platform/dos/dos.h"

void shell_write(int16_t stream, const char* text) {
    for (;;) {
        uint16_t length = 0;
        while (text[length] != 0 && text[length] != '\n') ++length;
        if (length > 0) write_handle(static_cast<uint16_t>(stream), text, length);
        if (text[length] == 0) return;
        write_handle(static_cast<uint16_t>(stream), "\r\n", 2);
        text += length + 1;
    }
}

void report_platform(check_finding tell) {
    tell(0, "speaker", "the PC speaker");
    tell(0, "notifier", "none on DOS");
}

// A DOS folder has no owner, nor anybody else who could write it.
void report_data_folder(const char*, check_finding) {}
