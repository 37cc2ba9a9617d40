/*
 * Table tests for the login_entry string functions, with no files touched. exec_argument quotes a
 * path for a desktop entry's Exec key; desktop_entry builds a whole entry. started_program and
 * starts read an entry back and decide whether it launches a given executable. run_command and
 * run_command_starts do the same for a Windows Run value, and name_for gives each program folder
 * its own entry name. Round trips check that what desktop_entry writes is what starts and
 * started_program read back.
 */
#include "app/login_entry.h"

#include <gtest/gtest.h>

namespace le = tovalo::login_entry;

TEST(LoginEntry, ExecQuotesThePathAsTheDesktopEntryRulesSay)
{
    struct Case {
        const char* path;
        std::optional<std::string> exec;
    };
    // Example: /home/u/a\b is quoted to a\\b, and the string escaping doubles each backslash
    // again, giving a\\\\b; a newline or tab in the path gives nullopt, and no Exec is written.
    const Case cases[] = {
        {"/opt/tovalo/tovalo", R"("/opt/tovalo/tovalo")"},
        {"/home/u/我的 计划/tovalo", R"("/home/u/我的 计划/tovalo")"},
        {"/home/u/100%/tovalo", R"("/home/u/100%%/tovalo")"},
        // Quoting escapes '"', '`', '$' and '\'; the string value then doubles every '\'.
        {R"(/home/u/a"b/tovalo)", R"("/home/u/a\\"b/tovalo")"},
        {"/home/u/a`b/tovalo", R"("/home/u/a\\`b/tovalo")"},
        {"/home/u/$HOME/tovalo", R"("/home/u/\\$HOME/tovalo")"},
        {R"(/home/u/a\b/tovalo)", R"("/home/u/a\\\\b/tovalo")"},
        {"/home/u/a'b;c&d/tovalo", R"("/home/u/a'b;c&d/tovalo")"},
        {"/home/u/a\nb/tovalo", std::nullopt},
        {"/home/u/a\tb/tovalo", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(le::exec_argument(c.path), c.exec);
    }
}

TEST(LoginEntry, AnEntryWrittenForAPathStartsThatPath)
{
    // Paths full of characters that desktop-entry quoting or a shell treat specially must come
    // back unchanged from started_program.
    for (const char* exe : {"/opt/tovalo/tovalo", "/home/u/我的 计划 100%/tovalo",
                            R"(/tmp/"q" `b` $x \y %% 'z'/tovalo)", "/a b/c  d/tovalo",
                            "/tmp/eq=a%b/tovalo", "/tmp/-x;&|#~*?[]/tovalo"}) {
        SCOPED_TRACE(exe);
        const auto entry = le::desktop_entry(exe, "/x/assets/mascot_crayfish_72.png");
        ASSERT_TRUE(entry);
        EXPECT_EQ(le::started_program(*entry), exe);
        EXPECT_TRUE(le::starts(*entry, exe));
        EXPECT_NE(entry->find("Name=Tovalo 待办便签\n"), std::string::npos);
        EXPECT_NE(entry->find("Icon=/x/assets/mascot_crayfish_72.png\n"), std::string::npos);
    }
    // A path with a newline yields no entry at all.
    EXPECT_FALSE(le::desktop_entry("/a\nb/tovalo", "/x.png"));
    // GLib looks for the program before it reads %% as %: nice is what it
    // finds, and it runs the path as it is, a '=' in it too (env would take it
    // for a variable).
    for (const char* exe : {"/u/100%/tovalo", "/u/eq=a%b/tovalo", R"(/u/q"q/tovalo)"}) {
        SCOPED_TRACE(exe);
        const auto entry = le::desktop_entry(exe, "/i.png");
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->find("\nExec=nice -n 0 \""), std::string::npos) << *entry;
        EXPECT_EQ(le::started_program(*entry), exe);
    }
    // Even a path with no special character is written after "nice -n 0".
    EXPECT_NE(
        le::desktop_entry("/u/a b/tovalo", "/i.png")->find("\nExec=nice -n 0 \"/u/a b/tovalo\"\n"),
        std::string::npos);
}

TEST(LoginEntry, OnlyAnEntryThatStartsThisVeryExecutableCounts)
{
    const std::string exe = "/home/u/my notes/tovalo";
    const auto entry = [](const std::string& lines) { return "[Desktop Entry]\n" + lines; };
    struct Case {
        const char* name;
        std::string entry;
        bool starts;
    };
    // Paths are compared after removing doubled slashes, "." and ".." steps. Quoting or an escaped
    // space keeps the path one argument, while a bare space splits it. A leading env with
    // assignments and field codes after the path are passed over. A bare name, Hidden=true,
    // GNOME's enabled=false, an action's Exec and a localized Exec key do not count; CRLF line
    // ends do.
    const Case cases[] = {
        {"written here", *le::desktop_entry(exe, "/i.png"), true},
        {"folder moved away", *le::desktop_entry("/home/u/old notes/tovalo", "/i.png"), false},
        {"folder copied", *le::desktop_entry("/media/stick/my notes/tovalo", "/i.png"), false},
        {"another program in the folder", entry(R"(Exec="/home/u/my notes/tovalo2")"), false},
        {"the folder itself", entry(R"(Exec="/home/u/my notes")"), false},
        {"doubled and dot components", entry(R"(Exec="/home/u//my notes/./tovalo")"), true},
        {"a step out and back", entry(R"(Exec="/home/u/x/../my notes/tovalo")"), true},
        {"single quotes", entry("Exec='/home/u/my notes/tovalo'"), true},
        {"an escaped space", entry(R"(Exec=/home/u/my\\ notes/tovalo)"), true},
        {"unquoted, split at the space", entry("Exec=/home/u/my notes/tovalo"), false},
        {"spaces around =", entry(R"(Exec = "/home/u/my notes/tovalo")"), true},
        {"a field code after it", entry(R"(Exec="/home/u/my notes/tovalo" %U)"), true},
        {"through env", entry(R"(Exec=env QT_SCALE_FACTOR=2 "/home/u/my notes/tovalo")"), true},
        {"a bare name, looked up on PATH", entry("Exec=tovalo"), false},
        {"no Exec", entry("Name=Tovalo"), false},
        {"hidden", entry("Hidden=true\nExec=\"/home/u/my notes/tovalo\""), false},
        {"switched off in GNOME",
         entry("Exec=\"/home/u/my notes/tovalo\"\nX-GNOME-Autostart-enabled=false"), false},
        {"switched on in GNOME",
         entry("Exec=\"/home/u/my notes/tovalo\"\nX-GNOME-Autostart-enabled=true"), true},
        {"Exec of an action only",
         "[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=\"/home/u/my notes/tovalo\"\n",
         false},
        {"a localized key is another key", entry("Exec[zh_CN]=\"/home/u/my notes/tovalo\""), false},
        {"CRLF line ends", "[Desktop Entry]\r\nExec=\"/home/u/my notes/tovalo\"\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(le::starts(c.entry, exe), c.starts);
    }
}

TEST(LoginEntry, ARunValueStartsThisExecutableWhateverItsCaseAndSeparators)
{
    const std::wstring exe = L"C:\\Users\\张三\\我的 计划\\tovalo.exe";
    // The Run value is the path in double quotes.
    EXPECT_EQ(le::run_command(exe), L"\"C:\\Users\\张三\\我的 计划\\tovalo.exe\"");
    struct Case {
        const char* name;
        std::wstring command;
        bool starts;
    };
    // Matching ignores case and slash direction, resolves "." and "..", accepts the path with or
    // without quotes and ignores arguments after it; an empty command matches nothing.
    const Case cases[] = {
        {"written here", le::run_command(exe), true},
        {"other case, forward slashes", L"\"c:/users/张三/我的 计划/TOVALO.EXE\"", true},
        {"with an argument", L"\"C:\\Users\\张三\\我的 计划\\tovalo.exe\" /x", true},
        {"unquoted", L"C:\\Users\\张三\\我的 计划\\tovalo.exe", true},
        {"a dot and a step back", L"\"C:\\Users\\张三\\x\\..\\我的 计划\\.\\tovalo.exe\"", true},
        {"folder moved", L"\"D:\\我的 计划\\tovalo.exe\"", false},
        {"another program", L"\"C:\\Users\\张三\\我的 计划\\other.exe\"", false},
        {"empty", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(le::run_command_starts(c.command, exe), c.starts);
    }
}

TEST(LoginEntry, EachProgramFolderHasAnEntryOfItsOwn)
{
    const std::string a = le::name_for("/home/u/a");
    EXPECT_EQ(a, le::name_for("/home/u/a"));
    EXPECT_NE(a, le::name_for("/home/u/b"));
    // The name is "tovalo-" (7 characters) followed by 16 more, 23 in all, and the same folder
    // always gives the same name.
    EXPECT_EQ(a.size(), 7 + 16u);
    EXPECT_EQ(a.rfind("tovalo-", 0), 0u);
}
