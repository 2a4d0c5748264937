// MeshPairWriter: the old pair or the new one, whatever fails on the way; what the folder holds
// after it, whatever earlier writes or a person left in it. (Stops, failures, kills and power
// failures at every single step: test_pair_faults.cpp.)

#include "tests/support/FileContents.h"
#include "tests/support/PairFolder.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pairwriter::PairWriteResult;
using Status = pairwriter::PairWriteResult::Status;

const std::vector<meshtext::Point> points{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0.25}};
const std::vector<meshtext::Triangle> triangles{{0, 1, 2}};
const std::string pointsText = "-0.5,-0.5,0\n0.5,-0.5,0\n0,0.5,0.25\n";
const std::string trianglesText = "0,1,2\r\n";

PairWriteResult writePair(const std::string& folder,
                          const std::vector<meshtext::Point>& vertices = points) {
    return pairwriter::MeshPairWriter().write(folder, vertices, triangles);
}

// As an earlier version left it: the two files themselves.
void writeOldPair(const TemporaryFolder& folder) {
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    writeFile(folder / "face-index.txt", "old index\r\n");
}

// The folder holds the new pair, as a write leaves it.
void expectNewPair(const fs::path& folder) {
    const PairFolder seen = pairFolderOf(folder);
    EXPECT_EQ(seen.vertices, pointsText);
    EXPECT_EQ(seen.index, trianglesText);
    EXPECT_TRUE(seen.tidy()) << seen.generations << " generations, " << seen.others.size()
                             << " other names";
}

fs::perms permissionsOf(const std::string& path) {
    return fs::status(path).permissions();
}

TEST(MeshPairWriter, ReplacesAnOldPairAndLeavesNothingElse) {
    TemporaryFolder folder;
    writeOldPair(folder);

    const PairWriteResult result = writePair(folder.path().string());

    EXPECT_EQ(result.status, Status::written);
    EXPECT_TRUE(result.newPairInPlace);
    expectNewPair(folder.path());
    // The old pair stays as the generation before, until the next write.
    EXPECT_EQ(pairFolderOf(folder.path()).generations, 2);
    const std::vector<meshtext::Point> otherPoints{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(writePair(folder.path().string(), otherPoints).status, Status::written);
    ASSERT_EQ(writePair(folder.path().string()).status, Status::written);
    expectNewPair(folder.path());
    EXPECT_EQ(pairFolderOf(folder.path()).generations, 2);
}

TEST(MeshPairWriter, GivesNewFilesTheUsualPermissions) {
    // Temporary files start private; the pair must not stay so.
    TemporaryFolder folder;
    const mode_t mask = ::umask(022);
    const PairWriteResult result = writePair(folder.path().string());
    ::umask(mask);

    EXPECT_EQ(result.status, Status::written);
    EXPECT_EQ(permissionsOf(folder / "face-vertices.txt"), fs::perms(0644));
    EXPECT_EQ(permissionsOf(folder / "face-index.txt"), fs::perms(0644));
    EXPECT_EQ(permissionsOf(folder / ".pair"), fs::perms(0755));
}

TEST(MeshPairWriter, KeepsThePermissionsOfTheFilesItReplaces) {
    TemporaryFolder folder;
    writeOldPair(folder);
    fs::permissions(folder / "face-vertices.txt", fs::perms(0640));
    fs::permissions(folder / "face-index.txt", fs::perms(0604));

    EXPECT_EQ(writePair(folder.path().string()).status, Status::written);

    EXPECT_EQ(readFile(folder / "face-vertices.txt"), pointsText);
    EXPECT_EQ(permissionsOf(folder / "face-vertices.txt"), fs::perms(0640));
    EXPECT_EQ(permissionsOf(folder / "face-index.txt"), fs::perms(0604));
}

TEST(MeshPairWriter, CreatesAMissingFolderWithItsParents) {
    TemporaryFolder parent;
    EXPECT_EQ(writePair(parent / "meshes/bunny/").status, Status::written);
    EXPECT_EQ(readFile(parent.path() / "meshes" / "bunny" / "face-index.txt"), trianglesText);
}

// Lets writes to regular files fail past a size, as on a full disk; root passes every
// permission check, but not this.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

// Each line "0.125,0.25,0.375\n" is 17 bytes: past a limit of 1000 bytes from 59 lines on.
const std::vector<meshtext::Point> tooManyPoints(100, {0.125, 0.25, 0.375});

struct WriteFailureCase {
    const char* name;
    std::size_t vertexCount;   // each line "0.125,0.25,0.375\n", 17 bytes
    std::size_t triangleCount; // each line "0,1,2\r\n", 7 bytes
    const char* failingFile;
};

class FailedWrite : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(FailedWrite, LeavesTheOldPairAsItWas) {
    TemporaryFolder folder;
    writeOldPair(folder);
    const auto before = wholeOf(folder.path());
    const std::vector<meshtext::Point> manyPoints(GetParam().vertexCount, {0.125, 0.25, 0.375});
    const std::vector<meshtext::Triangle> manyTriangles(GetParam().triangleCount, {0, 1, 2});

    PairWriteResult result;
    {
        const FileSizeLimit limit(1000);
        result =
            pairwriter::MeshPairWriter().write(folder.path().string(), manyPoints, manyTriangles);
    }

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_FALSE(result.newPairInPlace);
    EXPECT_EQ(result.path, folder / GetParam().failingFile);
    EXPECT_EQ(result.reason, "cannot write: File too large");
    EXPECT_FALSE(result.adopted);
    EXPECT_TRUE(result.leftBehind.empty());
    EXPECT_EQ(wholeOf(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedWrite,
    testing::Values(WriteFailureCase{"VertexFile", 100, 3, "face-vertices.txt"},
                    WriteFailureCase{"IndexFile", 3, 200, "face-index.txt"}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

TEST(MeshPairWriter, RemovesTheFoldersItCreatedWhenItFails) {
    TemporaryFolder parent;
    PairWriteResult result;
    {
        const FileSizeLimit limit(1000);
        result = writePair(parent / "meshes/bunny", tooManyPoints);
    }
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_TRUE(entriesOf(parent.path()).empty());
}

// The system's own calls, with a word before the writer waits for the lock and before it
// creates a file.
class WatchedFiles : public pairwriter::FileSystem {
public:
    std::function<void()> beforeLock;
    std::function<void()> beforeCreate;
    std::atomic<int> locks{0};

    int lockFolder(int folder) override {
        ++locks;
        if (beforeLock)
            beforeLock();
        return FileSystem::lockFolder(folder);
    }
    int createFile(const std::string& path) override {
        if (beforeCreate)
            beforeCreate();
        return FileSystem::createFile(path);
    }
};

// A writer that made the folder and is stopped removes it, with a second writer waiting for
// its lock: that one makes the folder again and writes its pair.
TEST(MeshPairWriter, OneWaitingForTheLockOutlivesOneThatStopsAndRemovesTheFolder) {
    TemporaryFolder parent;
    const std::string folder = parent / "meshes/bunny";
    const std::vector<meshtext::Point> otherPoints{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    WatchedFiles first;
    WatchedFiles second;
    std::promise<void> secondWaits;
    second.beforeLock = [&] {
        if (second.locks == 1)
            secondWaits.set_value();
    };
    std::atomic<bool> stop{false};
    std::thread secondWriter;
    PairWriteResult secondResult;
    first.beforeCreate = [&] {
        if (secondWriter.joinable())
            return;
        secondWriter = std::thread([&] {
            secondResult = pairwriter::MeshPairWriter(second).write(folder, otherPoints, triangles);
        });
        if (secondWaits.get_future().wait_for(std::chrono::seconds(20)) !=
            std::future_status::ready)
            ADD_FAILURE() << "the second writer did not come to the lock within 20 s";
        // Time to get into flock, which says nothing when it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    };

    const PairWriteResult firstResult = pairwriter::MeshPairWriter(first, [&] {
                                            return stop ? SIGTERM : 0;
                                        }).write(folder, points, triangles);
    secondWriter.join();

    EXPECT_EQ(firstResult.status, Status::stopped);
    EXPECT_EQ(secondResult.status, Status::written)
        << secondResult.path << ": " << secondResult.reason;
    EXPECT_EQ(second.locks, 2) << "the second writer did not wait on the folder removed";
    EXPECT_EQ(readFile(folder + "/face-vertices.txt"), "0,0,0\n1,0,0\n0,1,0\n");
    EXPECT_TRUE(pairFolderOf(folder).tidy());
}

TEST(MeshPairWriter, RefusesAFolderInTheWayBeforeReplacingEitherFile) {
    TemporaryFolder folder;
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");
    const auto before = wholeOf(folder.path());

    const PairWriteResult result = writePair(folder.path().string());

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, folder / "face-index.txt");
    EXPECT_EQ(result.reason, "is a folder, in the way of the file");
    EXPECT_EQ(wholeOf(folder.path()), before);
}

struct BadFolderCase {
    const char* name;
    std::function<std::string(const TemporaryFolder&)> prepare; // returns the folder to write
    const char* reason;
};

class BadFolder : public testing::TestWithParam<BadFolderCase> {};

TEST_P(BadFolder, IsRefusedAndLeftAsItWas) {
    TemporaryFolder base;
    const std::string target = GetParam().prepare(base);
    const auto before = wholeOf(base.path());

    const PairWriteResult result = writePair(target);

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
    EXPECT_EQ(wholeOf(base.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BadFolder,
    testing::Values(BadFolderCase{"IsAFile",
                                  [](const TemporaryFolder& base) {
                                      writeFile(base / "file", "x");
                                      return base / "file";
                                  },
                                  "is not a folder"},
                    BadFolderCase{"ParentIsAFile",
                                  [](const TemporaryFolder& base) {
                                      writeFile(base / "file", "x");
                                      return base / "file/mesh";
                                  },
                                  "cannot create the folder: Not a directory"},
                    BadFolderCase{"VertexFileIsAFolder",
                                  [](const TemporaryFolder& base) {
                                      fs::create_directories(base.path() / "face-vertices.txt" /
                                                             "in-the-way");
                                      writeFile(base / "face-index.txt", "old index\r\n");
                                      return base.path().string();
                                  },
                                  "is a folder"},
                    // Anything but a link where the link to the current pair goes.
                    BadFolderCase{"CurrentLinkIsAFolder",
                                  [](const TemporaryFolder& base) {
                                      fs::create_directories(base.path() / ".pair" / "x");
                                      return base.path().string();
                                  },
                                  "is in the way of the link to the current pair"},
                    BadFolderCase{"CurrentLinkIsAFile",
                                  [](const TemporaryFolder& base) {
                                      writeFile(base / ".pair", "x");
                                      return base.path().string();
                                  },
                                  "is in the way of the link to the current pair"}),
    [](const testing::TestParamInfo<BadFolderCase>& info) { return info.param.name; });

// The system's calls, with a word before each folder is made and one folder that cannot be
// opened: the races and refusals that making a folder meets.
class FolderRaces : public pairwriter::FileSystem {
public:
    std::function<void(const std::string&)> beforeMakeFolder;
    std::string cannotOpen; // fails with EACCES

    int makeFolder(const std::string& path, mode_t mode) override {
        if (beforeMakeFolder)
            beforeMakeFolder(path);
        return FileSystem::makeFolder(path, mode);
    }
    int openFolder(const std::string& path) override {
        if (path == cannotOpen) {
            errno = EACCES;
            return -1;
        }
        return FileSystem::openFolder(path);
    }
};

// While it lives, the permission checks of an ordinary user, for root too: root passes them
// all, but can take another effective user and take its own back.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (wasRoot) {
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    ~AsOrdinaryUser() {
        if (wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    const bool wasRoot = ::geteuid() == 0;
};

struct FolderCreationCase {
    const char* name;
    // Sets up base and the calls; returns the folder to write.
    std::function<std::string(const std::string& base, FolderRaces& files)> prepare;
    bool asOrdinaryUser;
    const char* path;   // "{base}" stands for base; none when the pair is written
    const char* reason; // exactly
};

class FolderCreation : public testing::TestWithParam<FolderCreationCase> {};

// Each refusal gives the path and the system's own words for what stopped it, and leaves
// everything as it was; only folders seen gone again count as another writer's doing.
TEST_P(FolderCreation, GivesTheTrueReason) {
    TemporaryFolder base;
    FolderRaces files;
    const std::string target = GetParam().prepare(base.path().string(), files);
    const auto before = wholeOf(base.path());

    PairWriteResult result;
    {
        std::optional<AsOrdinaryUser> user;
        if (GetParam().asOrdinaryUser)
            user.emplace();
        result = pairwriter::MeshPairWriter(files).write(target, points, triangles);
    }

    if (!GetParam().path) {
        EXPECT_EQ(result.status, Status::written) << result.path << ": " << result.reason;
        expectNewPair(target);
        return;
    }
    std::string path = GetParam().path;
    if (path.rfind("{base}", 0) == 0)
        path.replace(0, 6, base.path().string());
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_EQ(wholeOf(base.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FolderCreation,
    testing::Values(
        FolderCreationCase{"ParentIsAFile",
                           [](const std::string& base, FolderRaces&) {
                               writeFile(base + "/file", "x");
                               return base + "/file/mesh";
                           },
                           false, "{base}/file/mesh", "cannot create the folder: Not a directory"},
        FolderCreationCase{"ReadOnlyParent",
                           [](const std::string& base, FolderRaces&) {
                               fs::create_directory(base + "/read-only");
                               fs::permissions(base, fs::perms(0755));
                               fs::permissions(base + "/read-only", fs::perms(0555));
                               return base + "/read-only/mesh";
                           },
                           true, "{base}/read-only/mesh",
                           "cannot create the folder: Permission denied"},
        // The kernel's own folder, which takes no new entries and says so in its way.
        FolderCreationCase{
            "InProcSelf",
            [](const std::string&, FolderRaces&) { return std::string("/proc/self/newdir"); },
            false, "/proc/self/newdir", "cannot create the folder: No such file or directory"},
        FolderCreationCase{"ALinkToNothing",
                           [](const std::string& base, FolderRaces&) {
                               fs::create_symlink(base + "/nowhere", base + "/link");
                               return base + "/link";
                           },
                           false, "{base}/link", "cannot create the folder: File exists"},
        // A folder made has to be flushed into its parent, which cannot be opened.
        FolderCreationCase{"ParentCannotBeFlushed",
                           [](const std::string& base, FolderRaces& files) {
                               files.cannotOpen = base;
                               return base + "/mesh";
                           },
                           false, "{base}",
                           "cannot flush the folder to the disk: Permission denied"},
        // Another writer removes the parent just before the folder is made in it, once:
        // made anew, and the pair written.
        FolderCreationCase{"ParentRemovedOnce",
                           [](const std::string& base, FolderRaces& files) {
                               fs::create_directory(base + "/meshes");
                               files.beforeMakeFolder =
                                   [base, once = true](const std::string& path) mutable {
                                       if (path == base + "/meshes/bunny" && once)
                                           once = !fs::remove(base + "/meshes");
                                   };
                               return base + "/meshes/bunny";
                           },
                           false, nullptr, ""},
        FolderCreationCase{"ParentRemovedEveryTime",
                           [](const std::string& base, FolderRaces& files) {
                               files.beforeMakeFolder = [base](const std::string& path) {
                                   if (path == base + "/meshes/bunny")
                                       fs::remove(base + "/meshes");
                               };
                               return base + "/meshes/bunny";
                           },
                           false, "{base}/meshes/bunny",
                           "cannot create the folder: other writers keep removing it"}),
    [](const testing::TestParamInfo<FolderCreationCase>& info) { return info.param.name; });

// What earlier writes, an earlier version or a person left in the folder, and what a write
// makes of it: the names then give the new pair, tidy, and nothing outside is touched.
struct SweepCase {
    const char* name;
    // Puts it in folder; outside is a folder beside it.
    std::function<void(const fs::path& folder, const fs::path& outside)> make;
    // What the folder holds after, beside the pair's own.
    std::set<std::string> stays;
};

class Sweep : public testing::TestWithParam<SweepCase> {};

// A write of the pair first, so that there is a current generation of its own.
void writeCurrentPair(const fs::path& folder) {
    const std::vector<meshtext::Point> earlier{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(writePair(folder.string(), earlier).status, Status::written);
}

TEST_P(Sweep, LeavesTheNewPairAndWhatIsNotAWritesOwn) {
    TemporaryFolder base;
    const fs::path folder = base.path() / "mesh";
    const fs::path outside = base.path() / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    writeFile(outside / "face-vertices.txt", "outside\n");
    writeFile(outside / "face-index.txt", "outside\r\n");
    GetParam().make(folder, outside);
    const auto outsideBefore = wholeOf(outside);

    // Bounded: a writer that opened a FIFO would wait for ever.
    std::future<PairWriteResult> writing =
        std::async(std::launch::async, [&] { return writePair(folder.string()); });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the writer still waits after 20 s";
    const PairWriteResult result = writing.get();

    EXPECT_EQ(result.status, Status::written) << result.path << ": " << result.reason;
    const PairFolder seen = pairFolderOf(folder);
    EXPECT_EQ(seen.vertices, pointsText);
    EXPECT_EQ(seen.index, trianglesText);
    EXPECT_TRUE(seen.linked);
    EXPECT_LE(seen.generations, 2);
    EXPECT_EQ(seen.others, GetParam().stays);
    EXPECT_EQ(wholeOf(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, Sweep,
    testing::Values(SweepCase{"StrayGeneration",
                              [](const fs::path& folder, const fs::path&) {
                                  writeCurrentPair(folder);
                                  fs::create_directory(folder / ".pair-Zz99Zz");
                                  writeFile(folder / ".pair-Zz99Zz/face-vertices.txt", "stray\n");
                              },
                              {}},
                    // The links a write puts in place under temporary names, and an earlier
                    // version's temporary files.
                    SweepCase{"StaleTemporaries",
                              [](const fs::path& folder, const fs::path&) {
                                  writeCurrentPair(folder);
                                  fs::create_symlink(".pair-Zz99Zz", folder / ".pair.new-Zz99Zz");
                                  fs::create_symlink(".pair/face-index.txt",
                                                     folder / ".face-index.txt.new-Zz99Zz");
                                  writeFile(folder / ".face-vertices.txt.new-Ab12Cd", "unfinished");
                              },
                              {}},
                    // An earlier version's: kept as the generation before the new one.
                    SweepCase{"PlainFiles",
                              [](const fs::path& folder, const fs::path&) {
                                  writeFile(folder / "face-vertices.txt", "old vertices\n");
                                  writeFile(folder / "face-index.txt", "old index\r\n");
                              },
                              {}},
                    SweepCase{"CurrentLinkOutside",
                              [](const fs::path& folder, const fs::path& outside) {
                                  writeCurrentPair(folder);
                                  fs::remove(folder / ".pair");
                                  fs::create_directory_symlink(outside, folder / ".pair");
                              },
                              {}},
                    SweepCase{"CurrentLinkAtAFile",
                              [](const fs::path& folder, const fs::path&) {
                                  writeCurrentPair(folder);
                                  fs::remove(folder / ".pair");
                                  writeFile(folder / "notes.txt", "a person's\n");
                                  fs::create_symlink("notes.txt", folder / ".pair");
                              },
                              {"notes.txt"}},
                    SweepCase{"CurrentLinkAtAFifo",
                              [](const fs::path& folder, const fs::path&) {
                                  writeCurrentPair(folder);
                                  fs::remove(folder / ".pair");
                                  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
                                  fs::create_symlink("fifo", folder / ".pair");
                              },
                              {"fifo"}},
                    SweepCase{"CurrentLinkAtNothing",
                              [](const fs::path& folder, const fs::path&) {
                                  writeCurrentPair(folder);
                                  fs::remove(folder / ".pair");
                                  fs::create_symlink(".pair-Gone00", folder / ".pair");
                              },
                              {}},
                    // A name that a person made a link to a file elsewhere: that file is kept as
                    // the old pair's, and left where it is.
                    SweepCase{"NameLinkedOutside",
                              [](const fs::path& folder, const fs::path& outside) {
                                  fs::create_symlink(outside / "face-vertices.txt",
                                                     folder / "face-vertices.txt");
                                  writeFile(folder / "face-index.txt", "old index\r\n");
                              },
                              {}},
                    // Not of a write's making: names that only look like one.
                    SweepCase{
                        "NotAWritesOwn",
                        [](const fs::path& folder, const fs::path&) {
                            writeCurrentPair(folder);
                            for (const char* name : {".pair-Ab12C", ".pair.new-Ab12C.", ".hidden"})
                                writeFile(folder / name, "someone else's");
                        },
                        {".pair-Ab12C", ".pair.new-Ab12C.", ".hidden"}}),
    [](const testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

TEST(Sweep, KeepsWhatAPersonPutInAGeneration) {
    TemporaryFolder folder;
    writeCurrentPair(folder.path());
    fs::create_directory(folder / ".pair-Zz99Zz");
    writeFile(folder / ".pair-Zz99Zz/face-index.txt", "stray\r\n");
    writeFile(folder / ".pair-Zz99Zz/notes.txt", "a person's\n");

    ASSERT_EQ(writePair(folder.path().string()).status, Status::written);

    EXPECT_EQ(entriesOf(folder / ".pair-Zz99Zz"), std::set<std::string>{"notes.txt"});
}

// The pair is switched by a link: a file system that takes none is refused before anything is
// written, in one line that says so.
class NoSymbolicLinks : public pairwriter::FileSystem {
public:
    int makeLink(const std::string&, const std::string&) override {
        errno = EPERM;
        return -1;
    }
};

TEST(MeshPairWriter, RefusesAFileSystemWithoutSymbolicLinks) {
    TemporaryFolder folder;
    writeOldPair(folder);
    const auto before = wholeOf(folder.path());
    NoSymbolicLinks files;

    const PairWriteResult result =
        pairwriter::MeshPairWriter(files).write(folder.path().string(), points, triangles);

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, folder.path().string());
    EXPECT_EQ(result.reason, "its file system takes no symbolic links (Operation not "
                             "permitted), by which the pair is switched whole; choose a folder "
                             "on another");
    EXPECT_TRUE(result.leftBehind.empty());
    EXPECT_EQ(wholeOf(folder.path()), before);
}

// A name linked by a person to a file on another file system, where no second name can be
// made for it: the old pair's generation holds a copy.
TEST(MeshPairWriter, KeepsAnOldFileFromAnotherFileSystemAsACopy) {
    TemporaryFolder folder;
    TemporaryFolder other("/dev/shm");
    struct stat here = {};
    struct stat there = {};
    ASSERT_EQ(::stat(folder.path().c_str(), &here), 0);
    ASSERT_EQ(::stat(other.path().c_str(), &there), 0);
    writeFile(other / "vertices", "old vertices\n");
    fs::create_symlink(other / "vertices", folder / "face-vertices.txt");
    writeFile(folder / "face-index.txt", "old index\r\n");
    const std::string before = fs::read_symlink(folder / "face-vertices.txt");

    ASSERT_EQ(writePair(folder.path().string()).status, Status::written);

    std::string kept;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename() != fs::read_symlink(folder / ".pair") &&
            fs::is_directory(entry.symlink_status()))
            kept = entry.path() / "face-vertices.txt";
    ASSERT_FALSE(kept.empty()) << "no generation of the old pair";
    EXPECT_EQ(readFile(kept), "old vertices\n");
    EXPECT_EQ(readFile(other / "vertices"), "old vertices\n");
    struct stat keptStatus = {};
    struct stat original = {};
    ASSERT_EQ(::stat(kept.c_str(), &keptStatus), 0);
    ASSERT_EQ(::stat((other / "vertices").c_str(), &original), 0);
    EXPECT_EQ(keptStatus.st_ino == original.st_ino, here.st_dev == there.st_dev)
        << "a copy only where no second name could be made";
}

} // namespace
