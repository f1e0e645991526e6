// PARLIX.COM's start and end. The start-up code (start.S) clears the BSS
// and comes here; the command tail in the program segment prefix is split
// into arguments for the core. Every ending leaves through terminate().
#include "platform/platform.h"
#include "platform/dos/arguments.h"
#include "platform/dos/dos.h"

// Laid out by the linker script and the start-up code.
extern "C" {
extern const uint8_t psp_command_tail[128];  // length byte, text, CR
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
[[noreturn]] void dos_main();
}

// No ending of PARLIX.COM's own needs it: the core's endings write their
// colour themselves.
void set_ending_text(const char*) {}

void exit_program(int16_t status) {
    flush_output();
    tone_off();
    terminate(status);
}

void dos_main() {
    for (auto* constructor = __init_array_start; constructor != __init_array_end; ++constructor) (*constructor)();

    line_start();

    static char tail[128];
    uint8_t length = psp_command_tail[0];
    if (length > 126) length = 126;
    for (uint8_t i = 0; i < length && psp_command_tail[1 + i] != '\r'; ++i) tail[i] = psp_command_tail[1 + i];

    static char program_name[] = "PARLIX";
    static char* arguments[66];  // in the BSS: an initialiser would be stored in the file
    arguments[0] = program_name;
    int count = 1 + split_arguments(tail, arguments + 1, 64);
    run_request(count, arguments);
}
