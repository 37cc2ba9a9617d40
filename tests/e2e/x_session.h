#pragma once

// Runs the real program in a real X server (Xvfb), optionally under a window
// manager (openbox), and watches and drives it from outside: geometry from the X
// server, pointer and keys through xdotool. Every wait has a deadline.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tovalo::e2e {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// The rest geometries on the 800 x 600 screen that the sessions use.
inline constexpr WindowGeometry COLLAPSED{744, 70, 56, 88};
inline constexpr WindowGeometry EXPANDED{400, 70, 400, 460};

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive, window coordinates
    bool empty() const { return right < left; }
    int cx() const { return (left + right) / 2; }
    int cy() const { return (top + bottom) / 2; }
    friend bool operator==(const Box&, const Box&) = default;
};

// A picture of the window, read from the X server.
class Snapshot {
public:
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Bounding box of the pixels of exactly this colour within the area.
    Box find(Rgb colour, Box area = {0, 0, 1 << 20, 1 << 20}) const;
    // Vertical runs of this colour in one column: each run is one band (a row).
    std::vector<Box> runs_in_column(int x, Rgb colour, int min_length) const;
};

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A whole file as it is on disk; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Polls until the condition holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, milliseconds deadline);

class XSession {
public:
    enum class Server {
        Xvfb,   // one screen of a fixed size
        Xephyr, // one screen whose size RandR can change (resize_screen)
    };
    // The window managers of the desktops people have, as X11 window managers.
    // xfwm4, KWin and Mutter composite, and run on a D-Bus session bus of the
    // session's own, which every program started later shares.
    enum class WindowManager { Bare, Openbox, Xfwm4, KWin, Mutter };
    // Wayland compositors that run X11 programs through their XWayland, as the
    // sessions of GNOME (Mutter) and KDE (KWin) do.
    enum class Compositor { Weston, KWin, Mutter };
    // Starts the X server with a screen of this size, and openbox when asked.
    XSession(int width, int height, bool window_manager, Server server = Server::Xvfb);
    XSession(int width, int height, WindowManager window_manager);
    // The compositor shows its output of this size in an Xvfb of the same size,
    // which takes the pointer and keys that drive the compositor for real; the
    // program runs on the compositor's XWayland (display()). Pointer, keys and
    // screen() go through the Xvfb, window geometries come from XWayland.
    XSession(int width, int height, Compositor compositor);
    static constexpr int MARGIN = 16; // of the Xvfb beside the compositor's window
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return _ok; }
    const std::string& display() const { return _display; }

    // Copies the program and its pictures into a fresh directory of its own and
    // returns that directory (plans.json is written there).
    std::filesystem::path install_program(bool with_assets = true);
    pid_t start_program(const std::filesystem::path& executable);
    // Exit status once the program has ended, or nothing before the deadline.
    std::optional<int> wait_program_exit(milliseconds deadline);
    bool program_running();
    void stop_program();
    bool signal_program(int signal);
    // Ends the program as a crash would: SIGKILL, no chance to clean up.
    void kill_program();
    // Runs another process of the program to its end; its exit status, or
    // nothing if it did not end within the deadline.
    // The extra environment replaces what it names; a uid other than -1 runs the
    // process as that ordinary account.
    std::optional<int> run_to_exit(const std::filesystem::path& executable, milliseconds deadline,
                                   const std::vector<std::string>& extra_env = {},
                                   uid_t account = static_cast<uid_t>(-1));
    // Another running program beside the first, stopped with the session.
    pid_t start_another(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments = {});
    pid_t start_program_with(const std::filesystem::path& executable,
                             const std::vector<std::string>& extra_env,
                             uid_t account = static_cast<uid_t>(-1));
    // The program started by a command of its own, as wine64 tovalo.exe.
    pid_t start_command(const std::vector<std::string>& argv,
                        const std::vector<std::string>& extra_env = {});
    // Any command to its end; its exit status, or nothing if it did not end
    // within the deadline.
    std::optional<int> run_command_to_exit(const std::vector<std::string>& argv,
                                           milliseconds deadline,
                                           const std::vector<std::string>& extra_env = {},
                                           uid_t account = static_cast<uid_t>(-1));
    // What the program has printed so far, on either stream.
    std::string program_log() const;

    // A real input method, fcitx5 with pinyin active by default, on a D-Bus
    // session bus of this session's own. The environment the program needs to
    // use it, or nothing when it did not come up before the deadline.
    std::optional<std::vector<std::string>> start_input_method(milliseconds deadline);
    // What fcitx5-remote prints with these arguments (after start_input_method).
    std::string input_method_state(const std::vector<std::string>& arguments);

    // A terminal at 20,300 (about 370 x 170) that appends every line typed into
    // it to this file, as a window the user works in beside the note. True once
    // it is shown.
    bool start_terminal(const std::filesystem::path& typed_lines);
    // A native Wayland window beside the note (weston-terminal), wherever the
    // compositor places it. True once the compositor shows it.
    bool start_wayland_terminal();

    // The program's visible top-level window and its geometry, in one X request.
    std::optional<WindowGeometry> geometry();
    bool wait_geometry(const WindowGeometry& expected, milliseconds deadline);
    std::optional<Snapshot> snapshot();
    // What the screen shows in this rectangle, whatever window it belongs to.
    std::optional<Snapshot> screen(int x, int y, int width, int height);
    // Number of visible top-level windows named "Tovalo".
    int visible_windows();
    unsigned long window_id();
    // The program's open popup menu, a top-level window of its own, if any.
    std::optional<WindowGeometry> menu_geometry();

    // The moment a window named "Tovalo" was mapped, read from the server's events.
    std::optional<Clock::time_point> wait_mapped(milliseconds deadline);
    // Every geometry the program's window takes, with the moment its event
    // arrived, until it reaches target.
    std::vector<std::pair<Clock::time_point, WindowGeometry>>
    watch_geometry(const WindowGeometry& target, milliseconds deadline);

    void drain_events();

    // xdotool with these arguments; true when it succeeded.
    bool xdotool(const std::vector<std::string>& arguments);
    // Any program on this display, to its end; true when it succeeded.
    bool run(const std::vector<std::string>& argv);
    // Jumps the pointer: the server reports one crossing from where it was to
    // where it lands, and nothing of what lies between.
    bool move_pointer(int x, int y);
    // Moves the pointer as a hand does, in steps of a few pixels a few
    // milliseconds apart, so that every crossing on the way is reported.
    bool glide_pointer(int x, int y, int step_px = 4, milliseconds pause = milliseconds(3));
    std::pair<int, int> pointer();
    // Glides to the point and clicks there with the left button.
    bool click(int x, int y);
    bool button(bool down);
    bool key(const std::string& name);
    // A window manager's close of the program's window (WM_DELETE_WINDOW), as
    // its title bar's × or its Alt+F4 sends one.
    bool close_window();
    bool type(const std::string& text, int delay_ms = 20);

    std::filesystem::path temp_dir() const { return _temp; }

    // Ends the X server at once, as when the session ends under the program or
    // a Wayland compositor takes its XWayland with it. Only the program and
    // the other processes can be watched afterwards.
    void end_server();

    // Changes the screen's resolution through RandR (Server::Xephyr only), and
    // waits until the server reports the new size.
    bool resize_screen(int width, int height);

private:
    pid_t spawn(const std::vector<std::string>& argv, int extra_fd = -1,
                const std::vector<std::string>& extra_env = {},
                uid_t account = static_cast<uid_t>(-1));
    void stop(pid_t& pid);
    // Starts an X server that writes its display number to descriptor 3.
    std::string start_server(const std::vector<std::string>& argv, pid_t& pid);
    void start_x(int width, int height, Server server);
    bool start_window_manager(WindowManager window_manager);
    bool start_compositor(int width, int height, Compositor compositor);
    // A D-Bus session bus whose address every later process gets.
    bool start_session_bus();

    bool _ok = false;
    std::string _display;
    void* _x = nullptr;     // Display*
    void* _input = nullptr; // Display*: where pointer and keys go, and the screen is seen
    std::string _input_display;
    pid_t _xvfb = -1; // the server of the display
    pid_t _host = -1; // the Xvfb that a nested server shows in
    pid_t _wm = -1;
    pid_t _reporter = -1; // what KWin or Mutter started to tell where their XWayland is
    pid_t _program = -1;
    std::vector<pid_t> _others;
    std::optional<int> _program_status;
    std::filesystem::path _temp;
    std::vector<std::string> _im_env;
    std::vector<std::string> _session_env; // given to every process started
};

} // namespace tovalo::e2e
