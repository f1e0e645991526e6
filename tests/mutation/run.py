#!/usr/bin/env python3
"""Plants faults in a scratch copy of the tree, one at a time, and tells
whether the suite catches each: a developers' check of the tests
themselves, run by hand (it takes a while), not in CI.

    python3 tests/mutation/run.py [-j JOBS] [-k WORD] [--keep]

The tree is copied as it is in the working folder (uncommitted changes
too) to a scratch folder and built once with the dev preset there. For each
fault in FAULTS: the line's text is replaced, the door and the unit tests
are rebuilt, every unit test runs and then the end-to-end tests the fault
names; the fault is caught when any of them fails. The file is restored
before the next. A fault whose text is no longer found (the code moved)
is reported as such, and so is one whose change does not build: both want
the list brought up to date. Ends with one line per fault and exits 1 when
any fault was missed."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# (file, text to find, its replacement, end-to-end tests to run (a CTest
# regular expression), why the fault matters). The text must occur exactly
# once in the file.
FAULTS = [
    # The reason prompt.
    ("request/request.cpp", "edit_line(79, run.reason, EDIT_TEXT)", "edit_line(78, run.reason, EDIT_TEXT)",
     "e2e_test_request|e2e_test_keys", "the reason takes 79 characters, the width of a line"),
    # The gate.
    ("request/gate.cpp", "        if (t == now) return WALK_MET_NOW;", "        if (t == now) return WALK_MET_END;",
     "e2e_test_gate", "inside the window no password is asked"),
    ("request/gate.cpp", "t = static_cast<int16_t>(t + 40);", "t = static_cast<int16_t>(t + 41);",
     "e2e_test_gate", "the walk round the clock goes from minute 59 to the next hour's 00"),
    ("request/gate.cpp", "if (drop->security_level < settings->min_after_hours_sl) {",
     "if (drop->security_level <= settings->min_after_hours_sl) {",
     "e2e_test_gate", "a caller at the after-hours level is let through"),
    ("request/gate.cpp", "    if (settings->real_password[0] == 0) password_required = 0;\n", "",
     "e2e_test_gate", "an empty real password switches the gate off"),
    ("request/gate.cpp", "        *silent_page = 1;", "        *silent_page = 0;",
     "e2e_test_gate|e2e_test_alarm_wav", "the fake password pages silently"),
    # The alarm.
    ("request/alarm.cpp", "PASSES = 20;", "PASSES = 19;",
     "e2e_test_alarm_wav|e2e_test_request", "twenty sweeps, twenty markers"),
    ("request/alarm.cpp", "HERTZ_STEP = 20;", "HERTZ_STEP = 25;",
     "e2e_test_alarm_wav", "each sweep rises 1000 to 1980 Hz in steps of 20 Hz"),
    ("request/alarm.cpp", "STEP_MS = 20;", "STEP_MS = 22;",
     "e2e_test_alarm_wav|e2e_test_alarm_pace", "each step lasts 20 ms"),
    ("request/alarm.cpp", "if (!*silent_page) tone_on(hertz);", "tone_on(hertz);",
     "e2e_test_alarm_wav", "a silent page (fake password, ESC) makes no sound"),
    ("platform/posix/sound/alsa.cpp", "if (made - taken > CHANGE_SLOTS / 2) taken = made - CHANGE_SLOTS / 2;",
     "if (made - taken > 1) taken = made - 1;",
     "e2e_test_alarm_alsa.test_the_whole", "a sound card writer held up as the alarm begins still plays its first steps"),
    ("platform/dos/speaker.cpp", "TIMER_CLOCK_HZ / hertz)", "TIMER_CLOCK_HZ / (hertz + 20))",
     "e2e_test_dos_alarm", "PARLIX.COM sounds each step at its own pitch, not the next step's"),
    # The line editor.
    ("terminal/line_editor.cpp", "if (count == max_length || !accepts(mode, key)) {",
     "if (count > max_length || !accepts(mode, key)) {",
     "e2e_test_keys|e2e_test_request", "a full line takes no more keys"),
    ("terminal/line_editor.cpp", "return count == 0 ? EDIT_EMPTY : EDIT_OK;", "return EDIT_OK;",
     "e2e_test_request|e2e_test_settings", "Enter on an empty line is told apart"),
    ("terminal/line_editor.cpp", "if (mode == EDIT_UPPER || mode == EDIT_SECRET) stored = upper_case(stored);",
     "if (mode == EDIT_UPPER) stored = upper_case(stored);",
     "e2e_test_gate", "passwords are taken in any case"),
    # The drop-file reader.
    ("dropfile/layouts.cpp", "info->security_level = parse_decimal(text(l.level));",
     "info->security_level = parse_decimal(text(l.node));",
     "e2e_test_dropfiles|e2e_test_host_dropfiles|e2e_test_gate", "the caller's level comes from its own line"),
    ("dropfile/dropfile.cpp", "    if (format == DROP_BINARY) return -1;\n", "",
     "e2e_test_dropfiles|e2e_test_host_dropfiles", "a binary record holding the caller's password is never read"),
    # The settings file.
    ("settings/settings_file.cpp", "for (int16_t i = 0; i < 4; i++) {", "for (int16_t i = 0; i < 3; i++) {",
     "e2e_test_settings|e2e_test_gate", "PARLIX.DAT's four numbers, then the texts"),
    ("settings/settings_file.cpp",
     "    read_settings_line(&reader, settings->real_password);\n"
     "    read_settings_line(&reader, settings->fake_password);\n",
     "    read_settings_line(&reader, settings->fake_password);\n"
     "    read_settings_line(&reader, settings->real_password);\n",
     "e2e_test_settings|e2e_test_gate", "the real password's line comes before the fake one's"),
    # The key bound.
    ("terminal/keys.cpp", "if (!wait && taken == KEY_TEST_BYTES) return NO_KEY;",
     "if (!wait && taken == KEY_TEST_BYTES * 64) return NO_KEY;",
     "e2e_test_flood", "a caller flooding the line cannot hold the alarm's step"),
    ("terminal/keys.cpp", "            byte = read_key();\n            taken++;\n", "            byte = read_key();\n",
     "e2e_test_flood", "each key test counts the bytes it skips, to KEY_TEST_BYTES"),
    # The host's Enter that picked the door.
    ("platform/posix/line/caller_line.cpp", "    host_enter_watched = false;\n    return false;", "    return false;",
     "e2e_test_host_enter", "after the caller's first other key, a line end is the caller's Enter"),
    # Links in a sticky folder everybody may write.
    ("platform/posix/files/files.cpp", "link.st_uid == geteuid() || link.st_uid == folder.st_uid;",
     "link.st_uid == geteuid();",
     "e2e_test_shared_folders", "the folder owner's links are followed in a sticky shared folder"),
    # Which drop file of a folder is read.
    ("dropfile/drop_for_run.cpp", "seconds_before(f, present[newest]) <= DROP_WRITTEN_TOGETHER) {",
     "seconds_before(f, present[newest]) < DROP_WRITTEN_TOGETHER) {",
     "e2e_test_host_dropfiles", "files written within ten seconds of the newest count as one call"),
    # A save refused when another came first.
    ("settings/settings_file.cpp", "    file_stamp_of(handle, &settings->read_from);\n", "",
     "e2e_test_settings", "a save refuses to replace a PARLIX.DAT another save changed since it was read"),
    # The screen's clear step.
    ("terminal/sequences.h", '#define SEQ_CLEAR "\\033[2J\\033[H"', '#define SEQ_CLEAR "\\033[2J"',
     "e2e_test_request", "the clear step homes the cursor too"),
    # The chat's wrap.
    ("request/chat.cpp", "while (space >= 0 && s.line[space] != ' ') space--;",
     "while (space > 0 && s.line[space] != ' ') space--;",
     "e2e_test_chat", "a line's first word moves down whole when it is the only space"),
    ("request/chat.cpp", "        wrap(side);\n        if (key == ' ') return;\n", "        wrap(side);\n",
     "e2e_test_chat", "a space at the end of a full line is the break itself"),
    ("request/chat.h", "const int16_t CHAT_COLUMNS = 79;", "const int16_t CHAT_COLUMNS = 80;",
     "e2e_test_chat", "a chat line wraps at 79 columns"),
    ("request/chat.cpp", "width = static_cast<int16_t>(CHAT_COLUMNS - longest);", "width = CHAT_COLUMNS;",
     "e2e_test_chat", "without colour the tags take columns of the line"),
    # PARLIX.CFG's precedence.
    ("request/config_file.cpp",
     "if (environment_text(line, ignored, sizeof ignored) != ENVIRONMENT_UNSET) return CONFIG_ENVIRONMENT;",
     "if (environment_text(line, ignored, sizeof ignored) != ENVIRONMENT_UNSET) {}",
     "e2e_test_config_file", "the environment wins over PARLIX.CFG"),
    ("request/config_file.cpp", "if (line_taking(line) != 0) return CONFIG_REPEATED;",
     "if (line_taking(line) != 0) {}",
     "e2e_test_config_file", "a name's first line in PARLIX.CFG counts, a repeat is refused"),
    # Whether PARLIX.CFG may be trusted.
    ("platform/posix/files/trust.cpp", "walk_links(path, EVERY_NAME_LINKS, trusted_link_rule",
     "walk_links(path, LAST_NAME_LINKS, trusted_link_rule",
     "e2e_test_config_file", "every link on the way to PARLIX.CFG is judged, not the last name's alone"),
    ("platform/posix/files/trust.cpp", "(info.st_mode & (S_IWGRP | S_IWOTH)) != 0", "(info.st_mode & S_IWOTH) != 0",
     "e2e_test_config_file", "a PARLIX.CFG its group may write is not trusted"),
]


def run(command, cwd, log):
    with open(log, "ab") as f:
        f.write(("$ " + " ".join(command) + "\n").encode())
        f.flush()
        return subprocess.run(command, cwd=cwd, stdout=f, stderr=subprocess.STDOUT).returncode == 0


def copy_tree(to):
    files = subprocess.run(["git", "ls-files", "-z"], cwd=TOP, check=True, stdout=subprocess.PIPE).stdout
    for name in files.decode().split("\0"):
        if not name or not os.path.lexists(os.path.join(TOP, name)):
            continue
        os.makedirs(os.path.join(to, os.path.dirname(name)), exist_ok=True)
        shutil.copy2(os.path.join(TOP, name), os.path.join(to, name), follow_symlinks=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("-k", "--keyword", help="only the faults whose file or reason holds WORD")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copy and its logs")
    args = parser.parse_args()
    faults = [f for f in FAULTS if not args.keyword or args.keyword in f[0] or args.keyword in f[4]]

    scratch = tempfile.mkdtemp(prefix="parlix-mutation-")
    tree = os.path.join(scratch, "tree")
    log = os.path.join(scratch, "build.log")
    copy_tree(tree)
    build = ["cmake", "--build", "--preset", "dev", "-j", str(args.jobs)]
    if not (run(["cmake", "--preset", "dev"], tree, log) and run(build, tree, log)):
        print("the unchanged tree does not build: see %s" % log)
        return 2
    # The unchanged tree must pass what the faults are held to.
    ctest = ["ctest", "--test-dir", "build", "-j", str(args.jobs), "--output-on-failure"]
    e2e_all = "|".join(sorted({f[3] for f in faults}))
    if not (run(ctest + ["-E", "^e2e_"], tree, log) and run(ctest + ["-R", e2e_all], tree, log)):
        print("the unchanged tree fails its tests: see %s" % log)
        return 2
    results = []
    for n, (path, find, replace, e2e, why) in enumerate(faults, 1):
        started = time.monotonic()
        where = os.path.join(tree, path)
        with open(where) as f:
            original = f.read()
        label = "%2d %s: %s" % (n, path, why)
        if original.count(find) != 1:
            results.append(("stale", label, "text found %d times" % original.count(find)))
        else:
            fault_log = os.path.join(scratch, "fault-%02d.log" % n)
            with open(where, "w") as f:
                f.write(original.replace(find, replace))
            try:
                if not run(build, tree, fault_log):
                    results.append(("no build", label, fault_log))
                else:
                    caught = not run(ctest + ["-E", "^e2e_"], tree, fault_log) or \
                        not run(ctest + ["-R", e2e], tree, fault_log)
                    results.append(("caught" if caught else "MISSED", label, fault_log))
            finally:
                with open(where, "w") as f:
                    f.write(original)
                os.utime(where)
        print("%-8s %s (%.0f s)" % (results[-1][0], label, time.monotonic() - started), flush=True)
    run(build, tree, log)

    print("\n%d faults: %d caught, %d missed, %d stale, %d did not build"
          % (len(results), sum(r[0] == "caught" for r in results), sum(r[0] == "MISSED" for r in results),
             sum(r[0] == "stale" for r in results), sum(r[0] == "no build" for r in results)))
    for status, label, detail in results:
        if status != "caught":
            print("  %s %s (%s)" % (status, label, detail))
    if args.keep:
        print("scratch copy and logs: %s" % scratch)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0 if all(r[0] == "caught" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
