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

static_assert(IDLE_SECONDS_DEFAULT == 300, "the PROBLEM line below names the default");

int16_t report_platform() {
    shell_write(SHELL_OUT, "speaker: the PC speaker\nnotifier: none on DOS\n");
    if (idle_value_bad)
        shell_write(SHELL_OUT,
                    "PROBLEM idle limit: PARLIX_IDLE_SECONDS is not a number of seconds; 300 are used\n");
    char digits[12];
    char* at = digits + sizeof digits - 1;
    *at = 0;
    uint32_t seconds = idle_limit_seconds;
    do {
        *--at = static_cast<char>('0' + seconds % 10);
        seconds /= 10;
    } while (seconds != 0);
    if (!idle_value_bad) {
        shell_write(SHELL_OUT, "idle limit: ");
        shell_write(SHELL_OUT, idle_limit_seconds == 0 ? "none" : at);
        shell_write(SHELL_OUT, idle_limit_seconds == 0 ? "\n" : " seconds\n");
    }
    return idle_value_bad ? 1 : 0;
}
