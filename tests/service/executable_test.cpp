// The velmora-service executable: the first line names the address, the keys are required,
// and the authority file it writes lets a client verify the server.
#include "service_fixture.h"

#include "service/config.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servicetest {
namespace {

// A pid of -1 means nothing was started, so each test checks for pid > 0 before it relies on the
// rest. `out` is the read end of the pipe; finish() closes it.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts the program of args[0] with standard output on a pipe; in dir when one is given.
Child spawn(std::vector<std::string> args, const std::string& dir = {}) {
    // A failed pipe returns the default Child and a failed fork puts -1 into pid, so callers see
    // both failures the same way.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // The folder changes in the child alone, so the test process keeps its own. _exit skips
        // the exit handlers and the buffered output that the child copied from its parent.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        // Standard output goes to the pipe, and standard error is dropped so that messages cannot
        // mix with the lines under test.
        dup2(pipeFds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        close(pipeFds[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null. The pointers lead into args, which
        // lives until the program image is replaced.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails; finish() then reports 127, the shell's status for a command
        // that was not found.
        _exit(127);
    }
    // The parent has to give up its copy of the write end. With it open, a read after the child's
    // exit would find no end of file, and readLine and readAll would wait out their whole time.
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads one line, waiting at most timeoutMs in all.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c;
    // Time is charged only for polls that bring nothing, 100 ms each: 20000 allows 200 of them.
    // Bytes that are already there cost nothing.
    while (timeoutMs > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            timeoutMs -= 100;
            continue;
        }
        // One byte at a time, so nothing behind the newline is taken and the next call starts at
        // the next line. At end of file the text so far is returned, which is "" when the child
        // wrote nothing.
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    return line;
}

// Waits for the child and gives its exit status, or -1 when a signal ended it or the time ran out.
// The child is reaped on return, so its pid may be reused: disarm a KillOnExit for it afterwards.
int finish(Child& child) {
    int status = 0;
    for (int i = 0; i < 200; ++i) { // at most 20 s
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            close(child.out);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(100 * 1000);
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait after it comes to an end, and no
    // zombie is left.
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    close(child.out);
    return -1;
}

// Ends a started process when a failed assertion leaves the test early.
struct KillOnExit {
    // Set to -1 once the process has been reaped, which disarms the destructor.
    pid_t pid;
    ~KillOnExit() {
        // The test for > 0 matters: kill with -1 would signal every process this user may signal,
        // and with 0 the test's own process group.
        if (pid > 0) kill(pid, SIGKILL);
    }
};

const std::string EXE = std::string(VELMORA_BINARY_DIR) + "/service/velmora-service";

// Runs the whole path: keys from a settings file, the two lines on standard output, a verified TLS
// request by address and by name, the settings written for the app, and a clean stop.
TEST(ServiceExecutable, PrintsItsAddressFirstAndServesWithItsAuthority) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-service-exe-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string settings = (dir / "keys.json").string();
    {
        std::ofstream f(settings);
        f << Json{{"HC_Access_Key", ACCESS_KEY}, {"HC_Secret_Key", SECRET_KEY}}.dump();
    }
    Child child = spawn({EXE, "--settings", settings, "--db", (dir / "s.db").string(),
                         "--fast-hash", "--write-settings", (dir / "app.settings").string()});
    ASSERT_GT(child.pid, 0);
    // Declared right after the pid is known to be good, so that any later ASSERT that returns
    // early still ends the service.
    KillOnExit guard{child.pid};
    std::string first = readLine(child.out, 20000);
    std::string second = readLine(child.out, 5000);
    ASSERT_EQ(first.rfind("listening 127.0.0.1:", 0), 0u) << first;
    int port = std::stoi(first.substr(20));
    EXPECT_EQ(second, "ca-file " + (dir / "ca.pem").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "ca.pem")); // beside the database

    httplib::SSLClient cli("127.0.0.1", port);
    cli.set_ca_cert_path((dir / "ca.pem").c_str());
    cli.enable_server_certificate_verification(true);
    cli.set_basic_auth(ACCESS_KEY, SECRET_KEY);
    auto info = toAnswer(cli.Get("/info.json?"));
    EXPECT_EQ(info.body["name"], "Velmora") << info.text;
    // The certificate has to cover the name as well as the address, since verification also
    // compares the host the client asked for.
    httplib::SSLClient byName("localhost", port);
    byName.set_ca_cert_path((dir / "ca.pem").c_str());
    byName.enable_server_certificate_verification(true);
    EXPECT_TRUE(byName.Get("/logo.png"));

    std::ifstream written(dir / "app.settings");
    Json app = Json::parse(written, nullptr, false);
    // HC_URL is host and port without a scheme, while graphURL is a full https address; both must
    // carry the port that was really bound.
    EXPECT_EQ(app["HC_URL"], "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(app["graphURL"], "https://127.0.0.1:" + std::to_string(port) + "/graph");
    EXPECT_EQ(app["kmhLeaderboardId"], KMH_BOARD);
    EXPECT_EQ(app["mphLeaderboardId"], MPH_BOARD);
    EXPECT_EQ(app["HC_Secret_Key"], SECRET_KEY);
    // The file holds the secret key, so other users must not be able to read it.
    auto perms = std::filesystem::status(dir / "app.settings").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);

    kill(child.pid, SIGTERM);
    // Status 0 shows that SIGTERM leads to an orderly exit: death by the signal itself would give
    // -1 here.
    EXPECT_EQ(finish(child), 0);
    guard.pid = -1;
    std::filesystem::remove_all(dir);
}

// The service holds its keys and the password hashes in memory: killed by a signal that dumps
// core, it leaves none, whatever core size it was allowed when it started.
TEST(ServiceExecutable, DumpsNoCore) {
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-service-core-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string settings = (dir / "keys.json").string();
    std::ofstream(settings)
        << Json{{"HC_Access_Key", ACCESS_KEY}, {"HC_Secret_Key", SECRET_KEY}}.dump();
    rlimit before{};
    getrlimit(RLIMIT_CORE, &before);
    // The soft limit is raised as far as the hard one allows, and the child inherits it through
    // fork. Under a soft limit of 0 the service would pass without doing anything itself. The
    // test's own limit is put back right after the spawn.
    rlimit allowed = before;
    allowed.rlim_cur = allowed.rlim_max;
    setrlimit(RLIMIT_CORE, &allowed);
    // Started in dir, so that a core file written to the working folder would be found by the loop
    // at the end.
    Child child =
        spawn({EXE, "--settings", settings, "--db", ":memory:", "--fast-hash"}, dir.string());
    setrlimit(RLIMIT_CORE, &before);
    ASSERT_GT(child.pid, 0);
    KillOnExit guard{child.pid};
    ASSERT_EQ(readLine(child.out, 20000).rfind("listening 127.0.0.1:", 0), 0u);
    // Read after the "listening" line, when the service has finished its start and its limits are
    // in place.
    std::ifstream limits("/proc/" + std::to_string(child.pid) + "/limits");
    std::string coreLimit;
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max core file size", 0) == 0) coreLimit = line;
    // The row's name contains spaces, so it is cut off first; the next two words are the soft and
    // the hard limit, as in "0 0 bytes".
    std::istringstream fields(coreLimit.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << coreLimit;
    // The hard limit counts too: with a soft limit of 0 alone, the process could raise it again.
    EXPECT_EQ(hard, "0") << coreLimit;
    kill(child.pid, SIGABRT);
    int status = 0;
    // Waits directly instead of through finish(), which turns a death by signal into -1 and loses
    // the core dump flag checked below.
    waitpid(child.pid, &status, 0);
    close(child.out);
    guard.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("core", 0), 0u) << entry.path();
    std::filesystem::remove_all(dir);
}

// Without keys the output ends with no line at all, so readLine gives "" at end of file, and the
// status is 2.
TEST(ServiceExecutable, RefusesToStartWithoutKeys) {
    Child child = spawn({EXE, "--db", ":memory:"});
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(readLine(child.out, 5000), "");
    EXPECT_EQ(finish(child), 2);
}

// A database path whose folder is not there is a typing error: the folder (and the keys that
// would go beside the database) is not made.
TEST(ServiceExecutable, RefusesADatabaseInAFolderThatIsNotThere) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("velmora-no-db-" + std::to_string(getpid()));
    // Neither dir nor "missing" is created here, so the last check also catches a service that
    // makes the whole chain of folders.
    const std::string db = (dir / "missing" / "service.db").string();
    FILE* out = popen((EXE + " --access-key a --secret-key s --db " + db + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    const int status = pclose(out);
    // Status 2 marks a mistake in the command line; starts that fail later, as in the cases of
    // LeavesNothingInTheFolderItStartsIn, end with 1.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << text;
    EXPECT_NE(
        text.find("--db " + db + ": the folder " + (dir / "missing").string() + " does not exist"),
        std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// Runs a shell command line; gives its exit status and what it wrote to both outputs.
std::pair<int, std::string> runShell(const std::string& line) {
    // The redirection belongs to the last command of the line: in "cd dir && service ..." that is
    // the service.
    FILE* out = popen((line + " 2>&1").c_str(), "r");
    if (!out) return {-1, ""};
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    const int status = pclose(out);
    // A status of -1 stands for a pipe that could not be opened or a shell ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Names of the direct entries, hidden ones included, in no particular order. It does not descend,
// which is enough for the callers here: they ask whether the folder is empty.
std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Started in an empty folder, the service writes nothing there: an in-memory database keeps
// its keys in a private temporary folder, removed at exit; a start that fails removes what
// it made (the state folder, the keys, a new database) and says why.
TEST(ServiceExecutable, LeavesNothingInTheFolderItStartsIn) {
    testsupport::TempDir dir;
    const std::string keys = " --access-key a --secret-key s --fast-hash";

    Child child = spawn({EXE, "--access-key", "a", "--secret-key", "s", "--fast-hash"}, dir.path());
    ASSERT_GT(child.pid, 0);
    KillOnExit guard{child.pid};
    ASSERT_EQ(readLine(child.out, 20000).rfind("listening 127.0.0.1:", 0), 0u);
    // The second line is the way to learn where the private folder is: the parent of the authority
    // file it names.
    const std::string ca = readLine(child.out, 5000).substr(std::string("ca-file ").size());
    const auto keyFolder = std::filesystem::path(ca).parent_path();
    EXPECT_TRUE(std::filesystem::exists(ca)) << ca;
    EXPECT_NE(keyFolder, std::filesystem::path(dir.path()));
    // Masked with all nine permission bits and compared for equality, so one extra bit for group
    // or others fails as well as a missing one for the owner.
    EXPECT_EQ(std::filesystem::status(keyFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(entriesOf(dir.path()).empty());
    kill(child.pid, SIGTERM);
    EXPECT_EQ(finish(child), 0);
    guard.pid = -1;
    // Checked after finish() has reaped the service, since the folder goes away during its exit.
    EXPECT_FALSE(std::filesystem::exists(keyFolder)) << "the keys outlived the service";

    // A port in use, held here.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The port in addr is still 0, so the system picks a free one, and getsockname below tells
    // which. The socket stays open until the cases are done, so the service cannot bind that port.
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &size), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    struct Case {
        const char* what;
        std::string options;
        std::string says;
    } cases[] = {
        {"missing seed", " --state-dir state/deep --seed missing.json", "cannot read the seed"},
        {"port in use", " --db service.db --port " + port, "cannot bind 127.0.0.1:" + port},
        {"port in use, state folder", " --state-dir state --port " + port, "cannot bind"},
        {"settings under a file", " --db service.db --write-settings /dev/null/app.settings",
         "cannot write /dev/null/app.settings"},
    };
    for (const Case& c : cases) {
        auto [status, text] = runShell("cd " + dir.path() + " && " + EXE + keys + c.options);
        // Each case has valid options and fails while starting, hence 1 and not the 2 of a usage
        // error.
        EXPECT_EQ(status, 1) << c.what << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
        EXPECT_TRUE(entriesOf(dir.path()).empty())
            << c.what << " left " << testing::PrintToString(entriesOf(dir.path()));
    }
    ::close(held);
}

// The settings file's missing folders are made, owner-only.
TEST(ServiceExecutable, WritesTheSettingsIntoFoldersItMakes) {
    testsupport::TempDir dir;
    // Two levels are missing, data and data/service. Both are checked below, because a mode
    // applied to the innermost folder alone would leave the outer one open.
    const std::string settings = dir / "data/service/app.settings";
    Child child = spawn({EXE, "--access-key", "a", "--secret-key", "s", "--fast-hash",
                         "--state-dir", dir.path(), "--write-settings", settings});
    ASSERT_GT(child.pid, 0);
    KillOnExit guard{child.pid};
    ASSERT_EQ(readLine(child.out, 20000).rfind("listening 127.0.0.1:", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(settings));
    for (const std::string& folder : {dir / "data", dir / "data/service"})
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << folder;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(finish(child), 0);
    guard.pid = -1;
}

// --listen names the address and port in place of --port; the two together, or a bad address,
// are usage errors, and so are --cert and --key apart.
TEST(ServiceOptions, ListenAndCertificateOptions) {
    // The defaults of the last two members let the refused rows leave them out. Port 0 is taken,
    // 65536 is one past the largest port, and a host name or an address of three parts is refused.
    struct Case {
        std::vector<std::string> args;
        const char* error; // empty: taken
        const char* address = "";
        int port = 0;
    } cases[] = {
        {{}, "", "127.0.0.1", 0},
        {{"--port", "8443"}, "", "127.0.0.1", 8443},
        {{"--listen", "0.0.0.0:443"}, "", "0.0.0.0", 443},
        {{"--listen", "127.0.0.2:0"}, "", "127.0.0.2", 0},
        {{"--listen", "127.0.0.1:80", "--port", "81"}, "--port and --listen: give one of them"},
        {{"--port", "81", "--listen", "127.0.0.1:80"}, "--port and --listen: give one of them"},
        {{"--listen", "127.0.0.1"}, "missing or bad value for --listen"},
        {{"--listen", "127.0.0.1:65536"}, "missing or bad value for --listen"},
        {{"--listen", "localhost:80"}, "missing or bad value for --listen"},
        {{"--listen", ":80"}, "missing or bad value for --listen"},
        {{"--listen", "1.2.3:80"}, "missing or bad value for --listen"},
        {{"--cert", "c.pem"}, "--cert and --key go together"},
        {{"--key", "k.pem"}, "--cert and --key go together"},
    };
    for (const Case& c : cases) {
        // The keys are given in each case, so a refusal can come from the options under test and
        // not from missing keys. The first element is the program's name, as in main.
        std::vector<std::string> args = {"velmora-service", "--access-key", "a", "--secret-key",
                                         "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        auto parsed = service::parseOptions(static_cast<int>(argv.size()), argv.data());
        const std::string what = testing::PrintToString(c.args);
        // An empty error text marks a row that must parse; for the others the whole message is
        // compared, not just a part of it.
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(parsed) << what << ": " << parsed.error();
            EXPECT_EQ(parsed->listenAddress, c.address) << what;
            EXPECT_EQ(parsed->port, c.port) << what;
        } else {
            ASSERT_FALSE(parsed) << what;
            EXPECT_EQ(parsed.error(), c.error) << what;
        }
    }
}

TEST(ServiceOptions, SharedPortAndScoreRate) {
    // args and argv end with the call, so the returned options must not point into them.
    auto parse = [](std::vector<std::string> extra) {
        std::vector<std::string> args = {"velmora-service", "--access-key", "a", "--secret-key",
                                         "s"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        return service::parseOptions(static_cast<int>(argv.size()), argv.data());
    };
    // These are the values a service gets when the options are absent; a changed default has to be
    // changed here too.
    auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->reusePort);
    EXPECT_EQ(defaults->scoresPerMinute, 120);
    EXPECT_EQ(defaults->dbConnections, 16);
    auto given = parse({"--reuse-port", "--scores-per-minute", "5000", "--db-connections", "4"});
    ASSERT_TRUE(given) << given.error();
    EXPECT_TRUE(given->reusePort);
    EXPECT_EQ(given->scoresPerMinute, 5000);
    EXPECT_EQ(given->dbConnections, 4);
    // Tried on both sides of the range: 0 and -1 below, 1000001 above, and a word that is no
    // number.
    for (const char* bad : {"0", "-1", "x", "1000001"})
        EXPECT_FALSE(parse({"--scores-per-minute", bad})) << bad;
    for (const char* bad : {"0", "x", "101"})
        EXPECT_FALSE(parse({"--db-connections", bad})) << bad;
}

// Tells whether something accepts TCP connections at this address, which is the destination. No
// TLS is spoken, and the socket is closed at once.
int connectFrom(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Listening on another loopback address: reached there, and not on 127.0.0.1.
TEST(ServiceExecutable, ListensWhereToldAndNamesIt) {
    testsupport::TempDir dir;
    Child child = spawn({EXE, "--access-key", "a", "--secret-key", "s", "--fast-hash",
                         "--state-dir", dir.path(), "--listen", "127.0.0.2:0"});
    ASSERT_GT(child.pid, 0);
    KillOnExit guard{child.pid};
    const std::string first = readLine(child.out, 20000);
    ASSERT_EQ(first.rfind("listening 127.0.0.2:", 0), 0u) << first;
    const int port = std::stoi(first.substr(20));
    EXPECT_TRUE(connectFrom("127.0.0.2", port));
    // A service bound to all addresses would pass the check above; this one tells it apart.
    EXPECT_FALSE(connectFrom("127.0.0.1", port));
    kill(child.pid, SIGTERM);
    EXPECT_EQ(finish(child), 0);
    guard.pid = -1;
}

// An operator's certificate and key are served as they are: nothing is made in the state
// folder, and a client trusting the certificate's authority verifies the service.
TEST(ServiceHosting, ServesTheOperatorsCertificate) {
    testsupport::TempDir issued, state;
    {
        // The first service lives in this block alone. Its files stay in `issued` and play the
        // operator's certificate for the second one.
        service::Config config = LocalService::defaults();
        config.stateDir = issued.path();
        LocalService maker(config); // makes an authority and a certificate signed by it
    }
    service::Config config = LocalService::defaults();
    config.stateDir = state.path();
    config.certFile = issued / "server.pem";
    config.keyFile = issued / "server-key.pem";
    LocalService local(config);
    // Looked at once the service runs: a state folder that is still empty shows that no authority
    // or key was made beside the operator's.
    EXPECT_TRUE(entriesOf(state.path()).empty());
    httplib::SSLClient cli("127.0.0.1", local.server->port());
    cli.set_ca_cert_path((issued / "ca.pem").c_str());
    cli.enable_server_certificate_verification(true);
    cli.set_basic_auth(ACCESS_KEY, SECRET_KEY);
    EXPECT_EQ(toAnswer(cli.Get("/info.json?")).body["name"], "Velmora");

    // The certificate stays server.pem, so the pair no longer matches. start() must return an
    // error text, where a good start returns none.
    config.keyFile = issued / "ca-key.pem"; // not the certificate's key
    service::Server mismatched(config);
    auto error = mismatched.start();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot load the certificate"), std::string::npos) << *error;
}

// Reads standard output up to its end, waiting at most timeoutMs in all.
std::string readAll(int fd, int timeoutMs) {
    std::string out;
    char buffer[4096];
    while (timeoutMs > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            timeoutMs -= 100;
            continue;
        }
        // Takes whole blocks, unlike readLine, because no later reader needs what follows. The end
        // comes when the child has exited and its end of the pipe is closed.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// --help describes every option of the usage lines; --version names the program and its
// version; both end at once, whatever else the line holds, and start no service.
TEST(ServiceExecutable, HelpDescribesEveryOptionAndVersionNamesTheProgram) {
    // No keys are given, so status 0 also shows that --help is handled before the check that
    // refuses a start without them.
    Child help = spawn({EXE, "--db", ":memory:", "--help"});
    ASSERT_GT(help.pid, 0);
    const std::string text = readAll(help.out, 5000);
    EXPECT_EQ(finish(help), 0);
    std::istringstream usage(service::usageText());
    for (std::string word; usage >> word;) {
        const auto start = word.find("--");
        if (start == std::string::npos) continue;
        // Cuts the bare option out of a usage word: "[--fast-hash]" has start 1 and "]" at 12, so
        // 11 characters remain, "--fast-hash". Without a closing character, substr takes the rest
        // of the word.
        const std::string option = word.substr(start, word.find_first_of("]|", start) - start);
        // The line break and two spaces ask for an entry of its own, not a mention in some text;
        // the space behind keeps an option from matching a longer one that begins the same.
        EXPECT_NE(text.find("\n  " + option + " "), std::string::npos) << option;
    }
    Child version = spawn({EXE, "--version"});
    ASSERT_GT(version.pid, 0);
    const std::string line = readLine(version.out, 5000);
    EXPECT_EQ(finish(version), 0);
    EXPECT_TRUE(line.starts_with("velmora-service ")) << line;
    EXPECT_NE(line.find_first_of("0123456789"), std::string::npos) << line;
}

// The script the demo and the end-to-end tests start the service with.
TEST(ServiceRunLocal, StartsWithFreshKeysAndWritesTheAppSettings) {
    auto dir =
        std::filesystem::temp_directory_path() / ("velmora-run-local-" + std::to_string(getpid()));
    std::string command = std::string(VELMORA_SOURCE_DIR) + "/service/run-local --background " +
                          "--exe " + EXE + " --dir " + dir.string() + " --fast-hash";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::map<std::string, std::string> lines;
    char buffer[1024];
    // The loop ends when no process holds the write end of the pipe any more, so the service left
    // in the background must not keep it as its output.
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        auto space = line.find(' ');
        // Split at the first space, so a value may contain more: "pid 1234" is stored as 1234
        // under "pid".
        if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
    }
    EXPECT_EQ(pclose(out), 0);
    // Checked before the lookups, since operator[] would add an empty value for a missing name and
    // std::stoi would throw on it.
    ASSERT_TRUE(lines.count("pid") && lines.count("settings") && lines.count("service"));
    pid_t pid = std::stoi(lines["pid"]);
    KillOnExit guard{pid};

    std::ifstream file(lines["settings"]);
    Json settings = Json::parse(file, nullptr, false);
    for (const char* key : {"HC_Access_Key", "HC_Secret_Key"}) {
        std::string value = settings.value(key, "");
        // Each key is 40 lowercase hexadecimal digits.
        EXPECT_EQ(value.size(), 40u) << key;
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
    EXPECT_EQ(settings["HC_URL"], lines["service"]);
    EXPECT_EQ(settings["caFile"], lines["ca-file"]);
    std::string host = lines["service"];
    httplib::SSLClient cli("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
    cli.set_ca_cert_path(settings.value("caFile", "").c_str());
    cli.enable_server_certificate_verification(true);
    cli.set_basic_auth(settings.value("HC_Access_Key", ""), settings.value("HC_Secret_Key", ""));
    // Logs in with the test account named in the settings, which shows that the keys, the
    // authority and the account in that file all belong to the running service.
    auto login =
        toAnswer(cli.Post("/user_sessions/user_login.json",
                          formText({{"login", settings.value("simulatorTestEmail", "")},
                                    {"password", settings.value("simulatorTestPassword", "")}}),
                          "application/x-www-form-urlencoded"));
    EXPECT_TRUE(login.body.contains("auth_token")) << login.text;

    kill(pid, SIGTERM);
    // Signal 0 delivers nothing and just asks whether the process exists; waitpid works on own
    // children alone. This waits up to 20 s, so the folder is removed after the service has let go
    // of it.
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) // the script's child: not ours to reap
        usleep(100 * 1000);
    guard.pid = -1;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace servicetest
