// Telling the sysop of a page by other means than the speaker. Nothing yet:
// the speaker is the only signal a Linux host gets for now.

#include "platform/platform.h"

void notify_page(const char*, const char*, const char*) {
}
