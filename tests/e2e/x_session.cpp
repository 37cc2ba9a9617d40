/*
 * Provides end-to-end test sessions in which the program under test runs on a private X display. A
 * constructor starts an Xvfb server, or Xephyr nested inside an outer Xvfb. It can then start a
 * window manager, or a Wayland compositor whose XWayland becomes the program's display while the
 * Xvfb stays as the screen that receives input. spawn starts every helper and program with this
 * session's environment and logs each one's output in the temporary folder. The query, event and
 * input methods then read windows and pixels through `_x`, and send pointer and key input through
 * `_input` whenever a compositor sits in front. The destructor ends the processes in dependency
 * order and then removes the folder.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace tovalo::e2e {

namespace {

// Installed by start_x in place of Xlib's default handler, which ends the process. Returning 0
// discards errors such as BadWindow, raised when a window listed a moment earlier has since been
// destroyed.
int ignore_x_errors(Display*, XErrorEvent*)
{
    return 0;
} // windows come and go

// The connections `_x` and `_input` are kept untyped, so each use casts them back here.
Display* dpy(void* x)
{
    return static_cast<Display*>(x);
}

// Copies this process's environment without five display and runtime variables, then sets DISPLAY,
// XDG_RUNTIME_DIR and XDG_DATA_HOME again. QT_QPA_PLATFORM is not set again, and WAYLAND_DISPLAY
// returns only through `_session_env`. For a runtime of /tmp/tovalo-e2e-abc/runtime, the data home
// is /tmp/tovalo-e2e-abc/data.
std::vector<std::string> environment(const std::string& display, const fs::path& runtime)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=") ||
            entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("XDG_DATA_HOME="))
            continue;
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // Plans rescued at the end of a run stay in the session's own folder.
    env.push_back("XDG_DATA_HOME=" + (runtime.parent_path() / "data").string());
    return env;
}

// A connection of this process alone: the programs it starts (a compositor
// among them, which hands its descriptors on) never share it.
Display* open_display(const std::string& name)
{
    // With close-on-exec set, no child forked by spawn keeps a copy of this socket after exec.
    Display* d = XOpenDisplay(name.c_str());
    if (d)
        fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    return d;
}

// Reports a window manager only when the root carries _NET_SUPPORTING_WM_CHECK with exactly one
// window value. The referenced window is not itself checked. Passing True for only_if_exists
// returns None when no client ever interned the atom, so no property read is needed then.
bool has_wm(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

namespace {

// Reads from fd until a line ends or the deadline passes.
std::string read_line(int fd, Clock::time_point end)
{
    // Polls in 50 ms slices. It returns the text before the first newline, or everything read if
    // end of file, a read error or the deadline comes first. Bytes after that newline are
    // discarded.
    std::string text;
    pollfd pfd{fd, POLLIN, 0};
    while (Clock::now() < end && text.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 50) > 0) {
            char buffer[256];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return text.substr(0, text.find('\n'));
}

// Creates the parent folders first, and does nothing when the file cannot be opened.
void write_text(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
}

} // namespace

// Returns the bounding box of every pixel equal to colour inside area, with area clamped to the
// image. With no match, left and top stay at 1<<20 and right and bottom at -1, so right < left
// marks an empty result. Matches at (3,5) and (7,2) give {3,2,7,5}.
Box Snapshot::find(Rgb colour, Box area) const
{
    Box box{1 << 20, 1 << 20, -1, -1};
    for (int y = std::max(0, area.top); y <= std::min(height - 1, area.bottom); ++y) {
        for (int x = std::max(0, area.left); x <= std::min(width - 1, area.right); ++x) {
            if (at(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// Lists vertical runs of colour in column x that are at least min_length long, each as a
// one-pixel-wide Box.
std::vector<Box> Snapshot::runs_in_column(int x, Rgb colour, int min_length) const
{
    std::vector<Box> runs;
    int start = -1;
    // y runs one past the last row, and that row counts as a non-match, so a run touching the
    // bottom edge still closes. With height 10, matches at rows 6–9 and min_length 3, the run
    // closes at y=10 with length 4 and gives Box{x,6,x,9}.
    for (int y = 0; y <= height; ++y) {
        const bool match = y < height && at(x, y) == colour;
        if (match && start < 0)
            start = y;
        if (!match && start >= 0) {
            if (y - start >= min_length)
                runs.push_back(Box{x, start, x, y - 1});
            start = -1;
        }
    }
    return runs;
}

// A missing or unreadable file yields an empty string, which the polling callers treat as "not
// there yet".
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests condition before the clock, so it is always evaluated at least once, even with a zero
// deadline. Between tries it sleeps 2 ms.
bool wait_until(const std::function<bool()>& condition, milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// When no connection could be opened, returns without setting `_ok`. A true window_manager means
// Openbox.
XSession::XSession(int width, int height, bool window_manager, Server server)
{
    start_x(width, height, server);
    if (!_x)
        return;
    _ok = !window_manager || start_window_manager(WindowManager::Openbox);
}

XSession::XSession(int width, int height, WindowManager window_manager)
{
    start_x(width, height, Server::Xvfb);
    if (!_x)
        return;
    _ok = window_manager == WindowManager::Bare || start_window_manager(window_manager);
}

// `MARGIN` pixels are added to each side of the Xvfb so that the pointer can start outside the
// compositor's window.
XSession::XSession(int width, int height, Compositor compositor)
{
    // A margin beside the compositor's window, from which the pointer enters it.
    start_x(width + MARGIN, height + MARGIN, Server::Xvfb);
    if (!_x)
        return;
    // That Xvfb is what the user sees and touches; the program's display comes
    // with the compositor.
    _input = std::exchange(_x, nullptr);
    // From here on, the Xvfb's connection, name and pid live in `_input`, `_input_display` and
    // `_host`. `_x`, `_display` and `_xvfb` are then set by start_compositor, or are left empty,
    // so end_server finds no `_xvfb` to end in this mode.
    _input_display = _display;
    _host = std::exchange(_xvfb, -1);
    _ok = start_compositor(width, height, compositor);
}

// Sets the error handler, creates the temporary folder, starts the server or servers, and opens
// `_x`. On any failure it returns with `_x` null, which the constructors test.
void XSession::start_x(int width, int height, Server server)
{
    XSetErrorHandler(ignore_x_errors);
    char pattern[] = "/tmp/tovalo-e2e-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    _temp = pattern;
    fs::create_directories(_temp / "runtime");
    // Replacing the permissions with owner_all leaves the runtime folder at mode 0700. The XDG
    // base directory rules expect the runtime directory to be private to its owner.
    fs::permissions(_temp / "runtime", fs::perms::owner_all);

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (server == Server::Xvfb) {
        // "-displayfd 3" works with spawn, which moves the pipe's write end to descriptor 3 in the
        // child.
        _display = start_server({"Xvfb", "-displayfd", "3", "-screen", "0", size + "x24",
                                 "-nolisten", "tcp", "-noreset"},
                                _xvfb);
    } else {
        // Xephyr's screen can change its size through RandR; it shows inside an
        // Xvfb large enough for every size the tests choose.
        _display = start_server({"Xvfb", "-displayfd", "3", "-screen", "0", "2048x1536x24",
                                 "-nolisten", "tcp", "-noreset"},
                                _host);
        // Xephyr's DISPLAY comes from spawn, which uses `_display`, here still the outer Xvfb's
        // name, so Xephyr opens its window there. Its pid goes to `_xvfb`, and the outer server's
        // pid to `_host`.
        if (!_display.empty())
            _display = start_server({"Xephyr", "-displayfd", "3", "-screen", size, "-resizeable",
                                     "-nolisten", "tcp", "-noreset"},
                                    _xvfb);
    }
    if (_display.empty())
        return;
    _x = open_display(_display);
    // Selecting SubstructureNotify on the root delivers MapNotify and ConfigureNotify for the
    // root's children, which wait_mapped and watch_geometry read.
    if (_x)
        XSelectInput(dpy(_x), DefaultRootWindow(dpy(_x)), SubstructureNotifyMask);
}

// Starts a session dbus-daemon that prints its address on descriptor 3, which is the pipe. The
// address goes into `_session_env`, so every process spawned afterwards joins this bus.
bool XSession::start_session_bus()
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    _others.push_back(
        spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, ready[1]));
    // Closing the parent's write end lets read_line see end of file if the daemon dies before
    // printing.
    close(ready[1]);
    const std::string bus = read_line(ready[0], Clock::now() + std::chrono::seconds(10));
    close(ready[0]);
    if (bus.empty())
        return false;
    _session_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return true;
}

// Starts the chosen window manager and waits up to 30 s. It succeeds once the manager advertises
// itself and, for every case but Openbox, also owns _NET_WM_CM_S0, the compositing manager
// selection for screen 0. Bare returns true at once.
bool XSession::start_window_manager(WindowManager window_manager)
{
    // Their settings go to a home of the session's own, not the account's.
    const std::vector<std::string> home{"HOME=" + (_temp / "wm-home").string(),
                                        "XDG_CONFIG_HOME=" + (_temp / "wm-home/.config").string(),
                                        "XDG_CACHE_HOME=" + (_temp / "wm-home/.cache").string(),
                                        "XDG_DATA_HOME=" + (_temp / "wm-home/.local").string()};
    fs::create_directories(_temp / "wm-home");
    bool composites = true;
    switch (window_manager) {
    case WindowManager::Bare:
        return true;
    case WindowManager::Openbox:
        composites = false;
        _wm = spawn({"openbox", "--sm-disable"});
        break;
    case WindowManager::Xfwm4:
        // Not --replace: xfwm4 then takes its own selection for another
        // compositor and leaves compositing off.
        if (!start_session_bus())
            return false;
        _wm = spawn({"xfwm4", "--compositor=on"}, -1, home);
        break;
    case WindowManager::KWin:
        if (!start_session_bus())
            return false;
        _wm = spawn({"kwin_x11", "--replace"}, -1, home);
        break;
    case WindowManager::Mutter:
        if (!start_session_bus())
            return false;
        _wm = spawn({"mutter", "--x11", "--replace"}, -1, home);
        break;
    }
    Display* d = dpy(_x);
    const Atom compositor = XInternAtom(d, "_NET_WM_CM_S0", False);
    return wait_until(
        [&] { return has_wm(d) && (!composites || XGetSelectionOwner(d, compositor) != None); },
        std::chrono::seconds(30));
}

// Starts a nested compositor on the Xvfb and learns its XWayland display. For Weston it reads the
// display from Weston's own log. For KWin and Mutter it reads the display from a file written by
// the helper script. It then opens `_x` there, waits for a window manager, and moves and clicks
// the pointer once.
bool XSession::start_compositor(int width, int height, Compositor compositor)
{
    const std::vector<std::string> home{"HOME=" + (_temp / "wm-home").string(),
                                        "XDG_CONFIG_HOME=" + (_temp / "wm-home/.config").string(),
                                        "XDG_CACHE_HOME=" + (_temp / "wm-home/.cache").string(),
                                        "XDG_DATA_HOME=" + (_temp / "wm-home/.local").string()};
    fs::create_directories(_temp / "wm-home");
    const std::string socket = "tovalo-wayland";
    const std::string w = std::to_string(width), h = std::to_string(height);
    // KWin and Mutter start a program of ours once their XWayland is up, which
    // tells where it is and who it is, and stays: they end with the programs
    // they started. It is out of reach of the compositor's process group, so
    // the end of the session ends it by its pid. Weston says where in its log.
    const fs::path report = _temp / "xwayland-display";
    const fs::path script = _temp / "report-display.sh";
    // Writing to ".part" and then renaming means a reader never sees half a file. `exec sleep`
    // keeps the shell's pid, so the pid in `$$` is the one still running when the destructor kills
    // `_reporter`.
    write_text(script, "printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$$\" > " +
                           report.string() + ".part && mv " + report.string() + ".part " +
                           report.string() + "\nexec sleep 86400\n");
    switch (compositor) {
    case Compositor::Weston: {
        // Never idle, never locked: its lock screen would cover the note.
        const fs::path config = _temp / "weston.ini";
        write_text(config, "[core]\nidle-time=0\n[shell]\nlocking=false\n");
        // The log read below is weston.log because spawn names each log after argv[0]'s file name.
        _wm = spawn({"weston", "--config=" + config.string(), "--backend=x11-backend.so",
                     "--xwayland", "--idle-time=0", "--width=" + w, "--height=" + h,
                     "--socket=" + socket},
                    -1, home);
        break;
    }
    case Compositor::KWin: {
        if (!start_session_bus())
            return false;
        // Its package gives the program file capabilities, which an account
        // without them may not execute; a copy has none.
        const fs::path kwin = _temp / "kwin_wayland";
        std::error_code error;
        fs::copy_file("/usr/bin/kwin_wayland", kwin, error);
        if (error)
            return false;
        // `_input_display` tells KWin which X server to open its window on. The last argument is
        // the program it starts once XWayland is up.
        _wm = spawn({kwin.string(), "--x11-display", _input_display, "--xwayland", "--socket",
                     socket, "--width", w, "--height", h, "sh " + script.string()},
                    -1, home);
        break;
    }
    case Compositor::Mutter: {
        if (!start_session_bus())
            return false;
        std::vector<std::string> env = home;
        env.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=" + w + "x" + h);
        _wm = spawn({"mutter", "--wayland", "--nested", "--wayland-display=" + socket, "--", "sh",
                     script.string()},
                    -1, env);
        break;
    }
    }
    std::string display, xauthority;
    const bool up = wait_until(
        [&] {
            if (compositor == Compositor::Weston) {
                // Returns false until the log holds the phrase, then takes the rest of that line.
                // With the phrase at offset 10 (29 characters) and the newline at 42, the length
                // is 42 − 10 − 29 = 3.
                const std::string log = read_file(_temp / "weston.log");
                const std::string said = "xserver listening on display ";
                const auto at = log.find(said);
                if (at == std::string::npos)
                    return false;
                display = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
                return true;
            }
            // The report needs three lines: display, XAUTHORITY and a non-empty pid. A missing
            // file or a partial read keeps the wait going.
            std::istringstream text(read_file(report));
            std::string pid;
            if (!std::getline(text, display) || !std::getline(text, xauthority) ||
                !std::getline(text, pid) || pid.empty())
                return false;
            _reporter = static_cast<pid_t>(std::stol(pid));
            return true;
        },
        std::chrono::seconds(30));
    if (!up || display.empty())
        return false;
    // Later spawns, the program's included, now get XWayland's DISPLAY and this compositor's
    // WAYLAND_DISPLAY.
    _display = display;
    _session_env.push_back("WAYLAND_DISPLAY=" + socket);
    if (!xauthority.empty()) {
        // Mutter's XWayland admits only those holding its cookie, this process too.
        setenv("XAUTHORITY", xauthority.c_str(), 1);
        _session_env.push_back("XAUTHORITY=" + xauthority);
    }
    // Weston starts its XWayland at the first client.
    if (!wait_until([&] { return (_x = open_display(_display)) != nullptr; },
                    std::chrono::seconds(20)))
        return false;
    XSelectInput(dpy(_x), DefaultRootWindow(dpy(_x)), SubstructureNotifyMask);
    if (!wait_until([&] { return has_wm(dpy(_x)); }, std::chrono::seconds(30)))
        return false;
    // A session in use has had its pointer moved and clicked. A compositor in
    // an X window follows the pointer from its entering that window (Weston),
    // and some give XWayland the pointer only from the first press (Mutter).
    return move_pointer(width + MARGIN / 2, height + MARGIN / 2) &&
           glide_pointer(width / 4, height - 60) && button(true) && button(false);
}

// Spawns a server with a pipe on descriptor 3 and waits up to 20 s for a newline. A reply of "5\n"
// gives ":5". On timeout or end of file it returns an empty string, yet pid still holds the
// spawned process so the destructor can stop it.
std::string XSession::start_server(const std::vector<std::string>& argv, pid_t& pid)
{
    // The server picks a free display itself and writes its number once it is ready.
    int ready[2];
    if (pipe(ready) != 0)
        return {};
    pid = spawn(argv, ready[1]);
    close(ready[1]);
    std::string number;
    pollfd pfd{ready[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 100) > 0) {
            char buffer[32];
            const ssize_t got = read(ready[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos)
        return {};
    return ":" + number.substr(0, number.find('\n'));
}

// Runs xrandr on `_display`, then waits up to 5 s until the root window reports the new size.
// Returns false if xrandr fails or the size never appears.
bool XSession::resize_screen(int width, int height)
{
    if (!run({"xrandr", "-s", std::to_string(width) + "x" + std::to_string(height)}))
        return false;
    Display* d = dpy(_x);
    return wait_until(
        [&] {
            XWindowAttributes root;
            XGetWindowAttributes(d, DefaultRootWindow(d), &root);
            return root.width == width && root.height == height;
        },
        std::chrono::seconds(5));
}

// The order matters: the program, this side's connection, the extra processes (session buses,
// input method, terminals), the reporter, the compositor or window manager, the Xvfb connection,
// the servers, and last the folder.
XSession::~XSession()
{
    stop_program();
    // Before anything the server may depend on: a compositor's XWayland ends
    // with the compositor, and Mutter with its session bus.
    if (_x)
        XCloseDisplay(dpy(_x));
    for (pid_t& other : _others)
        stop(other);
    // Not a child of ours, and alive until it is ended: its pid is its own.
    if (_reporter > 0)
        kill(_reporter, SIGKILL);
    stop(_wm);
    if (_input)
        XCloseDisplay(dpy(_input));
    stop(_xvfb);
    stop(_host);
    std::error_code ignored;
    if (!_temp.empty())
        fs::remove_all(_temp, ignored);
}

// Forks and execs argv with this session's environment, with stdout and stderr appended to
// `<temp>/<argv[0] file name>.log`. extra_fd becomes descriptor 3 in the child. When account is
// not -1, that one number is used as both gid and uid. A failed fork returns -1 to the caller.
pid_t XSession::spawn(const std::vector<std::string>& argv, int extra_fd,
                      const std::vector<std::string>& extra_env, uid_t account)
{
    std::vector<std::string> env;
    std::vector<std::string> base = environment(_display, _temp / "runtime");
    base.insert(base.end(), _session_env.begin(), _session_env.end());
    for (const std::string& entry : base) {
        // A base entry is dropped when any extra entry starts with its key, so extra_env overrides
        // it. The '=' in the key keeps "HOME=" from matching "HOMEDIR=...". An entry without '='
        // gets an empty key, which every extra entry matches, so it is dropped whenever extra_env
        // is not empty.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extra_env.begin(), extra_env.end(),
                         [&](const std::string& e) { return e.starts_with(key); }))
            env.push_back(entry);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    const std::string log = (_temp / (fs::path(argv[0]).filename().string() + ".log")).string();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: its own process group, so that stopping it stops what it started.
    setpgid(0, 0);
    if (extra_fd >= 0 && extra_fd != 3) {
        dup2(extra_fd, 3);
        close(extra_fd);
    }
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (account != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0))
        _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Sends SIGTERM to the process group and to the pid, then waits up to 5 s. After that it sends
// SIGKILL to both and reaps the child. pid is set to -1, so a second call does nothing, and a pid
// ≤ 0 is never signalled.
void XSession::stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended =
        wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(5));
    if (!ended) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

// The binary is copied under the name "tovalo", which makes its log tovalo.log, the file
// program_log reads. TOVALO_BINARY and TOVALO_ASSETS are paths supplied at build time.
fs::path XSession::install_program(bool with_assets)
{
    const fs::path dir = _temp / "app";
    fs::create_directories(dir);
    fs::copy_file(TOVALO_BINARY, dir / "tovalo", fs::copy_options::overwrite_existing);
    if (with_assets)
        fs::copy(TOVALO_ASSETS, dir / "assets",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
}

pid_t XSession::start_program(const fs::path& executable)
{
    // Clears any status cached from an earlier run, so wait_program_exit reports this one.
    _program_status.reset();
    _program = spawn({executable.string()});
    return _program;
}

// Returns the cached status first. Otherwise it polls waitpid until the deadline and encodes the
// result as a shell does: the exit code, or 128 plus the signal number. SIGKILL (9) gives 137.
// Returns nullopt when no program is running or the deadline passes.
std::optional<int> XSession::wait_program_exit(milliseconds deadline)
{
    if (_program_status)
        return _program_status;
    if (_program <= 0)
        return std::nullopt;
    int status = 0;
    if (!wait_until([&] { return waitpid(_program, &status, WNOHANG) == _program; }, deadline))
        return std::nullopt;
    _program = -1;
    _program_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return _program_status;
}

bool XSession::program_running()
{
    // A zero deadline makes wait_until check once. If the program has just ended, this call also
    // reaps it and caches its status.
    return _program > 0 && !wait_program_exit(milliseconds(0));
}

void XSession::stop_program()
{
    // stop sets `_program` to -1 without caching a status. A later wait_program_exit then returns
    // only an earlier cached status, or nothing.
    stop(_program);
}

bool XSession::signal_program(int signal)
{
    // Signals only the program's pid, not its process group.
    return _program > 0 && kill(_program, signal) == 0;
}

// Kills and reaps only the pid. No status is cached and the process group is not signalled.
void XSession::kill_program()
{
    if (_program <= 0)
        return;
    kill(_program, SIGKILL);
    int status = 0;
    waitpid(_program, &status, 0);
    _program = -1;
}

// Uses the same `_program` slot as start_program, so the program functions such as stop_program
// apply to this command.
pid_t XSession::start_command(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extra_env)
{
    _program_status.reset();
    _program = spawn(argv, -1, extra_env);
    return _program;
}

std::optional<int> XSession::run_to_exit(const fs::path& executable, milliseconds deadline,
                                         const std::vector<std::string>& extra_env, uid_t account)
{
    return run_command_to_exit({executable.string()}, deadline, extra_env, account);
}

// Runs argv to completion with no state kept on the session. On timeout it sends SIGKILL, reaps
// the child and returns nullopt. Otherwise it returns the exit code, or 128 plus the signal
// number.
std::optional<int> XSession::run_command_to_exit(const std::vector<std::string>& argv,
                                                 milliseconds deadline,
                                                 const std::vector<std::string>& extra_env,
                                                 uid_t account)
{
    const pid_t pid = spawn(argv, -1, extra_env, account);
    int status = 0;
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, deadline)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Tracked in `_others`, so the destructor stops it along with its process group.
pid_t XSession::start_another(const fs::path& executable, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    _others.push_back(spawn(argv));
    return _others.back();
}

pid_t XSession::start_program_with(const fs::path& executable,
                                   const std::vector<std::string>& extra_env, uid_t account)
{
    _program_status.reset();
    _program = spawn({executable.string()}, -1, extra_env, account);
    return _program;
}

// Reads the log shared by every spawned executable named tovalo, since spawn appends to one file
// per name.
std::string XSession::program_log() const
{
    std::ifstream in(_temp / "tovalo.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes an fcitx5 profile and config under a home of its own, starts a separate session bus with
// that HOME, and then starts fcitx5. It waits until fcitx5-remote answers. It returns the
// variables a client needs to use it, or nullopt if the bus or fcitx5 is not up by the deadline.
std::optional<std::vector<std::string>> XSession::start_input_method(milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    const fs::path home = _temp / "im-home";
    // One group with the keyboard and pinyin, pinyin active in every new field.
    write_text(home / ".config/fcitx5/profile", "[Groups/0]\nName=Default\nDefault Layout=us\n"
                                                "DefaultIM=pinyin\n\n"
                                                "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                                "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                                                "[GroupOrder]\n0=Default\n");
    write_text(home / ".config/fcitx5/config", "[Behavior]\nActiveByDefault=True\n");

    int ready[2];
    if (pipe(ready) != 0)
        return std::nullopt;
    _others.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, ready[1],
                            {"HOME=" + home.string()}));
    close(ready[1]);
    const std::string bus = read_line(ready[0], end);
    close(ready[0]);
    if (bus.empty())
        return std::nullopt;
    _im_env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
               "DBUS_SESSION_BUS_ADDRESS=" + bus};
    _others.push_back(spawn({"fcitx5"}, -1, _im_env));
    // Uses what is left of the overall deadline. If that is already spent, the duration is zero or
    // negative, and wait_until still checks once.
    if (!wait_until([&] { return !input_method_state({}).empty(); },
                    std::chrono::duration_cast<milliseconds>(end - Clock::now())))
        return std::nullopt;
    std::vector<std::string> env = _im_env;
    env.push_back("QT_IM_MODULE=fcitx");
    env.push_back("XMODIFIERS=@im=fcitx");
    return env;
}

// Runs fcitx5-remote with arguments on the input method's bus and returns its first output line.
// It returns an empty string on a pipe failure or a non-zero exit.
std::string XSession::input_method_state(const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    // A child's standard output goes to its log: this one prints to fd 3 instead.
    std::vector<std::string> argv{"sh", "-c", "exec fcitx5-remote \"$@\" >&3", "sh"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(argv, out[1], _im_env);
    close(out[1]);
    // Reading stops after 2 s, and then waitpid blocks until the command has exited.
    const std::string line = read_line(out[0], Clock::now() + milliseconds(2000));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : std::string();
}

bool XSession::start_terminal(const fs::path& typed_lines)
{
    // The file path is passed as $0 of the inline script, so each line typed into the xterm is
    // appended to typed_lines.
    _others.push_back(spawn({"xterm", "-geometry", "60x10+20+300", "-e", "sh", "-c",
                             "while read -r line; do printf '%s\\n' \"$line\" >> \"$0\"; done",
                             typed_lines.string()}));
    return wait_until(
        [&] {
            // run uses `_display`. xdotool exits 0 only when the search finds a visible window of
            // class XTerm.
            return run({"xdotool", "search", "--onlyvisible", "--class", "XTerm"});
        },
        std::chrono::seconds(20));
}

bool XSession::start_wayland_terminal()
{
    // No X client sees a Wayland window: its own account of the protocol says
    // when it has drawn its first picture and shown it.
    _others.push_back(spawn({"weston-terminal", "--shell=/bin/sh"}, -1, {"WAYLAND_DEBUG=client"}));
    const fs::path log = _temp / "weston-terminal.log";
    return wait_until(
        [&] {
            // Ready means an xdg_toplevel line appears, with both a commit and a wl_buffer
            // somewhere after it in the log.
            const std::string text = read_file(log);
            const auto configured = text.find("xdg_toplevel@");
            return configured != std::string::npos &&
                   text.find(".commit()", configured) != std::string::npos &&
                   text.find("wl_buffer@", configured) != std::string::npos;
        },
        std::chrono::seconds(20));
}

namespace {

// The visible windows of this name among the root's children and, where a
// window manager framed them, their children's children.
void find_named(Display* d, Window parent, int depth, const char* wanted,
                std::vector<Window>& found)
{
    // Named windows are matched but never searched inside. Unnamed ones are searched while depth >
    // 0. From the root with depth 2, that reaches children, grandchildren and great-grandchildren
    // of the root.
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        const bool named = XFetchName(d, children[i], &name) && name;
        const bool tovalo = named && std::strcmp(name, wanted) == 0;
        if (name)
            XFree(name);
        if (tovalo)
            found.push_back(children[i]);
        else if (!named && depth > 0)
            find_named(d, children[i], depth - 1, wanted, found);
    }
    if (children)
        XFree(children);
}

} // namespace

unsigned long XSession::window_id()
{
    std::vector<Window> found;
    // Depth 2 only in a compositor session. Otherwise only the root's direct children are
    // searched. The first match wins, and 0 means none was found.
    find_named(dpy(_x), DefaultRootWindow(dpy(_x)), _input ? 2 : 0, "Tovalo", found);
    return found.empty() ? 0 : found.front();
}

int XSession::visible_windows()
{
    std::vector<Window> found;
    // Counts every viewable match at the same depths as window_id.
    find_named(dpy(_x), DefaultRootWindow(dpy(_x)), _input ? 2 : 0, "Tovalo", found);
    return static_cast<int>(found.size());
}

std::optional<WindowGeometry> XSession::menu_geometry()
{
    // A popup of the program's own: shown, not left to the window manager, of
    // its class (tovalo, or tovalo.exe under Wine), and not the note.
    Display* d = dpy(_x);
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<WindowGeometry> menu;
    // Only the root's direct children are examined. A candidate must be viewable,
    // override-redirect and larger than 1×1, with a class starting "tovalo" (strncmp over 6
    // characters, so "tovalo.exe" also matches) and a name other than "Tovalo". The first such
    // window wins.
    for (unsigned int i = 0; i < count && !menu; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
            !a.override_redirect || a.width <= 1 || a.height <= 1)
            continue;
        XClassHint hint{};
        const bool ours = XGetClassHint(d, children[i], &hint) && hint.res_class &&
                          std::strncmp(hint.res_class, "tovalo", 6) == 0;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        char* name = nullptr;
        const bool note =
            XFetchName(d, children[i], &name) && name && std::strcmp(name, "Tovalo") == 0;
        if (name)
            XFree(name);
        if (ours && !note)
            menu = WindowGeometry{a.x, a.y, a.width, a.height};
    }
    if (children)
        XFree(children);
    return menu;
}

std::optional<WindowGeometry> XSession::geometry()
{
    const Window window = window_id();
    if (!window)
        return std::nullopt;
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    // One request: position and size as the server has them at one moment.
    if (!XGetGeometry(dpy(_x), window, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    // A managed window's position is its frame's; the frame's is on the screen.
    Window child;
    // XGetGeometry gives a position relative to the parent. Without a compositor the window is a
    // direct child of the root, so no translation is needed.
    if (_input && !XTranslateCoordinates(dpy(_x), window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return WindowGeometry{x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool XSession::wait_geometry(const WindowGeometry& expected, milliseconds deadline)
{
    // Polls geometry until it equals expected or the deadline passes.
    return wait_until([&] { return geometry() == expected; }, deadline);
}

namespace {

std::optional<Snapshot> grab(Display* d, Window window, int left, int top, int width, int height)
{
    // Reads red from bits 16–23, green from 8–15 and blue from 0–7 of each pixel, as the 24-bit
    // screens started here lay them out. Pixels are stored row by row, so (x,y) sits at index
    // y·width + x.
    XImage* image = XGetImage(d, window, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Snapshot shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            shot.pixels.push_back(Rgb{static_cast<int>((p >> 16) & 0xFF),
                                      static_cast<int>((p >> 8) & 0xFF),
                                      static_cast<int>(p & 0xFF)});
        }
    }
    XDestroyImage(image);
    return shot;
}

} // namespace

std::optional<Snapshot> XSession::snapshot()
{
    const Window window = window_id();
    const auto g = geometry();
    if (!window || !g)
        return std::nullopt;
    // Coordinates are relative to the window, so (0,0) is its top left and the size comes from
    // geometry.
    return grab(dpy(_x), window, 0, 0, g->width, g->height);
}

std::optional<Snapshot> XSession::screen(int x, int y, int width, int height)
{
    // Grabs from the root of the display the user sees: the Xvfb in a compositor session, `_x`
    // otherwise.
    Display* d = dpy(_input ? _input : _x);
    return grab(d, DefaultRootWindow(d), x, y, width, height);
}

namespace {

// Waits for the next event, up to the deadline.
bool next_event(Display* d, XEvent& event, Clock::time_point end)
{
    // XPending flushes output and reads what has arrived. Between checks, poll waits on the socket
    // for at most 50 ms or the time left.
    while (!XPending(d)) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
    XNextEvent(d, &event);
    return true;
}

bool named_tovalo(Display* d, Window w)
{
    char* name = nullptr;
    const bool match = XFetchName(d, w, &name) && name && std::strcmp(name, "Tovalo") == 0;
    if (name)
        XFree(name);
    return match;
}

} // namespace

std::optional<Clock::time_point> XSession::wait_mapped(milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    XEvent event;
    // Events already queued before the call are read too and are not kept, so an earlier MapNotify
    // of the Tovalo window also matches. The time returned is when the event was read.
    while (next_event(dpy(_x), event, end)) {
        if (event.type == MapNotify && named_tovalo(dpy(_x), event.xmap.window))
            return Clock::now();
    }
    return std::nullopt;
}

std::vector<std::pair<Clock::time_point, WindowGeometry>>
XSession::watch_geometry(const WindowGeometry& target, milliseconds deadline)
{
    std::vector<std::pair<Clock::time_point, WindowGeometry>> seen;
    const Window window = window_id();
    if (!window)
        return seen;
    const auto end = Clock::now() + deadline;
    XEvent event;
    // ConfigureNotify reaches this connection through the root's SubstructureNotify selection,
    // which reports only the root's own children. Each geometry is recorded with the time it was
    // read, and the loop stops at the first one equal to target.
    while (next_event(dpy(_x), event, end)) {
        if (event.type != ConfigureNotify || event.xconfigure.window != window)
            continue;
        const WindowGeometry g{event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                               event.xconfigure.height};
        seen.emplace_back(Clock::now(), g);
        if (g == target)
            break;
    }
    return seen;
}

void XSession::drain_events()
{
    // Discards queued events so that wait_mapped and watch_geometry see only what follows.
    while (XPending(dpy(_x))) {
        XEvent event;
        XNextEvent(dpy(_x), &event);
    }
}

bool XSession::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!_input)
        return run(argv);
    // In a compositor session, DISPLAY is overridden to the Xvfb so that keys and pointer go
    // through the compositor's window.
    const pid_t pid = spawn(argv, -1, {"DISPLAY=" + _input_display});
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Blocks until argv exits, and returns true only on a normal exit with code 0.
bool XSession::run(const std::vector<std::string>& argv)
{
    const pid_t pid = spawn(argv);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XSession::move_pointer(int x, int y)
{
    // --sync makes xdotool wait until the pointer has arrived.
    return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

std::pair<int, int> XSession::pointer()
{
    Display* d = dpy(_input ? _input : _x);
    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned int mask;
    // Coordinates are on the root of the display that takes input.
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

bool XSession::glide_pointer(int x, int y, int step_px, milliseconds pause)
{
    Display* d = dpy(_input ? _input : _x);
    const auto [from_x, from_y] = pointer();
    const int distance = std::max(std::abs(x - from_x), std::abs(y - from_y));
    // Steps follow the larger axis distance, rounded up to step_px. From (0,0) to (25,10) with
    // step_px 10: distance 25, 3 steps, points (8,3), (17,7), (25,10).
    const int steps = std::max(1, (distance + step_px - 1) / step_px);
    for (int i = 1; i <= steps; ++i) {
        const int px = from_x + static_cast<int>(std::lround(double(x - from_x) * i / steps));
        const int py = from_y + static_cast<int>(std::lround(double(y - from_y) * i / steps));
        // Screen -1 means the current screen in XTest. Each step is flushed and followed by a
        // pause so that clients see every motion.
        if (!XTestFakeMotionEvent(d, -1, px, py, CurrentTime))
            return false;
        XFlush(d);
        std::this_thread::sleep_for(pause);
    }
    XSync(d, False);
    // Returns true only if the server reports the pointer exactly at the target.
    return pointer() == std::pair{x, y};
}

bool XSession::button(bool down)
{
    Display* d = dpy(_input ? _input : _x);
    // Button 1. XSync makes sure the server has processed the press or release before returning.
    const bool sent = XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
    return sent;
}

void XSession::end_server()
{
    // This side's connections first: Xlib ends the process that uses a broken one.
    if (_x)
        XCloseDisplay(dpy(_x));
    if (_input && _input != _x)
        XCloseDisplay(dpy(_input));
    _x = _input = nullptr;
    // After SIGKILL, stop still sends SIGTERM and then reaps the process. In a compositor session
    // `_xvfb` is -1, so no server is ended here.
    if (_xvfb > 0)
        kill(_xvfb, SIGKILL);
    stop(_xvfb);
}

bool XSession::click(int x, int y)
{
    if (!glide_pointer(x, y) || !button(true))
        return false;
    // Holds the button for 20 ms between press and release.
    std::this_thread::sleep_for(milliseconds(20));
    return button(false);
}

bool XSession::close_window()
{
    const Window note = window_id();
    if (!note)
        return false;
    Display* d = dpy(_x);
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, the ICCCM request to close. With an
    // empty event mask, XSendEvent delivers it to the client that created the window.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = note;
    message.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, note, False, NoEventMask, &message) != 0;
    XFlush(d);
    return sent;
}

bool XSession::key(const std::string& name)
{
    // Through xdotool, so in a compositor session the key reaches the Xvfb.
    return xdotool({"key", name});
}

bool XSession::type(const std::string& text, int delay_ms)
{
    // delay_ms is passed to xdotool as its --delay between keystrokes.
    return xdotool({"type", "--delay", std::to_string(delay_ms), text});
}

} // namespace tovalo::e2e
