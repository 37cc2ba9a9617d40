// Two computers kept in step by the real Syncthing: two instances on the
// loopback address, each with the program folder of a note on its own X
// server. Changes that cross in flight, or that both sides make while apart,
// become a conflict copy beside plans.json; both notes end with every change.

#include <gtest/gtest.h>

#include "plans/conflict_names.h"
#include "plans/plan_file.h"
#include "x_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tovalo::e2e;
using tovalo::PlanList;

namespace {

// Syncthing's own: the part of a file it was fetching when the file went away
// on the other side (a conflict copy merged there), which it clears itself.
// The note leaves nothing but plans.json in the folder.
const std::regex SYNCTHING_PART(R"(\.syncthing\..*\.tmp)");

bool left_beside_plans(const std::string& name)
{
    return std::regex_match(name, SYNCTHING_PART);
}

std::string json(const PlanList& plans)
{
    return tovalo::serialize_plans(plans, "\n");
}

std::optional<PlanList> plans_in(const fs::path& file)
{
    const std::string content = read_file(file);
    tovalo::ParseResult parsed = tovalo::parse_plans(content);
    if (content.empty() || parsed.status != tovalo::ParseStatus::Ok)
        return std::nullopt;
    return parsed.plans;
}

PlanList sorted(PlanList plans)
{
    std::sort(plans.begin(), plans.end(), [](const tovalo::Plan& a, const tovalo::Plan& b) {
        return std::tie(a.text, a.done) < std::tie(b.text, b.done);
    });
    return plans;
}

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

// Ports that nothing listens on now: bound all at once, so that they differ.
std::vector<int> free_ports(int count)
{
    std::vector<int> sockets, ports;
    for (int i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ports.push_back(0);
        else
            ports.push_back(ntohs(address.sin_port));
        sockets.push_back(s);
    }
    for (const int s : sockets)
        ::close(s);
    return ports;
}

// One Syncthing, as one computer runs it.
struct Syncthing {
    fs::path home{};
    std::string id{};
    int gui_port = 0, listen_port = 0;
    std::string api_key{};

    // The body of a REST answer; empty when it did not answer.
    std::string rest(const std::string& method, const std::string& path) const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(gui_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (s >= 0)
                ::close(s);
            return {};
        }
        timeval timeout{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                                    "X-API-Key: " + api_key + "\r\nContent-Length: 0\r\n\r\n";
        std::string answer;
        if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(s);
        const std::size_t body = answer.find("\r\n\r\n");
        return answer.starts_with("HTTP/1.") && answer.find(" 200 ") != std::string::npos &&
                       body != std::string::npos
                   ? answer.substr(body + 4)
                   : std::string();
    }
};

class TwoSyncedComputers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (output_of("command -v syncthing").empty())
            GTEST_SKIP() << "Syncthing is not installed: the synced-folder test does not run";
        home = std::make_unique<XSession>(800, 600, false);
        work = std::make_unique<XSession>(800, 600, false);
        ASSERT_TRUE(home->ok() && work->ok()) << "no X server";
        home_app = home->install_program();
        work_app = work->install_program();
    }

    // The folders in step, the notes out on both screens, the plans on both.
    void start(const PlanList& plans)
    {
        std::ofstream(home_app / "plans.json", std::ios::binary) << json(plans);
        for (const fs::path& app : {home_app, work_app}) {
            fs::create_directories(app / ".stfolder");
            // Both computers have the program itself: only what the note writes travels.
            std::ofstream(app / ".stignore") << "/tovalo\n/assets\n";
        }
        ASSERT_TRUE(ready(*home, home_app));
        ASSERT_TRUE(ready(*work, work_app));
        const std::vector<int> ports = free_ports(4);
        ASSERT_TRUE(std::none_of(ports.begin(), ports.end(), [](int p) { return p == 0; }));
        a = {.home = home->temp_dir() / "syncthing",
             .gui_port = ports[0],
             .listen_port = ports[1],
             .api_key = "home-key"};
        b = {.home = work->temp_dir() / "syncthing",
             .gui_port = ports[2],
             .listen_port = ports[3],
             .api_key = "work-key"};
        for (Syncthing* s : {&a, &b}) {
            const std::string made = output_of("syncthing generate --home='" + s->home.string() +
                                               "' --no-default-folder --skip-port-probing 2>&1");
            std::smatch id;
            if (!std::regex_search(made, id, std::regex(R"(Device ID: ([A-Z0-9-]{63}))")))
                GTEST_SKIP() << "Syncthing cannot start here: " << made;
            s->id = id[1];
        }
        configure(a, b, home_app);
        configure(b, a, work_app);
        // One after the other: a dial that finds nobody listening is tried
        // again only some 20 s later, while the second one's dial finds the first.
        for (auto [session, s] : {std::pair{work.get(), &b}, std::pair{home.get(), &a}}) {
            session->start_another("/usr/bin/env",
                                   {"STNODEFAULTFOLDER=1", "STNOUPGRADE=1", "syncthing", "serve",
                                    "--home=" + s->home.string(), "--no-browser", "--no-restart",
                                    "--no-upgrade"});
            if (!wait_until([&] { return !s->rest("GET", "/rest/system/ping").empty(); }, 20s))
                GTEST_SKIP() << "Syncthing cannot start here";
        }
        ASSERT_TRUE(wait_until([&] { return connected(); }, 60s)) << "the two never connected";
        ASSERT_TRUE(settled(plans)) << read_file(work_app / "plans.json");
        copies_seen = 0;
        before_home = listing(home_app);
        before_work = listing(work_app);
    }

    static bool ready(XSession& s, const fs::path& app)
    {
        s.move_pointer(100, 300);
        s.start_program(app / "tovalo");
        return s.wait_geometry(COLLAPSED, 15s) && s.run_to_exit(app / "tovalo", 10s) == 0 &&
               s.wait_geometry(EXPANDED, 3s);
    }

    static void configure(const Syncthing& self, const Syncthing& other, const fs::path& folder)
    {
        std::ofstream(self.home / "config.xml")
            << "<configuration version=\"36\">\n"
            << "  <folder id=\"plans\" label=\"plans\" path=\"" << folder.string()
            << "\" type=\"sendreceive\" rescanIntervalS=\"10\" fsWatcherEnabled=\"true\""
            << " fsWatcherDelayS=\"1\" ignorePerms=\"false\" autoNormalize=\"true\">\n"
            << "    <filesystemType>basic</filesystemType>\n"
            << "    <device id=\"" << self.id << "\"></device>\n"
            << "    <device id=\"" << other.id << "\"></device>\n"
            << "    <minDiskFree unit=\"%\">0</minDiskFree>\n"
            << "    <maxConflicts>-1</maxConflicts>\n"
            << "  </folder>\n"
            << "  <device id=\"" << self.id
            << "\" name=\"self\"><address>dynamic</address></device>\n"
            << "  <device id=\"" << other.id
            << "\" name=\"other\"><address>tcp://127.0.0.1:" << other.listen_port
            << "</address></device>\n"
            << "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" << self.gui_port
            << "</address><apikey>" << self.api_key << "</apikey></gui>\n"
            << "  <options>\n"
            << "    <listenAddress>tcp://127.0.0.1:" << self.listen_port << "</listenAddress>\n"
            << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
            << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
            << "    <relaysEnabled>false</relaysEnabled>\n"
            << "    <natEnabled>false</natEnabled>\n"
            << "    <urAccepted>-1</urAccepted>\n"
            << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
            << "    <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
            // Together again within a second of a resume, not the minute it waits by default.
            << "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
            << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
            << "    <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n"
            << "  </options>\n"
            << "</configuration>\n";
    }

    bool connected_to(const Syncthing& s, const Syncthing& other) const
    {
        const std::string all = s.rest("GET", "/rest/system/connections");
        const std::size_t at = all.find("\"" + other.id + "\"");
        if (at == std::string::npos)
            return false;
        const std::size_t flag = all.find("\"connected\"", at);
        return flag != std::string::npos &&
               all.compare(all.find_first_not_of(": ", flag + 11), 4, "true") == 0;
    }
    bool connected() const { return connected_to(a, b) && connected_to(b, a); }
    void pause(bool paused)
    {
        const std::string verb =
            paused ? "/rest/system/pause?device=" : "/rest/system/resume?device=";
        // Work takes home back first, so that home's dial on its own resume is let in.
        b.rest("POST", verb + a.id);
        a.rest("POST", verb + b.id);
    }

    static std::vector<std::string> conflict_copies(const fs::path& app)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(app)) {
            const std::string name = e.path().filename().string();
            if (tovalo::ConflictNames::is_copy(name, "plans.json"))
                names.push_back(name);
        }
        return names;
    }

    // What the note shows: its rows, white bands in the list below the toolbar.
    static int rows(XSession& s)
    {
        return s.snapshot() ? static_cast<int>(row_boxes(s).size()) : -1;
    }
    static std::vector<Box> row_boxes(XSession& s)
    {
        const auto shot = s.snapshot();
        std::vector<Box> found;
        if (!shot)
            return found;
        const Box clear = shot->find(Rgb{0xe8, 0xf0, 0xfe});
        for (const Box& run : shot->runs_in_column(72, Rgb{255, 255, 255}, 20)) {
            if (run.top > clear.bottom)
                found.push_back(run);
        }
        return found;
    }

    // Both files the same list of these plans, in any order, no plan doubled,
    // no conflict copy left, both notes showing every plan; and so it stays.
    bool settled(const PlanList& expected)
    {
        const auto holds = [&] {
            copies_seen += conflict_copies(home_app).size() + conflict_copies(work_app).size();
            const auto mine = plans_in(home_app / "plans.json");
            const auto theirs = plans_in(work_app / "plans.json");
            return mine && theirs && *mine == *theirs && sorted(*mine) == sorted(expected) &&
                   conflict_copies(home_app).empty() && conflict_copies(work_app).empty() &&
                   rows(*home) == static_cast<int>(expected.size()) &&
                   rows(*work) == static_cast<int>(expected.size());
        };
        if (!wait_until(holds, 40s))
            return false;
        // Nothing flips back afterwards: Syncthing looks again within its rescan.
        const std::string content = read_file(home_app / "plans.json");
        return !wait_until(
            [&] { return !holds() || read_file(home_app / "plans.json") != content; }, 3s);
    }

    // Every file of the folder but plans.json, with its size and time.
    static std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>
    listing(const fs::path& app)
    {
        std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
        for (const auto& e : fs::recursive_directory_iterator(app)) {
            const std::string name = fs::relative(e.path(), app).string();
            if (name == "plans.json" || left_beside_plans(name) || !e.is_regular_file())
                continue;
            files[name] = {e.file_size(), e.last_write_time()};
        }
        return files;
    }
    void nothing_else_changed()
    {
        EXPECT_EQ(listing(home_app), before_home) << "a file besides plans.json changed";
        EXPECT_EQ(listing(work_app), before_work) << "a file besides plans.json changed";
        for (const auto& e : fs::directory_iterator(home_app))
            EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos);
    }
    std::string both() const
    {
        return "home: " + read_file(home_app / "plans.json") +
               "\nwork: " + read_file(work_app / "plans.json");
    }

    // Onto the row's box (tick) or its red 删除, pointer there, not pressed yet.
    static bool point_at(XSession& s, std::size_t row, bool remove)
    {
        const auto boxes = row_boxes(s);
        if (row >= boxes.size())
            return false;
        int x = 84;
        if (remove) {
            const auto shot = s.snapshot();
            const Box red = shot ? shot->find(Rgb{0xd9, 0x30, 0x25},
                                              Box{200, boxes[row].top, 399, boxes[row].bottom})
                                 : Box{};
            if (red.empty())
                return false;
            x = red.cx();
        }
        return s.glide_pointer(EXPANDED.x + x, EXPANDED.y + boxes[row].cy());
    }
    static bool press(XSession& s) { return s.button(true) && s.button(false); }

    std::unique_ptr<XSession> home, work;
    fs::path home_app, work_app;
    Syncthing a, b;
    // How often a conflict copy was there when the folders were looked at.
    std::size_t copies_seen = 0;
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> before_home, before_work;
};

} // namespace

TEST_F(TwoSyncedComputers, AddsThatCrossInFlightAreBothKept)
{
    start({{"a", false}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(home->type("home 1"));
    ASSERT_TRUE(work->type("work 1"));
    // Return on each within a few milliseconds: neither has seen the other's.
    ASSERT_TRUE(home->key("Return"));
    ASSERT_TRUE(work->key("Return"));
    EXPECT_TRUE(settled({{"a", false}, {"home 1", false}, {"work 1", false}})) << both();
    nothing_else_changed();
    EXPECT_GT(copies_seen, 0u) << "the changes never crossed: Syncthing made no conflict copy";
}

TEST_F(TwoSyncedComputers, ATickAndADeleteOfOtherPlansThatCrossBothHold)
{
    start({{"a", false}, {"b", false}, {"c", false}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(point_at(*home, 1, false));
    ASSERT_TRUE(point_at(*work, 2, true));
    ASSERT_TRUE(press(*home));
    ASSERT_TRUE(press(*work));
    EXPECT_TRUE(settled({{"a", false}, {"b", true}})) << both();
    nothing_else_changed();
    EXPECT_GT(copies_seen, 0u) << "the changes never crossed: Syncthing made no conflict copy";
}

TEST_F(TwoSyncedComputers, ChangesMadeWhileApartAreAllThereOnceTogetherAgain)
{
    start({{"a", false}, {"b", false}, {"c", false}});
    if (IsSkipped() || HasFatalFailure())
        return;
    pause(true);
    ASSERT_TRUE(wait_until([&] { return !connected_to(a, b) && !connected_to(b, a); }, 10s));
    // Home adds a plan and ticks one; work adds a plan and deletes another.
    ASSERT_TRUE(home->type("home 1"));
    ASSERT_TRUE(home->key("Return"));
    ASSERT_TRUE(work->type("work 1"));
    ASSERT_TRUE(work->key("Return"));
    ASSERT_TRUE(wait_until([&] { return rows(*home) == 4 && rows(*work) == 4; }, 5s));
    ASSERT_TRUE(point_at(*home, 0, false));
    ASSERT_TRUE(press(*home));
    ASSERT_TRUE(point_at(*work, 2, true));
    ASSERT_TRUE(press(*work));
    ASSERT_TRUE(wait_until(
        [&] {
            return sorted(plans_in(home_app / "plans.json").value_or(PlanList{})) ==
                       sorted({{"a", true}, {"b", false}, {"c", false}, {"home 1", false}}) &&
                   sorted(plans_in(work_app / "plans.json").value_or(PlanList{})) ==
                       sorted({{"a", false}, {"b", false}, {"work 1", false}});
        },
        5s))
        << both();
    pause(false);
    EXPECT_TRUE(settled({{"a", true}, {"b", false}, {"home 1", false}, {"work 1", false}}))
        << both();
    nothing_else_changed();
    EXPECT_GT(copies_seen, 0u) << "the changes never crossed: Syncthing made no conflict copy";
}
