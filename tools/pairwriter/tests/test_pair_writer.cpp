// MeshPairWriter: the old pair or the new one, whatever fails on the way, and an earlier
// writer's unfinished replacement finished or undone. (Stops and failures at every single
// step: test_pair_faults.cpp.)

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/pairwriter/ContentChecksum.h"
#include "tools/pairwriter/MeshPairWriter.h"
#include "tools/pairwriter/ReplacementJournal.h"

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
using pairwriter::EarlierReplacement;
using pairwriter::PairWriteResult;
using pairwriter::ReplacementJournal;
using Status = pairwriter::PairWriteResult::Status;

const std::vector<meshtext::Point> points{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0.25}};
const std::vector<meshtext::Triangle> triangles{{0, 1, 2}};
const std::string pointsText = "-0.5,-0.5,0\n0.5,-0.5,0\n0,0.5,0.25\n";
const std::string trianglesText = "0,1,2\r\n";

const std::set<std::string> pairOnly{"face-index.txt", "face-vertices.txt"};

PairWriteResult writePair(const std::string& folder,
                          const std::vector<meshtext::Point>& vertices = points) {
    return pairwriter::MeshPairWriter().write(folder, vertices, triangles);
}

void writeOldPair(const TemporaryFolder& folder) {
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    writeFile(folder / "face-index.txt", "old index\r\n");
}

void expectOldPair(const TemporaryFolder& folder) {
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), "old vertices\n");
    EXPECT_EQ(readFile(folder / "face-index.txt"), "old index\r\n");
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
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
    EXPECT_EQ(result.earlier, EarlierReplacement::none);
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), pointsText);
    EXPECT_EQ(readFile(folder / "face-index.txt"), trianglesText);
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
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
    EXPECT_FALSE(result.leftUnfinished);
    EXPECT_EQ(result.path, folder / GetParam().failingFile);
    EXPECT_EQ(result.reason, "cannot write: File too large");
    expectOldPair(folder);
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
    int createUnique(std::string& path) override {
        if (beforeCreate)
            beforeCreate();
        return FileSystem::createUnique(path);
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
        secondWaits.get_future().wait();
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
    EXPECT_EQ(entriesOf(folder), pairOnly);
}

TEST(MeshPairWriter, RefusesAFolderInTheWayBeforeReplacingEitherFile) {
    TemporaryFolder folder;
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");
    const auto before = snapshotOf(folder.path());

    const PairWriteResult result = writePair(folder.path().string());

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, folder / "face-index.txt");
    EXPECT_EQ(result.reason, "is a folder, in the way of the file");
    EXPECT_EQ(snapshotOf(folder.path()), before);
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
    const auto before = snapshotOf(base.path());

    const PairWriteResult result = writePair(target);

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
    EXPECT_EQ(snapshotOf(base.path()), before);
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
                                  "is a folder"}),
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
    const auto before = snapshotOf(base.path());

    PairWriteResult result;
    {
        std::optional<AsOrdinaryUser> user;
        if (GetParam().asOrdinaryUser)
            user.emplace();
        result = pairwriter::MeshPairWriter(files).write(target, points, triangles);
    }

    if (!GetParam().path) {
        EXPECT_EQ(result.status, Status::written) << result.path << ": " << result.reason;
        EXPECT_EQ(readFile(target + "/face-vertices.txt"), pointsText);
        EXPECT_EQ(entriesOf(target), pairOnly);
        return;
    }
    std::string path = GetParam().path;
    if (path.rfind("{base}", 0) == 0)
        path.replace(0, 6, base.path().string());
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_EQ(snapshotOf(base.path()), before);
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

// An earlier writer's replacement, stopped after its journal went in: how far its renames got.
struct InterruptedCase {
    const char* name;
    bool vertexFileRenamed;
    bool indexFileRenamed;
};

class InterruptedReplacement : public testing::TestWithParam<InterruptedCase> {};

ReplacementJournal::Entry entryFor(const std::string& temporaryName, const std::string& finalName,
                                   const std::string& content) {
    pairwriter::ContentChecksum sum;
    sum.add(content.data(), content.size());
    return {temporaryName, finalName, content.size(), sum.value()};
}

// The pair an interrupted replacement was putting in place, and its journal.
const std::string newVertices = "0,0,0\n1,0,0\n0,1,0\n";
const std::string newIndex = "0,2,1\r\n";

ReplacementJournal journalOfNewPair() {
    ReplacementJournal journal;
    journal.entries = {entryFor(".face-vertices.txt.new-Ab12Cd", "face-vertices.txt", newVertices),
                       entryFor(".face-index.txt.new-Xy34Zw", "face-index.txt", newIndex)};
    return journal;
}

TEST_P(InterruptedReplacement, IsFinishedBeforeTheNextReplacement) {
    TemporaryFolder folder;
    writeOldPair(folder);
    const ReplacementJournal journal = journalOfNewPair();
    writeFile(folder / (GetParam().vertexFileRenamed ? "face-vertices.txt"
                                                     : ".face-vertices.txt.new-Ab12Cd"),
              newVertices);
    writeFile(folder /
                  (GetParam().indexFileRenamed ? "face-index.txt" : ".face-index.txt.new-Xy34Zw"),
              newIndex);
    writeFile(folder / ".meshalon-import-journal", journal.text());

    // The next replacement fails on its first write, so that the folder shows what the
    // recovery left.
    PairWriteResult result;
    {
        const FileSizeLimit limit(1000);
        result = writePair(folder.path().string(), tooManyPoints);
    }

    EXPECT_EQ(result.earlier, EarlierReplacement::finished);
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), newVertices);
    EXPECT_EQ(readFile(folder / "face-index.txt"), newIndex);
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
}

INSTANTIATE_TEST_SUITE_P(HowFar, InterruptedReplacement,
                         testing::Values(InterruptedCase{"NeitherRenamed", false, false},
                                         InterruptedCase{"VertexFileRenamed", true, false},
                                         InterruptedCase{"BothRenamed", true, true}),
                         [](const testing::TestParamInfo<InterruptedCase>& info) {
                             return info.param.name;
                         });

TEST(MeshPairWriter, RemovesWhatAnUnfinishedReplacementLeftAndNothingElse) {
    TemporaryFolder folder;
    writeOldPair(folder);
    for (const char* leftover : {".face-vertices.txt.new-Ab12Cd", ".face-index.txt.new-Xy34Zw",
                                 ".meshalon-import-journal.new-Qw56Er"})
        writeFile(folder / leftover, "unfinished");
    // Not of the writer's making: other names, or not six letters or digits after "new-".
    for (const char* other : {".face-vertices.txt.backup", ".face-index.txt.new-Ab12",
                              ".face-index.txt.new-Ab12C.", ".hidden"})
        writeFile(folder / other, "someone else's");

    PairWriteResult result;
    {
        const FileSizeLimit limit(1000);
        result = writePair(folder.path().string(), tooManyPoints);
    }

    EXPECT_EQ(result.earlier, EarlierReplacement::undone);
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), "old vertices\n");
    EXPECT_EQ(entriesOf(folder.path()),
              (std::set<std::string>{"face-index.txt", "face-vertices.txt",
                                     ".face-vertices.txt.backup", ".face-index.txt.new-Ab12",
                                     ".face-index.txt.new-Ab12C.", ".hidden"}));
}

struct UnfinishableCase {
    const char* name;
    std::function<void(const TemporaryFolder&)> prepare;
    const char* path;   // in the folder
    const char* reason; // a part of it
};

class UnfinishableReplacement : public testing::TestWithParam<UnfinishableCase> {};

TEST_P(UnfinishableReplacement, IsLeftForAPersonToLookAt) {
    TemporaryFolder folder;
    writeOldPair(folder);
    GetParam().prepare(folder);
    const auto before = snapshotOf(folder.path());

    const PairWriteResult result = writePair(folder.path().string());

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.path, folder / GetParam().path);
    EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
    EXPECT_EQ(snapshotOf(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, UnfinishableReplacement,
    testing::Values(UnfinishableCase{"NotAJournal",
                                     [](const TemporaryFolder& folder) {
                                         writeFile(folder / ".meshalon-import-journal",
                                                   "rename a b\n");
                                     },
                                     ".meshalon-import-journal", "check the pair by hand"},
                    // A journal of ours, but with more after it than any journal holds.
                    UnfinishableCase{"LargerThanAnyJournal",
                                     [](const TemporaryFolder& folder) {
                                         ReplacementJournal journal;
                                         std::string text = journal.text();
                                         text.resize(ReplacementJournal::largestText + 1, '\n');
                                         writeFile(folder / ".meshalon-import-journal", text);
                                     },
                                     ".meshalon-import-journal", "1024 bytes at most"},
                    UnfinishableCase{"AFolder",
                                     [](const TemporaryFolder& folder) {
                                         fs::create_directory(folder / ".meshalon-import-journal");
                                     },
                                     ".meshalon-import-journal", "is not a journal"},
                    // The new vertex file is neither beside its place nor in it.
                    UnfinishableCase{
                        "NewFileLost",
                        [](const TemporaryFolder& folder) {
                            ReplacementJournal journal;
                            journal.entries = {entryFor(".face-vertices.txt.new-Ab12Cd",
                                                        "face-vertices.txt", "0,0,0\n")};
                            writeFile(folder / ".meshalon-import-journal", journal.text());
                        },
                        "face-vertices.txt", "cannot be finished"}),
    [](const testing::TestParamInfo<UnfinishableCase>& info) { return info.param.name; });

// Everything directly inside a folder as it stands, links not followed: a file's bytes, a
// link's target, "<folder>", "<other>".
std::map<std::string, std::string> exactlyWhatIsIn(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        seen[entry.path().filename().string()] =
            fs::is_symlink(status)        ? "-> " + fs::read_symlink(entry.path()).string()
            : fs::is_directory(status)    ? "<folder>"
            : fs::is_regular_file(status) ? readFile(entry.path())
                                          : "<other>";
    }
    return seen;
}

// What an earlier writer's journal says the new index file holds; its vertex file is whole
// beside its place, and only the index file's temporary differs from the journal.
struct UntrustedTemporaryCase {
    const char* name;
    // Puts what stands under the temporary's name; outside is a folder beside the pair's.
    std::function<void(const std::string& temporary, const fs::path& outside)> plant;
};

class UntrustedTemporary : public testing::TestWithParam<UntrustedTemporaryCase> {};

TEST_P(UntrustedTemporary, IsRefusedWithTheFolderLeftAsItWas) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    writeOldPair(folder);
    const ReplacementJournal journal = journalOfNewPair();
    writeFile(folder / ".face-vertices.txt.new-Ab12Cd", newVertices);
    writeFile(folder / ".meshalon-import-journal", journal.text());
    const std::string temporary = folder / ".face-index.txt.new-Xy34Zw";
    GetParam().plant(temporary, outside.path());
    const auto before = exactlyWhatIsIn(folder.path());
    const auto outsideBefore = exactlyWhatIsIn(outside.path());

    // Bounded: a temporary that blocks its reader is let go after the wait, failing the test.
    std::future<PairWriteResult> writing =
        std::async(std::launch::async, [&] { return writePair(folder.path().string()); });
    if (writing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the writer still waits on " << temporary << " after 20 s";
        ::close(::open(temporary.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const PairWriteResult result = writing.get();

    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.earlier, EarlierReplacement::none);
    EXPECT_FALSE(result.newPairInPlace);
    EXPECT_EQ(result.path, folder / "face-index.txt");
    EXPECT_EQ(result.reason,
              "is not the file that an interrupted replacement was putting in its place, and "
              ".face-index.txt.new-Xy34Zw is missing or changed, so that replacement cannot be "
              "finished; check the pair by hand, then remove " +
                  folder / ".meshalon-import-journal");
    EXPECT_EQ(exactlyWhatIsIn(folder.path()), before);
    EXPECT_EQ(exactlyWhatIsIn(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Temporaries, UntrustedTemporary,
    testing::Values(
        UntrustedTemporaryCase{"SizeDiffers",
                               [](const std::string& temporary, const fs::path&) {
                                   writeFile(temporary, "0,2,1\r\n0,1,2\r\n");
                               }},
        // The same size, other bytes.
        UntrustedTemporaryCase{"ChecksumDiffers",
                               [](const std::string& temporary, const fs::path&) {
                                   writeFile(temporary, "0,1,2\r\n");
                               }},
        UntrustedTemporaryCase{"Missing", [](const std::string&, const fs::path&) {}},
        UntrustedTemporaryCase{"AFolder", [](const std::string& temporary,
                                             const fs::path&) { fs::create_directory(temporary); }},
        // The right bytes, but in a file elsewhere that anyone may change after the check:
        // never one of the writer's own.
        UntrustedTemporaryCase{"ALinkToTheRightBytes",
                               [](const std::string& temporary, const fs::path& outside) {
                                   writeFile(outside / "index", "0,2,1\r\n");
                                   fs::create_symlink(outside / "index", temporary);
                               }},
        // Reading it would wait for a writer that never comes.
        UntrustedTemporaryCase{"AFifo",
                               [](const std::string& temporary, const fs::path&) {
                                   ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
                               }}),
    [](const testing::TestParamInfo<UntrustedTemporaryCase>& info) { return info.param.name; });

TEST(ReplacementJournal, ReadsBackWhatItWrote) {
    ReplacementJournal journal;
    journal.entries = {
        {".face-vertices.txt.new-Ab12Cd", "face-vertices.txt", 209763, 0x0123456789abcdefu},
        {".face-index.txt.new-Xy34Zw", "face-index.txt", 0, 0xfedcba9876543210u}};

    const auto parsed = ReplacementJournal::parse(journal.text());

    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->entries.size(), 2u);
    EXPECT_EQ(parsed->entries[0].temporaryName, ".face-vertices.txt.new-Ab12Cd");
    EXPECT_EQ(parsed->entries[0].finalName, "face-vertices.txt");
    EXPECT_EQ(parsed->entries[0].size, 209763u);
    EXPECT_EQ(parsed->entries[0].checksum, 0x0123456789abcdefu);
    EXPECT_EQ(parsed->entries[1].checksum, 0xfedcba9876543210u);
}

class ForeignJournal : public testing::TestWithParam<const char*> {};

// A journal can rename files: one that names anything but the pair is not followed.
TEST_P(ForeignJournal, IsNotRead) {
    EXPECT_FALSE(ReplacementJournal::parse(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ForeignJournal,
    testing::Values(
        "", "meshalon pair replacement 2\nend\n",
        "meshalon pair replacement 1\n", // cut short
        "meshalon pair replacement 1\nend\nmore\n",
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd ../face-index.txt 1 "
        "0000000000000000\nend\n",
        "meshalon pair replacement 1\nrename .bashrc.new-Ab12Cd .bashrc 1 0000000000000000\nend\n",
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd face-vertices.txt 1 "
        "0000000000000000\nend\n",
        "meshalon pair replacement 1\nrename ../x/.face-index.txt.new-Ab12Cd face-index.txt 1 "
        "0000000000000000\nend\n",
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd face-index.txt 1 "
        "00000000000000zz\nend\n",
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd face-index.txt -1 "
        "0000000000000000\nend\n",
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd face-index.txt 1 "
        "0000000000000000 extra\nend\n",
        // One of the pair twice.
        "meshalon pair replacement 1\nrename .face-index.txt.new-Ab12Cd face-index.txt 1 "
        "0000000000000000\nrename .face-index.txt.new-Ab12Ce face-index.txt 1 "
        "0000000000000000\nend\n"));

} // namespace
