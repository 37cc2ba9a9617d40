// The real program in Xvfb: start-up time and resting memory against a minimal
// Qt Widgets program, wake-ups at rest, and how long a slide takes with 1,000 plans.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/account_lock.h"
#include "plans/plan_file.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovalo::e2e::Box;
using tovalo::e2e::Clock;
using tovalo::e2e::COLLAPSED;
using tovalo::e2e::EXPANDED;
using tovalo::e2e::Rgb;
using tovalo::e2e::WindowGeometry;
using tovalo::e2e::XSession;

namespace {

void write_plans(const fs::path& file, int count)
{
    tovalo::PlanList plans;
    for (int i = 0; i < count; ++i)
        plans.push_back(
            {"第 " + std::to_string(i) + " 件事：整理书桌、回复邮件、准备周会材料", i % 4 == 0});
    std::ofstream(file, std::ios::binary) << tovalo::serialize_plans(plans);
}

long status_field(pid_t pid, const std::string& field, bool all_threads)
{
    long total = 0;
    std::vector<fs::path> files;
    if (all_threads) {
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            files.push_back(task.path() / "status");
    } else {
        files.push_back("/proc/" + std::to_string(pid) + "/status");
    }
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0)
                total += std::stol(line.substr(field.size() + 1));
        }
    }
    return total;
}

// The program as it was before the work measured, built by tools/bench.sh from
// an older commit (TOVALO_BEFORE_BINARY, its pictures in TOVALO_BEFORE_ASSETS):
// measured alternately with the current one, so that a regression shows in the
// same run. Nothing when it was not built.
std::optional<fs::path> install_before(const fs::path& temp)
{
    const char* binary = std::getenv("TOVALO_BEFORE_BINARY");
    const char* assets = std::getenv("TOVALO_BEFORE_ASSETS");
    std::error_code error;
    if (!binary || !*binary || !fs::is_regular_file(binary, error))
        return std::nullopt;
    const fs::path dir = temp / "before";
    fs::create_directories(dir);
    fs::copy_file(binary, dir / "tovalo", fs::copy_options::overwrite_existing);
    if (assets && *assets)
        fs::copy(assets, dir / "assets",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return dir;
}

// Where a process's resident memory lies, from /proc/PID/smaps, in KiB.
struct MemoryUse {
    long fonts = 0;     // font files' pages
    long stacks = 0;    // the threads' stacks, the main thread's included
    long anonymous = 0; // the heap, malloc's arenas, Qt's caches, the window's pixels
    long program = 0;   // the executable's own file
    long libraries = 0; // every other file
    long threads = 0;
    long total() const { return fonts + stacks + anonymous + program + libraries; }
};

MemoryUse memory_use(pid_t pid)
{
    MemoryUse use;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    const fs::path program = fs::read_symlink(proc + "/exe", error);
    for (const auto& task [[maybe_unused]] : fs::directory_iterator(proc + "/task", error))
        ++use.threads;
    // A thread's stack is one anonymous mapping of the default stack size (its
    // guard page is a mapping of its own).
    rlimit limit{};
    const long stack_kib = ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                               ? static_cast<long>(limit.rlim_cur / 1024)
                               : 8192;
    std::ifstream in(proc + "/smaps");
    std::string line;
    long* into = nullptr;
    while (std::getline(in, line)) {
        unsigned long start = 0, end = 0;
        char range_end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx%c", &start, &end, &range_end) == 3 &&
            range_end == ' ') {
            // address perms offset device inode [name]
            std::istringstream fields(line);
            std::string skip, name;
            for (int i = 0; i < 5; ++i)
                fields >> skip;
            std::getline(fields >> std::ws, name);
            const long size_kib = static_cast<long>((end - start) / 1024);
            const auto ends_with = [&](const char* tail) { return name.ends_with(tail); };
            if (ends_with(".ttc") || ends_with(".ttf") || ends_with(".otf") || ends_with(".pcf"))
                into = &use.fonts;
            else if (name == "[stack]" || (name.empty() && size_kib == stack_kib))
                into = &use.stacks;
            else if (name.empty() || name.starts_with("["))
                into = &use.anonymous;
            else if (fs::path(name) == program)
                into = &use.program;
            else
                into = &use.libraries;
        } else if (into && line.rfind("Rss:", 0) == 0) {
            *into += std::stol(line.substr(4));
        }
    }
    return use;
}

struct FirstUse {
    long rss_kib = -1; // VmRSS once the panel was out and back
    MemoryUse where;
};

// Memory after first use: the program started with the pointer away, the panel
// out once as a hand brings it (once it is built) and back, and a second of rest.
std::optional<FirstUse> first_use_once(XSession& session, const fs::path& program)
{
    session.move_pointer(100, 300);
    const pid_t pid = session.start_program(program);
    std::optional<FirstUse> result;
    if (session.wait_geometry(COLLAPSED, 10s)) {
        std::this_thread::sleep_for(500ms);
        session.glide_pointer(772, 114);
        const bool out = session.wait_geometry(EXPANDED, 3s);
        std::this_thread::sleep_for(300ms);
        session.glide_pointer(100, 300);
        if (out && session.wait_geometry(COLLAPSED, 3s)) {
            std::this_thread::sleep_for(1s);
            result = FirstUse{status_field(pid, "VmRSS", false), memory_use(pid)};
        }
    }
    session.stop_program();
    return result;
}

// Processor time used so far by the whole process, user and system, in ms.
double cpu_ms(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct LongText {
    double out_ms = -1; // pointer on the tab to the panel fully out
    double cpu = 0;     // processor time from launch to the panel out
    long peak_kib = 0;  // VmHWM
};

// One plan holding the text: how the panel comes out.
LongText long_text_once(XSession& session, const fs::path& app, const std::string& text)
{
    LongText result;
    const std::string file = tovalo::serialize_plans({{text, false}});
    // The program must take the plan, not set the file aside as damaged.
    const tovalo::ParseResult read = tovalo::parse_plans(file);
    if (read.status != tovalo::ParseStatus::Ok || read.plans.size() != 1) {
        std::fprintf(stderr, "a long text the program would not read\n");
        return result;
    }
    std::ofstream(app / "plans.json", std::ios::binary) << file;
    session.move_pointer(100, 300);
    const pid_t pid = session.start_program(app / "tovalo");
    if (!session.wait_geometry(COLLAPSED, 30s)) {
        session.stop_program();
        return result;
    }
    session.drain_events();
    const auto entered = Clock::now();
    session.move_pointer(772, 114);
    const auto seen = session.watch_geometry(EXPANDED, 30s);
    if (!seen.empty() && seen.back().second == EXPANDED)
        result.out_ms =
            std::chrono::duration<double, std::milli>(seen.back().first - entered).count();
    result.cpu = cpu_ms(pid);
    result.peak_kib = status_field(pid, "VmHWM", false);
    session.stop_program();
    return result;
}

// One line to the running program over its socket and its answer; any line but
// "show" changes nothing. The program answers from the same event loop as the
// pointer's events.
bool ping(const std::string& socket_path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socket_path.size() >= sizeof address.sun_path)
        return false;
    socket_path.copy(address.sun_path, socket_path.size());
    char answer[8];
    pollfd wait{fd, POLLIN, 0};
    const bool answered =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, "ping\n", 5, MSG_NOSIGNAL) == 5 && ::poll(&wait, 1, 5000) == 1 &&
        ::recv(fd, answer, sizeof answer, 0) > 0;
    ::close(fd);
    return answered;
}

// The lock in the session's runtime directory, whose note names the socket.
fs::path account_lock(XSession& session)
{
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(session.temp_dir() / "runtime", none)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("tovalo-") && name.ends_with(".lock"))
            return entry.path();
    }
    return {};
}

struct Waits {
    double after_map = -1; // the first 20 ms: accessibility's start, the first paint, the plans
    double building = -1;  // 20 to 1000 ms after it: the panel built in idle time
};

// The longest the program keeps an input waiting after its window is mapped,
// while it paints and then builds the panel in idle time: a ping every
// millisecond or so, each timed to its answer.
Waits longest_waits_once(XSession& session, const fs::path& program)
{
    session.drain_events();
    session.start_program(program);
    const auto mapped = session.wait_mapped(10s);
    Waits waits;
    std::string socket_path;
    while (mapped && Clock::now() < *mapped + 1000ms) {
        if (socket_path.empty()) {
            socket_path = tovalo::AccountLock::read_note(account_lock(session)).value_or("");
        } else {
            const auto asked = Clock::now();
            if (ping(socket_path)) {
                const double waited =
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                double& longest = asked < *mapped + 20ms ? waits.after_map : waits.building;
                longest = std::max(longest, waited);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    session.stop_program();
    return waits;
}

// × pressed and released to the end of the process: the panel out, the pointer
// moved onto × as a hand does.
std::optional<double> quit_once(XSession& session, const fs::path& program)
{
    session.move_pointer(100, 300);
    session.start_program(program);
    if (!session.wait_geometry(COLLAPSED, 10s))
        return std::nullopt;
    std::this_thread::sleep_for(300ms);
    session.glide_pointer(772, 114);
    session.wait_geometry(EXPANDED, 3s);
    std::this_thread::sleep_for(200ms);
    session.glide_pointer(700, 200);
    const auto shot = session.snapshot();
    const Box cross = shot ? shot->find(Rgb{0x5f, 0x63, 0x68}, Box{300, 0, 399, 120}) : Box{};
    if (cross.empty())
        return std::nullopt;
    session.glide_pointer(EXPANDED.x + cross.cx(), EXPANDED.y + cross.cy());
    std::this_thread::sleep_for(100ms);
    session.button(true);
    session.button(false);
    const auto released = Clock::now();
    if (!session.wait_program_exit(5s))
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - released).count();
}

// A start that failed counts as NaN: left out.
double median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v != v; }),
                 values.end());
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of one program's figure against another's in the same round: the
// machine's slower and faster spells, seconds long, fall on both.
double paired(const std::vector<double>& a, const std::vector<double>& b, bool difference)
{
    std::vector<double> each;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        each.push_back(difference ? a[i] - b[i] : a[i] / b[i]);
    return median(each);
}

struct Start {
    double ms;         // launch to the window mapped
    double painted_ms; // launch to its first pixels on the screen
    long rss_kib;
};

// Launch to mapped window, and to its first paint: the moment the screen where
// the tab appears first shows something else than before the launch (Xvfb
// composites nothing, so a window's pixels are on the screen once drawn); then
// the resident set after settle (the panel is built about 100 ms after the map).
std::optional<Start> start_once(XSession& session, const fs::path& program,
                                std::chrono::milliseconds settle, MemoryUse* where = nullptr)
{
    session.drain_events();
    const auto area = [&] {
        return session.screen(COLLAPSED.x, COLLAPSED.y, COLLAPSED.width, COLLAPSED.height);
    };
    const auto before = area();
    const auto launched = Clock::now();
    const pid_t pid = session.start_program(program);
    const auto mapped = session.wait_mapped(10s);
    if (!mapped || !before)
        return std::nullopt;
    std::optional<Clock::time_point> painted;
    while (!painted && Clock::now() < *mapped + 2s) {
        const auto now = area();
        if (now && now->pixels != before->pixels)
            painted = Clock::now();
        else
            std::this_thread::sleep_for(200us);
    }
    std::this_thread::sleep_for(settle);
    const long rss = status_field(pid, "VmRSS", false);
    if (where)
        *where = memory_use(pid);
    session.stop_program();
    if (!painted)
        return std::nullopt;
    const auto since_launch = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - launched).count();
    };
    return Start{since_launch(*mapped), since_launch(*painted), rss};
}

// One line of the table: the figure now, the same figure of the program as it
// was before (measured in the same run, alternately), and the goal.
void row(const char* what, const std::string& value, const std::string& goal,
         const std::string& before = "")
{
    std::printf("| %-52s | %14s | %14s | %-22s |\n", what, value.c_str(), before.c_str(),
                goal.c_str());
}

std::string fmt(double value, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

std::string ratio(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f x", value);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    // "startup": the start-up table alone, for trying a change quickly.
    const bool startup_only = argc > 2 && std::string(argv[2]) == "startup";
    XSession session(800, 600, false);
    if (!session.ok()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const fs::path app = session.install_program();
    const fs::path baseline = session.temp_dir() / "baseline" / "baseline_window";
    fs::create_directories(baseline.parent_path());
    fs::copy_file(BASELINE_BINARY, baseline);
    session.move_pointer(100, 300);

    const std::optional<fs::path> old_app = install_before(session.temp_dir());
    const fs::path before_dir = old_app.value_or(fs::path());

    // Start-up, alternating the programs so that all see the same machine; four
    // times as many starts as the other measures take (61 of each by default):
    // the machine's noise in a median of 31 was as large as the difference
    // looked for, a few per cent.
    struct Starts {
        std::vector<double> ms, paint_ms;
        void add(const std::optional<Start>& s)
        {
            ms.push_back(s ? s->ms : NAN);
            paint_ms.push_back(s ? s->painted_ms : NAN);
        }
    };
    Starts base_starts, app_starts, big_starts, before_starts, before_big_starts;
    struct Case {
        fs::path dir; // empty: the bare window
        int plans;
        Starts* into;
    };
    std::vector<Case> cases{
        {fs::path(), 0, &base_starts}, {app, 100, &app_starts}, {app, 10000, &big_starts}};
    if (old_app)
        cases.insert(cases.end(),
                     {{*old_app, 100, &before_starts}, {*old_app, 10000, &before_big_starts}});
    start_once(session, baseline, 100ms); // warm the caches for everyone
    // A fixed shuffle of each round: a start never always follows the same
    // program's end (a note's end writes its files; the bare window's writes
    // nothing), and every start begins with the disk's writes done.
    std::minstd_rand shuffle(45);
    for (int i = 0; i < 4 * runs + 1; ++i) {
        std::shuffle(cases.begin(), cases.end(), shuffle);
        for (const Case& c : cases) {
            if (!c.dir.empty())
                write_plans(c.dir / "plans.json", c.plans);
            ::sync();
            std::this_thread::sleep_for(50ms);
            c.into->add(start_once(session, c.dir.empty() ? baseline : c.dir / "tovalo", 100ms));
        }
    }
    const std::vector<double>&base_ms = base_starts.ms, &app_ms = app_starts.ms,
          &big_ms = big_starts.ms;
    const std::vector<double>&base_paint_ms = base_starts.paint_ms,
          &app_paint_ms = app_starts.paint_ms, &big_paint_ms = big_starts.paint_ms;
    const double base = median(base_ms), started = median(app_ms), big = median(big_ms);
    const double before_started = median(before_starts.ms),
                 before_big = median(before_big_starts.ms);
    const double base_paint = median(base_paint_ms), app_paint = median(app_paint_ms);
    const double before_paint = median(before_starts.paint_ms);
    // A figure of the program before, where it was measured.
    const auto then = [&](bool measured, const std::string& text) {
        return old_app && measured ? text : std::string(old_app ? "failed" : "");
    };
    const char* label = std::getenv("TOVALO_BEFORE_LABEL");
    const std::string before_head =
        old_app ? std::string("before ") + (label && *label ? label : "") : std::string("");
    std::printf("| %-52s | %14s | %14s | %-22s |\n", "measure", "median, now", before_head.c_str(),
                "goal");
    std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(16, '-').c_str(),
                std::string(16, '-').c_str(), std::string(24, '-').c_str());
    row("start-up, baseline (launch to mapped window)", fmt(base, "ms"), "");
    row("start-up, Tovalo with 100 plans", fmt(started, "ms"), "<= " + fmt(base, "ms") + " (1.0x)",
        then(!before_starts.ms.empty(), fmt(before_started, "ms")));
    row("start-up ratio to baseline (median of the rounds')",
        ratio(paired(app_starts.ms, base_ms, false)), "<= 1.0 x",
        then(!before_starts.ms.empty(), ratio(paired(before_starts.ms, base_ms, false))));
    row("start-up, Tovalo with 10,000 plans", fmt(big, "ms"), "",
        then(!before_big_starts.ms.empty(), fmt(before_big, "ms")));
    row("  its ratio to baseline (median of the rounds')",
        ratio(paired(big_starts.ms, base_ms, false)), "<= 1.0 x",
        then(!before_big_starts.ms.empty(), ratio(paired(before_big_starts.ms, base_ms, false))));
    row("  10,000 plans against 100 (median of the rounds')",
        fmt(paired(big_starts.ms, app_starts.ms, true), "ms"), "<= 1 ms",
        then(!before_big_starts.ms.empty(),
             fmt(paired(before_big_starts.ms, before_starts.ms, true), "ms")));
    row("first paint, baseline (launch to its pixels on screen)", fmt(base_paint, "ms"), "");
    row("first paint, Tovalo with 100 plans", fmt(app_paint, "ms"), "",
        then(!before_starts.paint_ms.empty(), fmt(before_paint, "ms")));
    row("  its ratio to baseline (median of the rounds')",
        ratio(paired(app_paint_ms, base_paint_ms, false)), "<= 1.2 x",
        then(!before_starts.paint_ms.empty(),
             ratio(paired(before_starts.paint_ms, base_paint_ms, false))));
    row("first paint, Tovalo with 10,000 plans", fmt(median(big_paint_ms), "ms"), "",
        then(!before_big_starts.paint_ms.empty(), fmt(median(before_big_starts.paint_ms), "ms")));
    row("  its ratio to baseline (median of the rounds')",
        ratio(paired(big_paint_ms, base_paint_ms, false)), "<= 1.2 x");
    if (startup_only) {
        std::printf("\nstart-up: %zu starts of each program, alternating\n", base_ms.size());
        return 0;
    }
    // Resting memory, once everything has settled.
    std::vector<double> base_rss, app_rss;
    write_plans(app / "plans.json", 100);
    for (int i = 0; i < std::min(runs, 5); ++i) {
        if (auto s = start_once(session, baseline, 700ms))
            base_rss.push_back(static_cast<double>(s->rss_kib));
        if (auto s = start_once(session, app / "tovalo", 700ms))
            app_rss.push_back(static_cast<double>(s->rss_kib));
    }

    // How long an input may wait while the panel is built in idle time.
    write_plans(app / "plans.json", 100);
    std::vector<double> wait_after_map, wait_building;
    for (int i = 0; i < std::min(runs, 9); ++i) {
        const Waits waits = longest_waits_once(session, app / "tovalo");
        wait_after_map.push_back(waits.after_map);
        wait_building.push_back(waits.building);
    }

    // The minimal Chinese panel, for memory after first use.
    const fs::path baseline_panel = session.temp_dir() / "baseline" / "baseline_panel";
    fs::copy_file(BASELINE_PANEL_BINARY, baseline_panel);
    std::vector<double> panel_rss;
    MemoryUse panel_where;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        if (auto s = start_once(session, baseline_panel, 700ms, &panel_where))
            panel_rss.push_back(static_cast<double>(s->rss_kib));
    }
    // Memory after first use, the program now and before, alternately.
    std::vector<double> used_rss, before_used_rss;
    MemoryUse used_where;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        write_plans(app / "plans.json", 100);
        if (const auto used = first_use_once(session, app / "tovalo")) {
            used_rss.push_back(static_cast<double>(used->rss_kib));
            used_where = used->where;
        }
        if (old_app) {
            write_plans(*old_app / "plans.json", 100);
            if (const auto used = first_use_once(session, *old_app / "tovalo"))
                before_used_rss.push_back(static_cast<double>(used->rss_kib));
        }
    }

    // Wake-ups at rest.
    write_plans(app / "plans.json", 100);
    const pid_t pid = session.start_program(app / "tovalo");
    session.wait_geometry(COLLAPSED, 10s);
    std::this_thread::sleep_for(1s);
    long before = status_field(pid, "voluntary_ctxt_switches", true);
    std::this_thread::sleep_for(10s);
    const long idle_collapsed = status_field(pid, "voluntary_ctxt_switches", true) - before;
    session.move_pointer(772, 114);
    session.wait_geometry(EXPANDED, 3s);
    session.move_pointer(600, 300);
    std::this_thread::sleep_for(1s);
    before = status_field(pid, "voluntary_ctxt_switches", true);
    std::this_thread::sleep_for(10s);
    const long idle_expanded = status_field(pid, "voluntary_ctxt_switches", true) - before;
    const long rss_expanded = status_field(pid, "VmRSS", false);
    session.move_pointer(100, 300);
    session.wait_geometry(COLLAPSED, 3s);
    session.stop_program();

    // Slides with 1,000 and with 10,000 plans: from the first step seen to the
    // target; and how soon the first step follows the pointer.
    struct Slides {
        std::vector<double> out_ms, back_ms, reaction_ms;
    };
    const auto slides_with = [&](int plans) {
        Slides result;
        write_plans(app / "plans.json", plans);
        session.start_program(app / "tovalo");
        session.wait_geometry(COLLAPSED, 10s);
        // As a hand comes later than the panel's building, which ends about 100 ms
        // after the map.
        std::this_thread::sleep_for(500ms);
        const auto slide = [&](const WindowGeometry& target, std::vector<double>& into,
                               std::optional<Clock::time_point> entered = std::nullopt) {
            const auto seen = session.watch_geometry(target, 5s);
            if (!seen.empty() && seen.back().second == target) {
                into.push_back(std::chrono::duration<double, std::milli>(seen.back().first -
                                                                         seen.front().first)
                                   .count());
                if (entered)
                    result.reaction_ms.push_back(
                        std::chrono::duration<double, std::milli>(seen.front().first - *entered)
                            .count());
            }
        };
        for (int i = 0; i < runs; ++i) {
            session.drain_events();
            session.move_pointer(772, 114);
            slide(EXPANDED, result.out_ms, Clock::now());
            session.move_pointer(100, 300);
            slide(COLLAPSED, result.back_ms);
        }
        session.stop_program();
        return result;
    };
    const Slides slides = slides_with(1000);
    const Slides big_slides = slides_with(10000);
    const std::vector<double>& out_ms = slides.out_ms;
    const std::vector<double>& back_ms = slides.back_ms;
    const std::vector<double>& reaction_ms = slides.reaction_ms;

    // A second start, as a shortcut key bound to the program makes one: from
    // launching it to the running copy's panel fully out.
    std::vector<double> second_start_ms;
    write_plans(app / "plans.json", 100);
    session.move_pointer(100, 300);
    session.start_program(app / "tovalo");
    session.wait_geometry(COLLAPSED, 10s);
    for (int i = 0; i < runs; ++i) {
        session.drain_events();
        const auto launched = Clock::now();
        session.start_another(app / "tovalo");
        const auto seen = session.watch_geometry(EXPANDED, 5s);
        if (!seen.empty() && seen.back().second == EXPANDED)
            second_start_ms.push_back(
                std::chrono::duration<double, std::milli>(seen.back().first - launched).count());
        session.key("Escape");
        session.wait_geometry(COLLAPSED, 3s);
    }
    session.stop_program();

    // Enormous texts: one plan of a million characters with and without spaces,
    // and one of 50 MB.
    // A million whole characters, Chinese words between Latin ones. Cut inside a
    // character, the text would be no valid UTF-8 and the program would set the
    // file aside unread.
    const std::vector<std::string> pattern = {"整", "理", " ", "b", "o", "o", "k", "s", " "};
    std::string spaced;
    for (std::size_t i = 0; i < 1000000; ++i)
        spaced += pattern[i % pattern.size()];
    const LongText with_spaces = long_text_once(session, app, spaced);
    const LongText without_spaces = long_text_once(session, app, std::string(1000000, 'x'));
    const LongText huge = long_text_once(session, app, std::string(50u << 20, 'y'));

    // A plan file of 100 MB: start-up time and memory; the file is set aside.
    write_plans(app / "plans.json", 900000);
    const double file_mb = static_cast<double>(fs::file_size(app / "plans.json")) / 1e6;
    session.drain_events();
    const auto launched = Clock::now();
    const pid_t big_pid = session.start_program(app / "tovalo");
    const auto big_mapped = session.wait_mapped(30s);
    const double big_file_ms =
        big_mapped ? std::chrono::duration<double, std::milli>(*big_mapped - launched).count() : -1;
    std::this_thread::sleep_for(700ms);
    const long big_file_peak = status_field(big_pid, "VmHWM", false);
    session.stop_program();
    for (const auto& entry : fs::directory_iterator(app))
        if (entry.path().filename().string().starts_with("plans.json"))
            fs::remove(entry.path());

    // × to the end of the process, with 100 and with 1,000 plans.
    std::vector<double> quit_ms, big_quit_ms;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        write_plans(app / "plans.json", 100);
        if (const auto q = quit_once(session, app / "tovalo"))
            quit_ms.push_back(*q);
        write_plans(app / "plans.json", 1000);
        if (const auto q = quit_once(session, app / "tovalo"))
            big_quit_ms.push_back(*q);
    }

    const double panel = median(panel_rss), used = median(used_rss);
    const double before_used = median(before_used_rss);
    row("resident set, baseline", fmt(median(base_rss) / 1024, "MiB"), "");
    // 700 ms after the map the panel is built (it is ready about 100 ms after it).
    row("resident set, Tovalo with 100 plans, 700 ms after start",
        fmt(median(app_rss) / 1024, "MiB"), "");
    row("resident set, minimal Chinese panel (baseline_panel)", fmt(panel / 1024, "MiB"), "");
    row("resident set after first use (panel out, then back)", fmt(used / 1024, "MiB"),
        "<= " + fmt(1.1 * panel / 1024, "MiB") + " (1.1x)",
        then(!before_used_rss.empty(), fmt(before_used / 1024, "MiB")));
    row("  its ratio to the minimal Chinese panel", ratio(used / panel), "<= 1.1 x",
        then(!before_used_rss.empty(), ratio(before_used / panel)));
    row("resident set, Tovalo, panel out, after 10 s at rest", fmt(rss_expanded / 1024.0, "MiB"),
        "");
    row("longest wait of an input, 20 ms to 1 s after the map", fmt(median(wait_building), "ms"),
        "a few ms");
    row("  the same, worst run",
        fmt(*std::max_element(wait_building.begin(), wait_building.end()), "ms"), "");
    row("longest wait of an input, first 20 ms after the map", fmt(median(wait_after_map), "ms"),
        "");
    row("voluntary context switches in 10 s, collapsed", std::to_string(idle_collapsed), "0");
    row("voluntary context switches in 10 s, expanded", std::to_string(idle_expanded), "0");
    row("slide out with 1,000 plans, first step to target", fmt(median(out_ms), "ms"), "<= 115 ms");
    row("slide back with 1,000 plans, first step to target", fmt(median(back_ms), "ms"),
        "<= 115 ms");
    row("slide out with 10,000 plans", fmt(median(big_slides.out_ms), "ms"), "<= 115 ms");
    row("slide back with 10,000 plans", fmt(median(big_slides.back_ms), "ms"), "<= 115 ms");
    row("pointer on the tab to first step, first time (panel built)",
        fmt(reaction_ms.empty() ? 0 : reaction_ms.front(), "ms"), "<= 5 ms");
    row("pointer on the tab to first step, later times",
        fmt(median(std::vector<double>(reaction_ms.begin() + (reaction_ms.empty() ? 0 : 1),
                                       reaction_ms.end())),
            "ms"),
        "<= 5 ms");
    row("slowest slide of all",
        fmt(std::max(out_ms.empty() ? 0 : *std::max_element(out_ms.begin(), out_ms.end()),
                     back_ms.empty() ? 0 : *std::max_element(back_ms.begin(), back_ms.end())),
            "ms"),
        "<= 130 ms");
    row("second start to the panel fully out, first time (panel built)",
        fmt(second_start_ms.empty() ? -1 : second_start_ms.front(), "ms"), "<= 300 ms");
    row("second start to the panel fully out, later times",
        fmt(median(std::vector<double>(second_start_ms.begin() + (second_start_ms.empty() ? 0 : 1),
                                       second_start_ms.end())),
            "ms"),
        "<= 300 ms");
    row("x released to the end of the process, 100 plans", fmt(median(quit_ms), "ms"), "<= 300 ms");
    row("x released to the end of the process, 1,000 plans", fmt(median(big_quit_ms), "ms"),
        "<= 300 ms");
    const auto long_row = [](const char* what, const LongText& t) {
        row(what, fmt(t.out_ms, "ms"), "<= 200 ms");
        row("  processor time, launch to panel out", fmt(t.cpu, "ms"), "");
        row("  peak resident set", fmt(static_cast<double>(t.peak_kib) / 1024, "MiB"), "");
    };
    long_row("one plan of 1,000,000 characters with spaces: out", with_spaces);
    long_row("one plan of 1,000,000 characters, no space: out", without_spaces);
    long_row("one plan of 50 MB: pointer on the tab to panel out", huge);
    char what[96];
    std::snprintf(what, sizeof what, "start-up with a %.0f MB plan file (set aside)", file_mb);
    row(what, fmt(big_file_ms, "ms"), "");
    row("  its peak resident set", fmt(static_cast<double>(big_file_peak) / 1024, "MiB"), "");
    std::printf("\n%d runs each; start-up: %zu starts of each program, alternating; slides: %zu "
                "out, %zu back; after first use: %zu starts\n",
                runs, base_ms.size(), out_ms.size(), back_ms.size(), used_rss.size());
    if (!old_app)
        std::printf("no program from before to compare with (tools/bench.sh builds it)\n");
    // Where the memory after first use lies, against the minimal panel.
    const auto kib = [](long value) { return std::to_string(value); };
    std::printf("\nresident KiB after first use, Tovalo / minimal panel: fonts %s / %s; thread "
                "stacks %s / %s (%ld / %ld threads); heap and other anonymous memory %s / %s; "
                "the program's own file %s / %s; libraries and other files %s / %s; the watch on "
                "the plan file is kernel memory (inotify), outside these\n",
                kib(used_where.fonts).c_str(), kib(panel_where.fonts).c_str(),
                kib(used_where.stacks).c_str(), kib(panel_where.stacks).c_str(), used_where.threads,
                panel_where.threads, kib(used_where.anonymous).c_str(),
                kib(panel_where.anonymous).c_str(), kib(used_where.program).c_str(),
                kib(panel_where.program).c_str(), kib(used_where.libraries).c_str(),
                kib(panel_where.libraries).c_str());
    return 0;
}
