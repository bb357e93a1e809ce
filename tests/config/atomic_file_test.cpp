// The writer that replaces files whole or not at all, on real files in a fresh
// folder: saves racing from two processes, symbolic links in the way of its
// temporary files, permission bits, failed writes, and new files that take
// no name that is already there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_size_limit.h"
#include "files/atomic_file.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

int save(const fs::path& path, const std::string& bytes)
{
    return configWriteFileAtomically(path.c_str(), bytes.data(), bytes.size());
}

// Sets the umask for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskScope() { umask(saved_); }

private:
    mode_t saved_;
};

// Plants a symbolic link at each temporary name the writer is about to
// create, for the first `count` names, and remembers every name it saw.
struct LinkPlanter {
    fs::path linkTarget;
    int count = 0;
    std::vector<std::string> names;

    static void hook(const char* tempPath, void* user)
    {
        auto* self = static_cast<LinkPlanter*>(user);
        self->names.push_back(tempPath);
        if (static_cast<int>(self->names.size()) <= self->count) fs::create_symlink(self->linkTarget, tempPath);
    }
};

class HookScope {
public:
    explicit HookScope(LinkPlanter* planter) { configSetTempNameHook(LinkPlanter::hook, planter); }
    ~HookScope() { configSetTempNameHook(nullptr, nullptr); }
};

// Saves `mine` times, reading the file back after each save. Returns the
// number of failed saves plus read-backs that were neither content.
int saveRepeatedly(const fs::path& path, const std::string& mine, const std::string& theirs, int times)
{
    int faults = 0;
    for (int i = 0; i < times; ++i) {
        if (!save(path, mine)) ++faults;
        const std::string back = readFile(path);
        if (back != mine && back != theirs) ++faults;
    }
    return faults;
}

}  // namespace

TEST(AtomicFile, TwoProcessesSavingTheSameFileLeaveOneWholeContent)
{
    TempDir dir;
    const fs::path path = dir.path() / "shared.cfg";
    // Different lengths and bytes, large enough that the saves overlap.
    const std::string a(200000, 'a');
    const std::string b = std::string(90000, 'b') + "\n";
    ASSERT_EQ(save(path, a), 1);

    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            const int faults = i == 0 ? saveRepeatedly(path, a, b, 300) : saveRepeatedly(path, b, a, 300);
            _exit(faults > 255 ? 255 : faults);
        }
    }

    // Meanwhile this process reads too.
    int badReads = 0;
    int reads = 0;
    int running = 2;
    int status[2] = {-1, -1};
    while (running > 0) {
        const std::string back = readFile(path);
        ++reads;
        if (back != a && back != b) ++badReads;
        for (int i = 0; i < 2; ++i) {
            int st = 0;
            if (children[i] > 0 && waitpid(children[i], &st, WNOHANG) == children[i]) {
                status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                children[i] = -1;
                --running;
            }
        }
    }
    EXPECT_EQ(status[0], 0) << "failed saves or mixed read-backs in the first process";
    EXPECT_EQ(status[1], 0) << "failed saves or mixed read-backs in the second process";
    EXPECT_EQ(badReads, 0) << "of " << reads << " reads beside the saves";
    const std::string last = readFile(path);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"shared.cfg"}) << "temporary files were left behind";
}

TEST(AtomicFile, SymbolicLinkAtATemporaryNameIsNeverFollowed)
{
    TempDir dir;
    TempDir elsewhere;
    const fs::path path = dir.path() / "favorites.txt";
    const fs::path victim = elsewhere.path() / "victim.txt";
    putFile(path, "old\n");
    putFile(victim, "precious\n");

    // The name the writer once used for every save.
    fs::create_symlink(victim, path.string() + ".tmp");
    ASSERT_EQ(save(path, "new\n"), 1);
    EXPECT_EQ(readFile(victim), "precious\n");
    fs::remove(path.string() + ".tmp");

    struct Case {
        const char* what;
        fs::path linkTarget;
        int planted;  // names taken by a link before the writer gets to them
    };
    const Case cases[] = {
        {"link to an existing file", victim, 1},
        {"dangling link", elsewhere.path() / "created-through-the-link", 1},
        {"several names in a row", victim, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(path, "old\n");
        LinkPlanter planter{c.linkTarget, c.planted, {}};
        {
            HookScope hook(&planter);
            EXPECT_EQ(save(path, "new\n"), 1) << "a taken name should make the writer pick another";
        }
        EXPECT_EQ(readFile(path), "new\n");
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(readFile(victim), "precious\n");
        EXPECT_FALSE(fs::exists(elsewhere.path() / "created-through-the-link"));
        ASSERT_EQ(planter.names.size(), static_cast<size_t>(c.planted + 1));
        for (const std::string& name : planter.names) {
            EXPECT_EQ(fs::path(name).parent_path(), dir.path()) << name << " is not beside the target";
        }
        EXPECT_EQ(std::set<std::string>(planter.names.begin(), planter.names.end()).size(), planter.names.size())
            << "a name was tried twice";
        // The planted links are someone else's: left alone, still links.
        for (int i = 0; i < c.planted; ++i) {
            EXPECT_TRUE(fs::is_symlink(planter.names[i]));
            fs::remove(planter.names[i]);
        }
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"favorites.txt"});
    }

    // Every name taken: the save fails and nothing changes anywhere.
    putFile(path, "old\n");
    LinkPlanter everywhere{victim, 1000, {}};
    {
        HookScope hook(&everywhere);
        EXPECT_EQ(save(path, "new\n"), 0);
    }
    EXPECT_EQ(readFile(path), "old\n");
    EXPECT_EQ(readFile(victim), "precious\n");
    for (const std::string& name : everywhere.names) fs::remove(name);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"favorites.txt"});
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBitsAndNewFilesFollowTheUmask)
{
    struct Case {
        const char* what;
        bool existing;
        mode_t oldMode;
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {
        {"private file stays private", true, 0600, 022, 0600},
        {"group-readable file", true, 0640, 077, 0640},
        {"read-only file", true, 0444, 022, 0444},
        {"new file, usual umask", false, 0, 022, 0644},
        {"new file, strict umask", false, 0, 077, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path path = dir.path() / "cc_Keys.cfg";
        if (c.existing) {
            putFile(path, "old\n");
            ASSERT_EQ(chmod(path.c_str(), c.oldMode), 0);
        }
        UmaskScope mask(c.mask);
        ASSERT_EQ(save(path, "new\n"), 1);
        EXPECT_EQ(readFile(path), "new\n");
        EXPECT_EQ(modeOf(path), c.expected) << std::oct << modeOf(path);
    }
}

TEST(AtomicFile, ReplacesRegularFilesOnlyButALinkToOneIsReplacedByTheFile)
{
    TempDir dir;
    const fs::path d = dir.path();
    ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0644), 0);
    fs::create_symlink(d / "pipe", d / "link-to-pipe");
    fs::create_directory(d / "folder");
    fs::create_symlink(d / "folder", d / "link-to-folder");
    const bool root = geteuid() == 0;  // only the superuser makes device nodes
    if (root) {
        ASSERT_EQ(mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const auto kindOf = [](const fs::path& p) { return fs::symlink_status(p).type(); };

    std::vector<std::pair<std::string, fs::file_type>> kept = {
        {"pipe", fs::file_type::fifo},
        {"link-to-pipe", fs::file_type::symlink},
        {"folder", fs::file_type::directory},
        {"link-to-folder", fs::file_type::symlink},
    };
    if (root) kept.push_back({"null", fs::file_type::character});
    for (const auto& [name, kind] : kept) {
        SCOPED_TRACE(name);
        EXPECT_EQ(save(d / name, "new\n"), 0);
        EXPECT_EQ(kindOf(d / name), kind);
    }
    std::set<std::string> names;
    for (const auto& k : kept) names.insert(k.first);
    EXPECT_EQ(filesIn(d), names) << "a temporary file was left behind";

    // A link to a regular file, or to nothing, is replaced by the new file;
    // the file it pointed to stays as it was.
    putFile(d / "old.txt", "old\n");
    fs::create_symlink(d / "old.txt", d / "link");
    fs::create_symlink(d / "nowhere", d / "dangling");
    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(save(d / name, "new\n"), 1);
        EXPECT_EQ(kindOf(d / name), fs::file_type::regular);
        EXPECT_EQ(readFile(d / name), "new\n");
    }
    EXPECT_EQ(readFile(d / "old.txt"), "old\n");
    EXPECT_FALSE(fs::exists(d / "nowhere"));
    if (!root) GTEST_SKIP() << "a device node in the way needs the superuser to make one";
}

TEST(AtomicFile, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const fs::path path = dir.path() / "patch.json";
    const std::string old = "{\n  \"volume\": 0.500000\n}\n";
    const auto reset = [&] {
        putFile(path, old);
        chmod(path.c_str(), 0600);
    };

    const auto writeThenFail = [](std::FILE* file, void*) {
        std::fputs("{\n  \"vol", file);
        return 0;
    };
    const auto writeMuch = [](std::FILE* file, void*) {
        for (int i = 0; i < 1000; ++i) std::fprintf(file, "line %d of a long file\n", i);
        return 1;
    };
    struct Case {
        const char* what;
        ConfigFileWriter writer;
        rlim_t sizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"the writer reports failure", writeThenFail, 0},
        {"the disk fills while writing", writeMuch, 16},
        {"the disk fills late in the file", writeMuch, 20481},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        LinkPlanter seen{{}, 0, {}};  // only watches the names
        int result = -1;
        {
            HookScope hook(&seen);
            if (c.sizeLimit) {
                FileSizeLimit fullDisk(c.sizeLimit);
                result = configWriteFileAtomicallyWith(path.c_str(), c.writer, nullptr);
            } else {
                result = configWriteFileAtomicallyWith(path.c_str(), c.writer, nullptr);
            }
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(modeOf(path), 0600u);
        ASSERT_EQ(seen.names.size(), 1u) << "the temporary file was not even created";
        EXPECT_FALSE(fs::exists(fs::symlink_status(seen.names[0])));
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"patch.json"});
    }

    // Nowhere to write: a missing folder, a folder where the file should be.
    EXPECT_EQ(save(dir.path() / "missing" / "patch.json", "x"), 0);
    fs::create_directory(dir.path() / "folder.json");
    EXPECT_EQ(save(dir.path() / "folder.json", "x"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.json"));
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"folder.json", "patch.json"}));
}

namespace {

// Puts a file at the target's name while the writer is busy with its
// temporary file, as another program saving under that name would.
struct RivalSave {
    fs::path target;
    static void hook(const char*, void* user) { putFile(static_cast<RivalSave*>(user)->target, "theirs\n"); }
};

}  // namespace

TEST(AtomicFile, NewFileTakesOnlyANameNothingHasEvenWhenOneAppearsMeanwhile)
{
    TempDir dir;
    const fs::path d = dir.path();
    const auto create = [](const fs::path& path, const std::string& bytes) {
        return configWriteNewFileAtomically(path.c_str(), bytes.data(), bytes.size());
    };

    EXPECT_EQ(create(d / "new.json", "mine\n"), 1);
    EXPECT_EQ(readFile(d / "new.json"), "mine\n");

    // Whatever has the name stays: a file, a folder, a link to a file or to
    // nothing (not followed: its target is not created).
    putFile(d / "file.json", "theirs\n");
    fs::create_directory(d / "folder.json");
    fs::create_symlink(d / "file.json", d / "link.json");
    fs::create_symlink(d / "nowhere.json", d / "dangling.json");
    for (const char* name : {"file.json", "folder.json", "link.json", "dangling.json", "new.json"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(create(d / name, "other\n"), 0);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(readFile(d / "file.json"), "theirs\n");
    EXPECT_EQ(readFile(d / "new.json"), "mine\n");
    EXPECT_TRUE(fs::is_directory(d / "folder.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(d / "nowhere.json")));

    // A file that turns up under the name between the look and the move wins.
    RivalSave rival{d / "race.json"};
    configSetTempNameHook(RivalSave::hook, &rival);
    const int raced = create(d / "race.json", "mine\n");
    configSetTempNameHook(nullptr, nullptr);
    EXPECT_EQ(raced, 0);
    EXPECT_EQ(readFile(d / "race.json"), "theirs\n");
    EXPECT_EQ(filesIn(d), (std::set<std::string>{"new.json", "file.json", "folder.json", "link.json",
                                                 "dangling.json", "race.json"}))
        << "a temporary file was left behind";
}

// What a save killed while it wrote leaves (its temporary file) is removed
// at the next clean-up once a minute old; nothing else in the folder is,
// however like it it is named.
TEST(AtomicFile, StaleTemporaryFilesOfKilledSavesGoAndNothingElse)
{
    TempDir dir;
    const fs::path folder = dir.path();
    // A real leftover: the writer killed in the middle of its write.
    const fs::path target = folder / "last_sound.json";
    const pid_t pid = fork();
    if (pid == 0) {
        configWriteFileAtomicallyWith(
            target.c_str(),
            [](std::FILE* file, void*) {
                std::fputs("{\n  \"osc0_gain\": ", file);
                std::fflush(file);
                raise(SIGKILL);
                return 1;
            },
            nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::set<std::string> left = filesIn(folder);
    ASSERT_EQ(left.size(), 1u) << "the killed save left no temporary file";
    const std::string leftover = *left.begin();
    ASSERT_EQ(leftover.rfind("last_sound.json.", 0), 0u) << leftover;

    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    auto file = [&](const std::string& name, bool aged = true) {
        putFile(folder / name, "a user's words\n");
        if (aged) fs::last_write_time(folder / name, old);
    };
    // Every way of being a near miss, each a minute old or more.
    file("Lead.json.Ab3dE9.tmp", false);  // written just now: a save may be running
    file("notes.txt.Ab3dE9.tmp");         // a target the folder's saves do not write
    file("Lead.json.Ab3dE.tmp");          // five characters
    file("Lead.json.Ab3dE9x.tmp");        // seven
    file("Lead.json.Ab-dE9.tmp");         // one not of the writer's set
    file("Lead.json.Ab3dE9.TMP");
    file("Lead.json.Ab3dE9.tmp.bak");
    file("Lead.json_Ab3dE9.tmp");
    file(".Ab3dE9.tmp");  // no target at all
    file("Lead.json.tmp");
    file("hard.json");
    fs::create_hard_link(folder / "hard.json", folder / "hard.json.Ab3dE9.tmp");  // a second name of a file
    fs::create_directory(folder / "Dir.json.Ab3dE9.tmp");
    fs::create_directory(folder / "sub");
    file("sub/Lead.json.Ab3dE9.tmp");  // below the folder
    file("real.json");
    fs::create_symlink(folder / "real.json", folder / "Link.json.Ab3dE9.tmp");
    fs::last_write_time(folder / "Dir.json.Ab3dE9.tmp", old);
    if (geteuid() == 0) {
        file("Other.json.Ab3dE9.tmp");  // another user's
        ASSERT_EQ(chown((folder / "Other.json.Ab3dE9.tmp").c_str(), 65534, 65534), 0);
    }
    file("Stale.json.zZ09aA.tmp", false);  // the writer's name, from another save that was cut short

    const auto ours = [](std::string_view target) { return target.ends_with(".json"); };
    std::set<std::string> before = filesIn(folder);
    EXPECT_EQ(configRemoveStaleTemps(folder.c_str(), ours), 0) << "the leftovers are under a minute old";
    EXPECT_EQ(filesIn(folder), before);

    fs::last_write_time(folder / leftover, old);
    fs::last_write_time(folder / "Stale.json.zZ09aA.tmp", old);
    EXPECT_EQ(configRemoveStaleTemps(folder.c_str(), ours), 2);
    before.erase(leftover);
    before.erase("Stale.json.zZ09aA.tmp");
    EXPECT_EQ(filesIn(folder), before);
    EXPECT_EQ(readFile(folder / "sub/Lead.json.Ab3dE9.tmp"), "a user's words\n");
    EXPECT_EQ(readFile(folder / "real.json"), "a user's words\n");
    EXPECT_EQ(configRemoveStaleTemps((folder / "missing").c_str(), ours), 0);
}
