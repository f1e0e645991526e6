// The end of a run.
#include "terminal/ending.h"

#include "platform/platform.h"
#include "terminal/colour.h"

void end_run(int16_t status) {
    colour_white();
    exit_program(status);
}
