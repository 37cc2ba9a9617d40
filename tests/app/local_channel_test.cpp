// How a later copy reaches the running one: the Unix socket the running copy
// listens on, and callers that behave and callers that do not.
#include <chrono>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/local_channel.h"

using tovalo::LocalChannel;

namespace {

// Fixture: a temporary folder, a socket name inside it, a LocalChannel and _shown, which counts
// the calls to the show callback.
class LocalChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // The socket lives inside the temporary folder, so it goes away with the folder.
        _name = _dir.filePath(QStringLiteral("tovalo-test"));
    }

    bool listen()
    {
        return _channel.listen(_name, [this] { ++_shown; });
    }

    // Asks from another thread, as another process would, while this one keeps
    // the event loop running to answer.
    bool ask(int timeout_ms = 2000)
    {
        // LocalChannel::ask blocks, so it runs on another thread while this thread processes
        // events and lets _channel answer.
        auto answer = std::async(std::launch::async, [this, timeout_ms] {
            return LocalChannel::ask(_name, timeout_ms);
        });
        // The future is polled every millisecond, with the events handled in between.
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return answer.get();
    }

    // A caller that connects and says what it likes; kept open until closed.
    int connect_raw(const QByteArray& said = {})
    {
        // A raw client with no protocol of its own, used to test callers that misbehave.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(_name);
        std::copy(path.begin(), path.end(), address.sun_path);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (!said.isEmpty()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            EXPECT_EQ(::send(fd, said.constData(), said.size(), MSG_NOSIGNAL), said.size());
        }
        return fd;
    }

    void spin(int ms)
    {
        // spin keeps the event loop running for ms milliseconds, long enough for the channel to
        // read and answer.
        QDeadlineTimer until(ms);
        while (!until.hasExpired())
            QCoreApplication::processEvents();
    }

    QTemporaryDir _dir;
    QString _name;
    LocalChannel _channel;
    int _shown = 0;
};

TEST_F(LocalChannelTest, AnAskIsAnsweredAndShowsTheRunningCopyOnce)
{
    ASSERT_TRUE(listen());
    // full_name() gives back the path exactly as it was passed to listen().
    EXPECT_EQ(_channel.full_name(), _name);
    EXPECT_TRUE(ask());
    EXPECT_EQ(_shown, 1);
    EXPECT_TRUE(ask());
    EXPECT_EQ(_shown, 2);
}

TEST_F(LocalChannelTest, OnlyThisAccountMayConnectAndClosingRemovesTheSocket)
{
    ASSERT_TRUE(listen());
    struct stat socket {};
    // lstat reads the entry itself, not what it may point to: it must be a socket with mode 0600.
    ASSERT_EQ(::lstat(QFile::encodeName(_name).constData(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    _channel.close();
    EXPECT_FALSE(QFile::exists(_name));
    // After close() the socket file is gone, and an ask fails within its 200 ms.
    EXPECT_FALSE(ask(200));
}

TEST_F(LocalChannelTest, NobodyListeningIsNoAnswer)
{
    EXPECT_FALSE(ask(200));
    // A socket a crashed copy left behind: nothing listens on it any more.
    {
        LocalChannel crashed;
        ASSERT_TRUE(crashed.listen(_name, [] {}));
        const QString left_behind = _name + QStringLiteral(".old");
        // A hard link keeps a second name for the socket; after close() removes _name, renaming
        // the link back leaves a socket with no listener, as a crash would.
        ASSERT_EQ(::link(QFile::encodeName(_name).constData(),
                         QFile::encodeName(left_behind).constData()),
                  0);
        crashed.close();
        ASSERT_EQ(::rename(QFile::encodeName(left_behind).constData(),
                           QFile::encodeName(_name).constData()),
                  0);
    }
    EXPECT_FALSE(ask(200));
    // The next copy to hold the lock listens in its place.
    ASSERT_TRUE(listen());
    EXPECT_TRUE(ask());
    EXPECT_EQ(_shown, 1);
}

TEST_F(LocalChannelTest, ASocketSomebodyStillAnswersOnIsNotTaken)
{
    int first_shown = 0;
    LocalChannel first;
    ASSERT_TRUE(first.listen(_name, [&] { ++first_shown; }));
    // A second listen() on a socket that still answers fails, and the ask still reaches first.
    EXPECT_FALSE(listen()) << "replaced a socket that still answers";
    EXPECT_TRUE(ask());
    EXPECT_EQ(first_shown, 1);
    EXPECT_EQ(_shown, 0);
}

TEST_F(LocalChannelTest, AFileThatIsNoSocketIsLeftAlone)
{
    QFile file(_name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    // A regular file at the name makes listen() fail, and its content is left untouched.
    EXPECT_FALSE(listen());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");
}

TEST_F(LocalChannelTest, ANameTooLongForASocketFailsCleanly)
{
    // The temporary folder plus 120 characters is longer than a Unix socket address can hold, so
    // both listen() and ask() must fail rather than cut the path short.
    _name = _dir.filePath(QString(120, QLatin1Char('n')));
    EXPECT_FALSE(listen());
    EXPECT_FALSE(LocalChannel::ask(_name, 100));
}

TEST_F(LocalChannelTest, OtherLinesAreAnsweredButShowNothing)
{
    ASSERT_TRUE(listen());
    struct Case {
        const char* said;
        bool answered; // "ok" comes back
    };
    // Each of these lines gets a 3-byte answer, but none is exactly "show\n", so _shown must stay
    // 0.
    const Case cases[] = {
        {"hello\n", true},
        {"show \n", true},
        {"SHOW\n", true},
        {"\n", true},
    };
    for (const Case& c : cases) {
        const int fd = connect_raw(c.said);
        char answer[8] = {};
        spin(50);
        // MSG_DONTWAIT makes a missing answer return -1 instead of blocking.
        EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_DONTWAIT), c.answered ? 3 : -1) << c.said;
        ::close(fd);
    }
    EXPECT_EQ(_shown, 0);
    // Four times MAX_LINE with no newline: the channel hangs up without answering (recv gives 0 on
    // close, or -1 if nothing is there yet).
    const QByteArray essay(LocalChannel::MAX_LINE * 4, 'x');
    const int fd = connect_raw(essay);
    spin(50);
    char answer[8] = {};
    EXPECT_LE(::recv(fd, answer, sizeof answer, MSG_DONTWAIT), 0) << "hung up, unanswered";
    ::close(fd);
    EXPECT_EQ(_shown, 0);
    EXPECT_TRUE(ask());
    EXPECT_EQ(_shown, 1);
}

TEST_F(LocalChannelTest, SilentCallersDoNotKeepOthersOut)
{
    ASSERT_TRUE(listen());
    std::vector<int> silent;
    // Three times MAX_CALLERS callers that never finish a line, half of them sending the partial
    // "sho"; a proper ask must still be answered.
    for (int i = 0; i < LocalChannel::MAX_CALLERS * 3; ++i) {
        silent.push_back(connect_raw(i % 2 ? QByteArray("sho") : QByteArray()));
        spin(2);
    }
    EXPECT_TRUE(ask());
    EXPECT_EQ(_shown, 1);
    // A caller that hangs up mid-line, and one that goes before its answer.
    for (const int fd : silent)
        ::close(fd);
    // A caller that sends show and hangs up at once must not stop the channel from answering the
    // next ask.
    const int gone = connect_raw("show\n");
    ::close(gone);
    spin(50);
    EXPECT_TRUE(ask());
}

} // namespace
