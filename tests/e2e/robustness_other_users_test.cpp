// SPLICER among other users and other runs, tried the way a hostile local user would: root edits
// files in a world-writable sticky directory such as /tmp while another user plants files, links
// and FIFOs there, holds files open, or edits the same file. Nothing of the file may reach that
// user, nothing is written through their file or link, only regular files are replaced, no run
// that reported success is lost, owner, group, permissions, access control lists and extended
// attributes stay as they were, and no failure is reported for a change that was made.
//
// The users are real: the tests create them (as root; otherwise they skip) and run the program
// as them through setpriv. They need the POSIX build run natively.
#include "robustness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const alice = "splicer-alice";
const char *const bob = "splicer-bob";
const char *const team = "splicer-team";

// The output of a shell command line.
std::string commandOutput(const std::string &command) {
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// Why the tests cannot run here, or empty: they need root, the native program, and the users.
std::string reasonToSkip() {
    if (geteuid() != 0)
        return "only root can create the users that these tests need";
    if (splicerProgram().emulated())
        return "the users and the kernel's protections are the POSIX build's";
    // One test process at a time adds the users; the others then find them.
    int lock = ::open("/tmp/splicer-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    flock(lock, LOCK_EX);
    if (getgrnam(team) == nullptr)
        std::system("groupadd splicer-team");
    for (const char *user : {alice, bob})
        if (getpwnam(user) == nullptr)
            std::system(
                ("useradd -M -N -g users -G splicer-team -s /usr/sbin/nologin " + std::string(user))
                    .c_str());
    ::close(lock);
    if (getpwnam(alice) == nullptr || getpwnam(bob) == nullptr || getgrnam(team) == nullptr)
        return "the test users could not be created";
    if (commandOutput("for t in setfacl getfacl setfattr getfattr setpriv; do command -v $t; "
                      "done | wc -l") != "5\n")
        return "setfacl, getfacl, setfattr, getfattr and setpriv are needed (packages acl, "
               "attr, util-linux)";
    return "";
}

uid_t uidOf(const char *user) {
    return getpwnam(user)->pw_uid;
}
gid_t gidOf(const char *user) {
    return getpwnam(user)->pw_gid;
}
gid_t teamGid() {
    return getgrnam(team)->gr_gid;
}

// SPLICER run as user, with the user's groups.
Program splicerAs(const char *user) {
    Program program = splicerProgram();
    std::string id = std::to_string(uidOf(user));
    program.launcher = {"setpriv", "--reuid=" + id, "--regid=" + std::to_string(gidOf(user)),
                        "--init-groups"};
    return program;
}

// Starts action as user in a child process, which ends with 0 when action returns true there.
template <typename Action> pid_t startAsUser(const char *user, Action action) {
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = initgroups(user, gidOf(user)) == 0 && setgid(gidOf(user)) == 0 &&
                  setuid(uidOf(user)) == 0 && action();
        _exit(ok ? 0 : 1);
    }
    return pid;
}

// Runs action as user in a child process; true when it returned true there.
template <typename Action> bool asUser(const char *user, Action action) {
    int status = 0;
    waitpid(startAsUser(user, action), &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void own(const std::string &path, uid_t uid, gid_t gid) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
}

struct stat statOf(const std::string &path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// A Unix socket bound at path, or -1.
int boundSocket(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The kernel's protections of shared directories, set for the life of this value and then put
// back as they were.
struct ProtectedLinks {
    ProtectedLinks() {
        for (const char *knob : knobs) {
            saved.push_back(readBytes(path(knob)));
            setTo(knob, "1\n");
        }
    }
    ~ProtectedLinks() {
        for (std::size_t i = 0; i < saved.size(); ++i)
            setTo(knobs[i], saved[i]);
    }
    bool active() const {
        for (const char *knob : knobs)
            if (readBytes(path(knob)) != "1\n")
                return false;
        return true;
    }
    static std::string path(const char *knob) { return std::string("/proc/sys/fs/") + knob; }
    static void setTo(const char *knob, const std::string &value) {
        if (FILE *file = std::fopen(path(knob).c_str(), "w")) {
            std::fputs(value.c_str(), file);
            std::fclose(file);
        }
    }
    static constexpr const char *knobs[] = {"protected_symlinks", "protected_regular",
                                            "protected_fifos"};
    std::vector<std::string> saved;
};

// A directory that everybody may write, with the sticky bit, as /tmp is.
struct SharedDir : ScratchDir {
    SharedDir() { chmod(path.c_str(), 01777); }
};

const std::string secret = "[Db]\r\npassword=s3cret\r\n";
const std::string secretWithKey = secret + "newkey=1\r\n";
const std::vector<std::string> addKey = {"x.ini", "/LAST", "newkey=1"};

// The ten ways of interfering, each set up by another user around one run of root's. Every one
// runs in this one test, so that only one process at a time sets the kernel's protections.
TEST(RobustnessOtherUsers, RootsRunInASharedDirectoryResistsAnotherUser) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ProtectedLinks protections;
    if (!protections.active())
        GTEST_SKIP() << "the kernel's fs.protected_* settings cannot be set here";
    const uid_t a = uidOf(alice);
    const gid_t ag = gidOf(alice);
    Program splicer = splicerProgram();

    {
        SCOPED_TRACE("a temporary file planted and held open is not reused");
        SharedDir dir;
        dir.write("x.ini", secret);
        dir.write(temporaryName, "");
        chmod(dir.at(temporaryName).c_str(), 0666);
        own(dir.at(temporaryName), a, ag);
        int planted = ::open(dir.at(temporaryName).c_str(), O_RDWR);
        RunResult run = runIn(dir.path, splicer, addKey);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(dir.read("x.ini"), secretWithKey);
        char byte;
        EXPECT_EQ(pread(planted, &byte, 1, 0), 0) << "the planted file received the result";
        EXPECT_EQ(write(planted, "evil\r\n", 6), 6);
        ::close(planted);
        EXPECT_EQ(dir.read("x.ini"), secretWithKey) << "writing through the planted file";
        EXPECT_FALSE(dir.exists(temporaryName));
    }
    {
        SCOPED_TRACE("the temporary file cannot be swapped under its name in the middle of a run");
        SharedDir dir;
        dir.write("x.ini", secret);
        chmod(dir.at("x.ini").c_str(), 0600);
        dir.write("mine", "[Db]\r\npassword=alice\r\n");
        own(dir.at("mine"), a, ag);
        HeldRun held(dir.path, splicer, {"x.ini", "/LAST", "@"});
        ASSERT_TRUE(appears(dir.at(temporaryName)));
        std::string temporary = dir.at(temporaryName), mine = dir.at("mine");
        EXPECT_FALSE(asUser(alice, [&] {
            return rename(mine.c_str(), temporary.c_str()) == 0 || unlink(temporary.c_str()) == 0;
        }));
        EXPECT_FALSE(asUser(alice, [&] { return ::open(temporary.c_str(), O_RDONLY) >= 0; }))
            << "the result grants more while it is written than the source does";
        RunResult run = held.finish("newkey=1\r\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(dir.read("x.ini"), secretWithKey);
        EXPECT_EQ(statOf(dir.at("x.ini")).st_uid, 0u);
        EXPECT_EQ(statOf(dir.at("x.ini")).st_mode & 07777, 0600u);
    }
    {
        SCOPED_TRACE("a FIFO planted at the temporary name does not hold the run");
        SharedDir dir;
        dir.write("x.ini", secret);
        ASSERT_EQ(mkfifo(dir.at(temporaryName).c_str(), 0666), 0);
        own(dir.at(temporaryName), a, ag);
        RunSettings settings;
        settings.timeoutSeconds = 20;
        RunResult run = runWith(dir.path, splicer, addKey, settings);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(dir.read("x.ini"), secretWithKey);
    }
    {
        SCOPED_TRACE("a device, a FIFO or a socket is never replaced by a regular file");
        SharedDir dir;
        ASSERT_EQ(mknod(dir.at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0666), 0);
        int listener = boundSocket(dir.at("socket"));
        ASSERT_GE(listener, 0);
        // A writer holds the FIFO open, so that reading it would not wait.
        int writer = ::open(dir.at("fifo").c_str(), O_RDWR);
        for (const char *name : {"null", "fifo", "socket"}) {
            RunSettings settings;
            settings.timeoutSeconds = 20;
            RunResult run = runWith(dir.path, splicer, {name, "/LAST", "a=1"}, settings);
            EXPECT_EQ(run.exitCode, errorNumber::accessDenied) << name << ": " << run.output;
            EXPECT_TRUE(isRuntimeErrorReport(run.output, errorNumber::accessDenied));
        }
        ::close(writer);
        ::close(listener);
        EXPECT_TRUE(S_ISCHR(statOf(dir.at("null")).st_mode));
        EXPECT_TRUE(S_ISFIFO(statOf(dir.at("fifo")).st_mode));
        EXPECT_TRUE(S_ISSOCK(statOf(dir.at("socket")).st_mode));
        EXPECT_FALSE(dir.exists(temporaryName)) << "nothing is created for a refused source";
        // Read from a FIFO, the result may still go to a new file.
        pid_t feeder = fork();
        if (feeder == 0) {
            int fd = ::open(dir.at("fifo").c_str(), O_WRONLY);
            _exit(write(fd, "a\r\nb\r\n", 6) == 6 ? 0 : 1);
        }
        RunSettings settings;
        settings.timeoutSeconds = 20;
        RunResult run = runWith(dir.path, splicer, {"fifo", "a", "c", "/NEW=out"}, settings);
        waitpid(feeder, nullptr, 0);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(dir.read("out"), "a\r\nc\r\nb\r\n");
    }
    {
        SCOPED_TRACE("another user's link is not followed into a file outside");
        SharedDir dir;
        ScratchDir protectedDir; // as /etc: root's alone
        protectedDir.write("passwd", "root:x:0:0\r\n");
        ASSERT_EQ(symlink(protectedDir.at("passwd").c_str(), dir.at("x.ini").c_str()), 0);
        own(dir.at("x.ini"), a, ag);
        RunResult run = runIn(dir.path, splicer, addKey);
        EXPECT_EQ(run.exitCode, errorNumber::accessDenied) << run.output;
        EXPECT_EQ(protectedDir.read("passwd"), "root:x:0:0\r\n");
        EXPECT_TRUE(S_ISLNK(statOf(dir.at("x.ini")).st_mode));
    }
    {
        SCOPED_TRACE("root's own link is followed, and stays a link");
        SharedDir dir;
        ScratchDir target;
        target.write("x.ini", secret);
        ASSERT_EQ(symlink(target.at("x.ini").c_str(), dir.at("link.ini").c_str()), 0);
        RunResult run = runIn(dir.path, splicer, {"link.ini", "/LAST", "newkey=1"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(target.read("x.ini"), secretWithKey);
        EXPECT_TRUE(S_ISLNK(statOf(dir.at("link.ini")).st_mode));
    }
    {
        SCOPED_TRACE("a directory swapped during the run does not send the result elsewhere");
        // Alice owns the folder that root edits in. While root's result is written, she moves
        // the folder away, moves root's temporary file into the shared parent and puts a link
        // to the parent where her folder was: a run that looked its paths up again would
        // replace Bob's file beside it, which the sticky bit protects.
        SharedDir dir;
        dir.write("v.ini", "[Bob]\r\nmine=1\r\n");
        own(dir.at("v.ini"), uidOf(bob), gidOf(bob));
        ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
        own(dir.at("d"), a, ag);
        dir.write("d/v.ini", "[Alice]\r\nevil=1\r\n");
        own(dir.at("d/v.ini"), a, ag);
        HeldRun held(dir.path, splicer, {"d/v.ini", "/LAST", "@"});
        ASSERT_TRUE(appears(dir.at("d/" + temporaryName)));
        std::string parent = dir.path;
        EXPECT_TRUE(asUser(alice, [&] {
            return rename((parent + "/d").c_str(), (parent + "/d2").c_str()) == 0 &&
                   rename((parent + "/d2/" + temporaryName).c_str(),
                          (parent + "/" + temporaryName).c_str()) == 0 &&
                   symlink(parent.c_str(), (parent + "/d").c_str()) == 0;
        }));
        RunResult run = held.finish("k=1\r\n");
        EXPECT_EQ(run.exitCode, errorNumber::sharingViolation) << run.output;
        EXPECT_EQ(dir.read("v.ini"), "[Bob]\r\nmine=1\r\n");
        EXPECT_EQ(statOf(dir.at("v.ini")).st_uid, uidOf(bob));
        EXPECT_EQ(dir.read("d2/v.ini"), "[Alice]\r\nevil=1\r\n");
    }
    {
        SCOPED_TRACE("/NEW= does not write into another user's file");
        SharedDir dir;
        dir.write("x.ini", secret);
        dir.write("out.ini", "alice's\r\n");
        own(dir.at("out.ini"), a, ag);
        RunResult run = runIn(dir.path, splicer, {"x.ini", "/LAST", "k=1", "/NEW=out.ini"});
        EXPECT_EQ(run.exitCode, errorNumber::accessDenied) << run.output;
        EXPECT_EQ(dir.read("out.ini"), "alice's\r\n");
    }
    {
        SCOPED_TRACE(
            "another user's leftover that cannot be removed ends the run, touching nothing");
        SharedDir dir;
        dir.write("x.ini", secret);
        own(dir.at("x.ini"), uidOf(bob), gidOf(bob));
        dir.write(temporaryName, "alice's\r\n");
        own(dir.at(temporaryName), a, ag);
        Files before = dir.snapshot();
        RunResult run = runIn(dir.path, splicerAs(bob), addKey);
        EXPECT_EQ(run.exitCode, errorNumber::accessDenied) << run.output;
        EXPECT_TRUE(isRuntimeErrorReport(run.output, errorNumber::accessDenied));
        EXPECT_EQ(run.errors,
                  printedText("splicer: " + temporaryName +
                              " belongs to another user and no run holds it: remove it (5)¶"));
        EXPECT_EQ(dir.snapshot(), before);
    }
    {
        SCOPED_TRACE("another user's live run is waited for, not disturbed");
        SharedDir dir;
        dir.write("x.ini", secret);
        dir.write(temporaryName, "");
        own(dir.at(temporaryName), a, ag);
        int held = ::open(dir.at(temporaryName).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        Files before = dir.snapshot();
        RunSettings settings;
        settings.environment = {"FAULT_INJECTION_TURN_WAIT_MS=300"};
        auto start = std::chrono::steady_clock::now();
        RunResult run = runWith(dir.path, splicer, addKey, settings);
        auto waited = std::chrono::steady_clock::now() - start;
        ::close(held);
        EXPECT_EQ(run.exitCode, errorNumber::sharingViolation) << run.output;
        EXPECT_EQ(run.errors,
                  printedText("splicer: " + temporaryName + " in . is held by another run (32)¶"));
        EXPECT_GE(waited, std::chrono::milliseconds(300)) << "it gave up before its wait ended";
        EXPECT_EQ(dir.snapshot(), before) << "nothing is created or changed while it waits";
    }
}

// Alice flips a link in her folder between her own folder and a folder of root's alone, as fast
// as she can, while root edits a file through that link again and again. Each run edits the
// file the link led to when it opened it, or fails having changed nothing: root's file never
// receives Alice's content, nor hers root's, and every run that ended with 0 has its line in
// one of them.
TEST(RobustnessOtherUsers, ADirectoryFlippedDuringRunsNeverMixesTwoFiles) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ScratchDir base;
    chmod(base.path.c_str(), 0755);
    for (const char *folder : {"g", "a", "r"})
        ASSERT_EQ(mkdir(base.at(folder).c_str(), 0755), 0);
    chmod(base.at("r").c_str(), 0700);
    base.write("a/v.ini", "[Alice]\r\n");
    base.write("r/v.ini", "[Root]\r\n");
    for (const char *owned : {"g", "a", "a/v.ini"})
        own(base.at(owned), uidOf(alice), gidOf(alice));
    std::string link = base.at("g/link"), other = base.at("g/other");
    ASSERT_TRUE(asUser(alice, [&] {
        return symlink("../a", link.c_str()) == 0 && symlink("../r", other.c_str()) == 0;
    }));

    pid_t flipper = startAsUser(alice, [&]() -> bool {
        for (;;)
            renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    constexpr int runs = 150;
    std::vector<int> exitCodes;
    for (int i = 0; i < runs; ++i)
        exitCodes.push_back(
            runIn(base.path, splicerProgram(), {"g/link/v.ini", "/LAST", "k" + std::to_string(i)})
                .exitCode);
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);

    std::string alices = base.read("a/v.ini"), roots = base.read("r/v.ini");
    EXPECT_EQ(alices.rfind("[Alice]\r\n", 0), 0u) << alices;
    EXPECT_EQ(roots.rfind("[Root]\r\n", 0), 0u) << roots;
    EXPECT_EQ(alices.find("[Root]"), std::string::npos);
    EXPECT_EQ(roots.find("[Alice]"), std::string::npos);
    for (int i = 0; i < runs; ++i) {
        std::string line = "\r\nk" + std::to_string(i) + "\r\n";
        int copies =
            (alices.find(line) != std::string::npos) + (roots.find(line) != std::string::npos);
        EXPECT_EQ(copies, exitCodes[i] == 0 ? 1 : 0)
            << "run " << i << " ended with " << exitCodes[i];
    }
}

// A default access control list of the directory that grants Alice access to new files gives her
// nothing of a file that she may not read, not even for the moment between the creation of the
// result and the copy of the source's permissions: she watches for the temporary file and tries
// to open it as soon as it appears.
TEST(RobustnessOtherUsers, ADirectorysDefaultAclNeverOpensTheResultToAnotherUser) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ScratchDir dir;
    chmod(dir.path.c_str(), 0755);
    dir.write("secret.ini", secret);
    chmod(dir.at("secret.ini").c_str(), 0660);
    ASSERT_EQ(
        std::system(("setfacl -d -m u:" + std::string(alice) + ":rw '" + dir.path + "'").c_str()),
        0);

    int control[2], report[2];
    ASSERT_EQ(pipe(control), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t watcher = startAsUser(alice, [&] {
        ::close(control[1]);
        ::close(report[0]);
        // Tries without pause until the runs are over: a moment of wider access is a few
        // system calls long.
        std::string temporary = dir.at(temporaryName);
        pollfd done = {control[0], POLLIN, 0};
        while (poll(&done, 1, 0) == 0) {
            if (::open(temporary.c_str(), O_RDONLY | O_NONBLOCK) >= 0) {
                (void)!write(report[1], "X", 1);
                break;
            }
        }
        return true;
    });
    ::close(control[0]);
    ::close(report[1]);
    for (int i = 0; i < 40; ++i) {
        RunResult run = runIn(dir.path, splicerProgram(), {"secret.ini", "/LAST", "k=1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    ::close(control[1]);
    waitpid(watcher, nullptr, 0);
    char got = 0;
    EXPECT_EQ(read(report[0], &got, 1), 0) << "Alice opened the result while it was written";
    ::close(report[0]);
    std::string acl = commandOutput("getfacl -cp '" + dir.at("secret.ini") + "'");
    EXPECT_EQ(acl.find(alice), std::string::npos) << acl;
    EXPECT_EQ(statOf(dir.at("secret.ini")).st_mode & 07777, 0660u);
}

// Set-ID bits and a file capability, which the kernel removes from a file at its first write,
// are kept.
TEST(RobustnessOtherUsers, SetIdBitsAndCapabilitiesAreKept) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ScratchDir dir;
    const std::string file = dir.at("tool.ini");
    dir.write("tool.ini", "[Tool]\r\n");
    chmod(file.c_str(), 06755);
    // Version 2, effective, permitting CAP_NET_BIND_SERVICE.
    const std::string capability = "0x0100000200040000000000000000000000000000";
    ASSERT_EQ(std::system(
                  ("setfattr -n security.capability -v " + capability + " '" + file + "'").c_str()),
              0);
    auto capabilityOf = [&] {
        return commandOutput("getfattr --absolute-names -e hex -n security.capability '" + file +
                             "' 2>/dev/null | grep =");
    };
    std::string before = capabilityOf();
    ASSERT_NE(before.find(capability), std::string::npos) << before;
    RunResult run = runIn(dir.path, splicerProgram(), {"tool.ini", "/LAST", "k=1"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(dir.read("tool.ini"), "[Tool]\r\nk=1\r\n");
    EXPECT_EQ(statOf(file).st_mode & 07777, 06755u);
    EXPECT_EQ(capabilityOf(), before);
}

// A file is read-only, and is not replaced, when nobody may write it: a write bit of its group
// or of others makes it writable, also when its owner has none. The same for root and for the
// owner, who cannot read a file of mode 0000 at all.
TEST(RobustnessOtherUsers, ReadOnlyMeansThatNobodyMayWrite) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    struct Case {
        mode_t mode;
        int expected; // exit code
    };
    const Case cases[] = {
        {0464, 0},
        {0446, 0},
        {0644, 0},
        {0444, errorNumber::accessDenied},
        {0400, errorNumber::accessDenied},
        {0000, errorNumber::accessDenied},
    };
    for (const char *editor : {"root", alice}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(editor) + ", mode " + std::to_string(c.mode >> 6) +
                         std::to_string((c.mode >> 3) & 7) + std::to_string(c.mode & 7));
            ScratchDir dir;
            const std::string file = dir.at("x.ini");
            dir.write("x.ini", "[A]\r\n");
            bool byRoot = std::string(editor) == "root";
            if (!byRoot) {
                own(dir.path, uidOf(alice), gidOf(alice));
                own(file, uidOf(alice), gidOf(alice));
            }
            chmod(file.c_str(), c.mode);
            RunResult run = runIn(dir.path, byRoot ? splicerProgram() : splicerAs(alice),
                                  {"x.ini", "/LAST", "k=1"});
            EXPECT_EQ(run.exitCode, c.expected) << run.output;
            EXPECT_EQ(dir.read("x.ini"), c.expected == 0 ? "[A]\r\nk=1\r\n" : "[A]\r\n");
            EXPECT_EQ(statOf(file).st_mode & 07777, c.mode);
        }
    }
}

// A failure is never reported once the change is made: in a directory that its owner may write
// but not read, the move cannot be followed by a sync of the directory itself.
TEST(RobustnessOtherUsers, AWriteOnlyDirectoryGetsItsEditAndSuccess) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ScratchDir dir;
    dir.write("x.ini", secret);
    own(dir.at("x.ini"), uidOf(bob), gidOf(bob));
    own(dir.path, uidOf(bob), gidOf(bob));
    chmod(dir.path.c_str(), 0300);
    RunResult run = runIn(dir.path, splicerAs(bob), addKey);
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(dir.read("x.ini"), secretWithKey);
}

// The permissions of a file as the tools show them: owner, group, mode, the access control list
// and every extended attribute.
struct Permissions {
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl, attributes;
    bool operator==(const Permissions &) const = default;
};
void PrintTo(const Permissions &p, std::ostream *out) {
    *out << p.owner << ":" << p.group << " " << std::oct << p.mode << std::dec << "\n"
         << p.acl << p.attributes;
}

Permissions permissionsOf(const std::string &path) {
    struct stat st = statOf(path);
    std::string attributes = commandOutput("getfattr --absolute-names -d -m - '" + path +
                                           "' 2>/dev/null | grep -v '^#'");
    return {st.st_uid, st.st_gid, st.st_mode & 07777,
            commandOutput("getfacl -cp '" + path + "' 2>/dev/null"), attributes};
}

TEST(RobustnessOtherUsers, PermissionsAndAttributesAreKept) {
    std::string skip = reasonToSkip();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    struct Case {
        const char *name;
        const char *editor; // nullptr: root
        mode_t mode;
        bool ownerKept; // a group member cannot give the new file away to the owner
    };
    const Case cases[] = {
        {"edited by its owner", alice, 0640, true},
        {"edited by root", nullptr, 0640, true},
        {"edited by a member of its group", bob, 0660, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir; // the team's shared folder
        own(dir.path, 0, teamGid());
        chmod(dir.path.c_str(), 0770); // no set-group-ID: new files take their maker's group
        const std::string file = dir.at("x.ini");
        dir.write("x.ini", secret);
        own(file, uidOf(alice), teamGid());
        chmod(file.c_str(), c.mode);
        std::string named = std::string("u:") + bob + ":rw";
        ASSERT_EQ(std::system(("setfacl -m " + named + ",m::rw '" + file + "'").c_str()), 0);
        ASSERT_EQ(std::system(("setfattr -n user.origin -v alice '" + file + "'").c_str()), 0);
        Permissions before = permissionsOf(file);
        ASSERT_NE(before.acl.find(bob), std::string::npos) << before.acl;

        RunResult run =
            runIn(dir.path, c.editor == nullptr ? splicerProgram() : splicerAs(c.editor), addKey);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(dir.read("x.ini"), secretWithKey);
        Permissions after = permissionsOf(file);
        if (!c.ownerKept) {
            EXPECT_EQ(after.owner, uidOf(c.editor));
            after.owner = before.owner;
        }
        EXPECT_EQ(after, before);
    }
}

// Another program saves the file while a run is in its pass, by moving a new file into its place
// or by writing into it: the run ends with 32 and the save is kept.
TEST(RobustnessOtherRuns, ASaveDuringThePassIsNeverLost) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "a POSIX save beside a POSIX run";
    struct Case {
        const char *name;
        std::function<void(const ScratchDir &)> save;
    };
    const Case cases[] = {
        {"a new file moved into its place",
         [](const ScratchDir &dir) {
             dir.write("new", "[Saved]\r\n");
             ASSERT_EQ(rename(dir.at("new").c_str(), dir.at("w.ini").c_str()), 0);
         }},
        {"written where it lies", [](const ScratchDir &dir) { dir.write("w.ini", "[Saved]\r\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("w.ini", "[Old]\r\n");
        HeldRun held(dir.path, splicerProgram(), {"w.ini", "/LAST", "@"});
        ASSERT_TRUE(appears(dir.at(temporaryName)));
        c.save(dir);
        RunResult run = held.finish("k=1\r\n");
        EXPECT_EQ(run.exitCode, errorNumber::sharingViolation) << run.output;
        EXPECT_TRUE(isRuntimeErrorReport(run.output, errorNumber::sharingViolation));
        EXPECT_EQ(run.errors,
                  printedText("splicer: w.ini was replaced or changed by another program "
                              "during the run (32)¶"));
        EXPECT_EQ(dir.read("w.ini"), "[Saved]\r\n");
    }
}

// Runs on different files of one directory share its temporary file's name: each waits for its
// turn, as "xargs -P 8" makes them, and every file is edited exactly once.
TEST(RobustnessOtherRuns, RunsInOneDirectoryWaitTheirTurn) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "the native build; the emulator starts each run too slowly to overlap";
    ScratchDir dir;
    constexpr int files = 300, workers = 8;
    for (int i = 0; i < files; ++i)
        dir.write("f" + std::to_string(i) + ".ini", "[Net]\r\nname=" + std::to_string(i) + "\r\n");
    std::atomic<int> next{0};
    std::vector<int> exitCodes(files, -1);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (int i; (i = next++) < files;)
                exitCodes[static_cast<std::size_t>(i)] =
                    runIn(dir.path, splicerProgram(),
                          {"f" + std::to_string(i) + ".ini", "/LAST", "Debug=1", "/INIGR=Net"})
                        .exitCode;
        });
    for (auto &thread : threads)
        thread.join();
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(exitCodes[static_cast<std::size_t>(i)], 0) << "f" << i;
        EXPECT_EQ(dir.read("f" + std::to_string(i) + ".ini"),
                  "[Net]\r\nname=" + std::to_string(i) + "\r\nDebug=1\r\n");
    }
    EXPECT_FALSE(dir.exists(temporaryName));
}

// A run that finds the temporary file held goes on as usual once the holder is done with it.
TEST(RobustnessOtherRuns, AWaitingRunGoesOnWhenTheHolderIsDone) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "a POSIX lock beside a POSIX run";
    ScratchDir dir;
    dir.write("x.ini", "[A]\r\n");
    dir.write(temporaryName, "another run's result");
    int held = ::open(dir.at(temporaryName).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    RunResult run;
    std::thread waiting([&] {
        run = runIn(dir.path, splicerProgram(), {"x.ini", "/LAST", "k=1"});
    });
    // The holder moves its file away and lets go, whether the run waits already or not yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dir.write("y.ini", "");
    ASSERT_EQ(rename(dir.at(temporaryName).c_str(), dir.at("y.ini").c_str()), 0);
    ::close(held);
    waiting.join();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(dir.read("x.ini"), "[A]\r\nk=1\r\n");
    EXPECT_EQ(dir.read("y.ini"), "another run's result");
}

// Runs on one file at the same time: every run that ends with 0 has its line in the file at the
// end, and every other run ends with 32, having changed nothing.
TEST(RobustnessOtherRuns, NoSuccessfulEditIsLost) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "the native build; the emulator starts each run too slowly to overlap";
    ScratchDir dir;
    dir.write("x.ini", "[Db]\r\n");
    constexpr int loops = 3, runsPerLoop = 120;
    std::vector<std::vector<int>> exitCodes(loops, std::vector<int>(runsPerLoop));
    std::vector<std::thread> threads;
    for (int loop = 0; loop < loops; ++loop)
        threads.emplace_back([&, loop] {
            for (int i = 0; i < runsPerLoop; ++i)
                exitCodes[loop][i] =
                    runIn(dir.path, splicerProgram(),
                          {"x.ini", "/LAST", "k" + std::to_string(loop) + "_" + std::to_string(i)})
                        .exitCode;
        });
    for (auto &thread : threads)
        thread.join();
    std::string result = dir.read("x.ini");
    int succeeded = 0;
    for (int loop = 0; loop < loops; ++loop) {
        for (int i = 0; i < runsPerLoop; ++i) {
            std::string line = "\r\nk" + std::to_string(loop) + "_" + std::to_string(i) + "\r\n";
            int code = exitCodes[loop][i];
            EXPECT_TRUE(code == 0 || code == errorNumber::sharingViolation) << code;
            if (code == 0) {
                ++succeeded;
                EXPECT_NE(result.find(line), std::string::npos) << line << " is lost";
            } else {
                EXPECT_EQ(result.find(line), std::string::npos) << line << " failed, yet is there";
            }
        }
    }
    EXPECT_GT(succeeded, 0);
}

} // namespace
