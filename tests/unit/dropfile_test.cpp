// The drop-file reader over a table of files a host might write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dropfile/dropfile.h"
#include "fixture.h"
#include "scripted_platform.h"

namespace {

using fixture::join;

std::vector<std::string> lines19() {
    std::vector<std::string> l = fixture::chain_lines(20, 1, "NIGHT OWL", "Nora Example", "D:\\HOST\\DATA\\",
                                                      "D:\\HOST\\LOGS\\", "TODAY.LOG");
    l[0] = "0";
    return l;
}

drop_info parse(const std::string& bytes) {
    drop_info info;
    // The struct starts full of '#' bytes, so a field the parser left unset would fail a check for
    // "" or 0 instead of passing by luck.
    memset(&info, '#', sizeof info);
    parse_drop_file(bytes.data(), bytes.size(), &info);
    return info;
}

TEST(DropFile, ReadsTheLinesItNeeds) {
    drop_info d = parse(join(lines19()));
    EXPECT_STREQ(d.alias, "NIGHT OWL");
    EXPECT_STREQ(d.real_name, "Nora Example");
    EXPECT_EQ(d.security_level, 20);
    EXPECT_EQ(d.ansi, 1);
    EXPECT_STREQ(d.data_dir, "D:\\HOST\\DATA\\");
    EXPECT_STREQ(d.sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
    EXPECT_EQ(d.data_dir_too_long, 0);
    EXPECT_EQ(d.log_path_too_long, 0);
}

TEST(DropFile, NumbersOnLinesElevenAndFourteen) {
    // Leading blanks are skipped, reading stops at the first character that is no digit, and text
    // without a number gives 0. Values too big for the field keep their low 16 bits: 65791 is
    // 65536 + 255 and gives 255, 32768 wraps to -32768, and 4294967297 is 2^32 + 1 and gives 1.
    struct {
        const char* line;
        int16_t value;
    } cases[] = {{"255", 255}, {" 255", 255},     {"  255", 255}, {"\t255", 255},    {"0255", 255},
                 {"SYSOP", 0}, {"", 0},           {"65791", 255}, {"32768", -32768}, {"-0", 0},
                 {"+7", 7},    {"-32769", 32767}, {"12abc", 12},  {"4294967297", 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> l = lines19();
        l[10] = c.line;
        l[13] = c.line;
        drop_info d = parse(join(l));
        EXPECT_EQ(d.security_level, c.value);
        EXPECT_EQ(d.ansi, c.value);
    }
}

TEST(DropFile, TextIsTakenUnchanged) {
    std::vector<std::string> l = lines19();
    l[1] = "  Spaced Out  ";
    // Bytes above 0x7F must come through as they are, with no change of character set.
    l[2] = "\xe9t\xe9 \x81";
    drop_info d = parse(join(l));
    EXPECT_STREQ(d.alias, "  Spaced Out  ");
    EXPECT_STREQ(d.real_name, "\xe9t\xe9 \x81");
}

// The line ends hosts write, and files that end early: the fields each gives.
TEST(DropFile, LineEndsAndShortFiles) {
    const std::string crlf = join(lines19());
    std::vector<std::string> relative = lines19();
    relative[16] = "./";
    relative[17] = "./";
    std::vector<std::string> twelve = lines19();
    twelve.resize(12);
    const char* const data = "D:\\HOST\\DATA\\";
    const char* const log = "D:\\HOST\\LOGS\\TODAY.LOG";
    const struct {
        const char* name;
        std::string text;
        const char *alias, *real_name;
        int16_t level, ansi;
        const char *data_dir, *log_path;
    } cases[] = {
        {"CR LF", crlf, "NIGHT OWL", "Nora Example", 20, 1, data, log},
        // From POSIX hosts.
        {"LF alone", join(lines19(), "\n"), "NIGHT OWL", "Nora Example", 20, 1, data, log},
        // The next line starts right after the CR: the byte there is its first.
        {"CR alone", join(relative, "\r"), "NIGHT OWL", "Nora Example", 20, 1, "./", "./TODAY.LOG"},
        // Only an LF right after a CR belongs to it; a second LF is an empty line.
        {"CR CR and LF", "1\r\nNIGHT OWL\r\rNora\n\r\n", "NIGHT OWL", "", 0, 0, "", ""},
        {"CR LF LF", "1\r\n\nNora\n", "", "Nora", 0, 0, "", ""},
        {"no line end at the last line", crlf.substr(0, crlf.size() - 2), "NIGHT OWL", "Nora Example", 20, 1, data,
         log},
        {"a CR as the last byte", crlf.substr(0, crlf.size() - 1), "NIGHT OWL", "Nora Example", 20, 1, data, log},
        // Absent lines read as empty.
        {"twelve lines", join(twelve), "NIGHT OWL", "Nora Example", 20, 0, "", ""},
        {"an empty file", "", "", "", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drop_info d = parse(c.text);
        EXPECT_STREQ(d.alias, c.alias);
        EXPECT_STREQ(d.real_name, c.real_name);
        EXPECT_EQ(d.security_level, c.level);
        EXPECT_EQ(d.ansi, c.ansi);
        EXPECT_STREQ(d.data_dir, c.data_dir);
        EXPECT_STREQ(d.sysop_log_path, c.log_path);
    }
}

TEST(DropFile, ThirtyFiveLinesAndMoreThan1024Bytes) {
    std::vector<std::string> l = lines19();
    for (int i = 0; i < 16; i++) l.push_back("EXTRA LINE");
    drop_info d = parse(join(l));
    EXPECT_STREQ(d.sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");

    // Line 18 starting past byte 1024 is not there; line 17 ending across it is cut.
    std::vector<std::string> big = lines19();
    big[4] = std::string(960, 'x');
    std::string text = join(big);
    ASSERT_GT(text.find("D:\\HOST\\DATA"), 1024u);
    drop_info far = parse(text);
    EXPECT_STREQ(far.data_dir, "");
    EXPECT_EQ(far.security_level, 20);
}

TEST(DropFile, OnlyTheFirst1024BytesCount) {
    std::vector<std::string> l = lines19();
    size_t base = join(l).size();
    // l[4] is one byte long before this, hence the + 1: replacing that byte grows the file by
    // exactly 1024 - base.
    l[4] = std::string(1024 - base + 1, 'x');
    std::string exact = join(l);
    ASSERT_EQ(exact.size(), 1024u);
    EXPECT_STREQ(parse(exact).sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
    EXPECT_STREQ(parse(exact + "MORE").sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
    // The file is now 1027 bytes. Its last two are the CR LF, so the final G of "TODAY.LOG" sits
    // at offset 1024, the first one not read.
    l[4] += "xxx";  // the last line now runs 1 byte past the end of the read
    drop_info cut = parse(join(l));
    EXPECT_STREQ(cut.sysop_log_path, "") << "a cut path would name another file";
    EXPECT_EQ(cut.log_path_too_long, 1);
    EXPECT_STREQ(cut.data_dir, "D:\\HOST\\DATA\\");
}

TEST(DropFile, APathCutByTheReadLimitIsTooLong) {
    // The file is padded so that the line under test crosses byte 1024.
    struct {
        int line;  // 17, 18 or 19
        bool data_too_long;
        bool log_too_long;
        const char* log_path;
    } cases[] = {{17, false, true, ""}, {18, true, false, "D:\\HOST\\LOGS\\"}, {19, false, true, ""}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> l = lines19();
        std::string before = join(std::vector<std::string>(l.begin(), l.begin() + c.line - 1));
        l[4] += std::string(1024 - before.size() - 3, 'x');
        drop_info d = parse(join(l));
        EXPECT_EQ(d.data_dir_too_long, c.data_too_long ? 1 : 0);
        EXPECT_EQ(d.log_path_too_long, c.log_too_long ? 1 : 0);
        EXPECT_STREQ(d.data_dir, c.line == 19 ? "D:\\HOST\\DATA\\" : "");
        EXPECT_STREQ(d.sysop_log_path, c.log_path);
    }
    // A path that ends exactly at byte 1024, line end and all, is whole; so
    // is one without a line end in a file of exactly 1024 bytes.
    std::vector<std::string> l = lines19();
    l[4] += std::string(1024 - join(l).size(), 'x');
    ASSERT_EQ(join(l).size(), 1024u);
    EXPECT_STREQ(parse(join(l) + "MORE").sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
    // Two more bytes push the CR LF past the limit, so the first 1024 bytes end exactly with the G
    // of "TODAY.LOG".
    l[4] += "xx";
    std::string unended = join(l).substr(0, 1024);
    EXPECT_STREQ(parse(unended).sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
    // One further byte that is no line end shows that the name goes on, so the path is dropped
    // although the first 1024 bytes are the same as before.
    EXPECT_STREQ(parse(unended + "G").sysop_log_path, "");
    // A CR LF that straddles the limit ends line 16 whole; line 17 then
    // begins past the read and is not there at all.
    std::vector<std::string> straddle = lines19();
    // The first 16 lines come to 1025 bytes, which puts the CR at offset 1023 and the LF at 1024.
    straddle[4] += std::string(
        1024 - join(std::vector<std::string>(straddle.begin(), straddle.begin() + 16)).size() + 1, 'x');
    ASSERT_EQ(join(straddle).substr(1023, 2), "\r\n");
    drop_info s = parse(join(straddle));
    EXPECT_EQ(s.log_path_too_long, 0);
    EXPECT_EQ(s.data_dir_too_long, 0);
    // Through the platform: the same file on disk.
    scripted::reset();
    // The two files stored here differ only in whether a byte follows the first 1024, so the
    // loader has to notice data beyond the limit to tell them apart.
    scripted::put_file("chain.txt", unended + "G");
    drop_info loaded;
    ASSERT_EQ(load_drop_file("chain.txt", &loaded), 0);
    EXPECT_EQ(loaded.log_path_too_long, 1);
    scripted::put_file("chain.txt", unended);
    ASSERT_EQ(load_drop_file("chain.txt", &loaded), 0);
    EXPECT_STREQ(loaded.sysop_log_path, "D:\\HOST\\LOGS\\TODAY.LOG");
}

TEST(DropFile, Widths) {
    struct {
        size_t length;
        bool fits;
    } cases[] = {{79, true}, {80, true}, {81, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<std::string> l = lines19();
        l[1] = std::string(c.length, 'a');
        l[17] = std::string(c.length, 'd');
        // The limit of 80 applies to the joined path: 72 characters of directory plus the 9 of the
        // name make 81 and are refused, though neither part is too long alone.
        l[16] = std::string(c.length - 9, 'g');  // plus "TODAY.LOG"
        drop_info d = parse(join(l));
        EXPECT_EQ(std::string(d.alias), std::string(c.length < 80 ? c.length : 80, 'a')) << "names are cut to 80";
        EXPECT_EQ(d.data_dir_too_long, c.fits ? 0 : 1);
        EXPECT_EQ(std::string(d.data_dir), c.fits ? l[17] : "") << "paths are never cut";
        EXPECT_EQ(d.log_path_too_long, c.fits ? 0 : 1);
    }
    std::vector<std::string> l = lines19();
    l[1] = std::string(1000, 'a');
    drop_info d = parse(join(l));
    EXPECT_EQ(std::string(d.alias), std::string(80, 'a'));
    EXPECT_STREQ(d.real_name, "Nora Example");
}

TEST(DropFile, MissingFile) {
    scripted::reset();
    drop_info d;
    EXPECT_EQ(load_drop_file("chain.txt", &d), -1);
    scripted::put_file("chain.txt", join(lines19()));
    EXPECT_EQ(load_drop_file("chain.txt", &d), 0);
    EXPECT_STREQ(d.alias, "NIGHT OWL");
    // The file is still in place, so this failure comes from the read and not from a missing file.
    scripted::fail_next(scripted::READ);
    EXPECT_EQ(load_drop_file("chain.txt", &d), -1) << "a read error is no empty file";
}

}  // namespace
