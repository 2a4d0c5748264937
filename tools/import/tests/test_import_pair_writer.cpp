// writeMeshPair: both files or neither, whatever fails on the way.

#include "ImportTestSupport.h"
#include "MeshPairWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using importtest::entriesOf;
using importtest::readFile;
using importtest::TemporaryFolder;
using importtest::writeFile;
using meshtext::writeMeshPair;

// Halves and quarters are exact in binary, so their shortest decimal text is certain and the files
// can be compared byte for byte.
const std::vector<meshtext::Point> points{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0.25}};
const std::vector<meshtext::Triangle> triangles{{0, 1, 2}};
const std::string pointsText = "-0.5,-0.5,0\n0.5,-0.5,0\n0,0.5,0.25\n";
// Lines end with \r\n in the index file but with \n in the vertex file. The comparisons are exact,
// so mixing up the two endings fails a test.
const std::string trianglesText = "0,1,2\r\n";

// Compared with all the entries of a folder, so a temporary file left behind fails a test just as
// a missing file does.
const std::set<std::string> pairOnly{"face-index.txt", "face-vertices.txt"};

// These texts are nothing writeMeshPair could produce from a mesh, so reading them back proves
// that the old files are there and were not written anew.
void writeOldPair(const TemporaryFolder& folder) {
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    writeFile(folder / "face-index.txt", "old index\r\n");
}

void expectOldPair(const TemporaryFolder& folder) {
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), "old vertices\n");
    EXPECT_EQ(readFile(folder / "face-index.txt"), "old index\r\n");
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
}

TEST(WriteMeshPair, ReplacesAnOldPairAndLeavesNothingElse) {
    TemporaryFolder folder;
    writeOldPair(folder);

    // The result is an optional failure: empty, and so false, means that the pair was written.
    EXPECT_FALSE(writeMeshPair(folder.path().string(), points, triangles));

    EXPECT_EQ(readFile(folder / "face-vertices.txt"), pointsText);
    EXPECT_EQ(readFile(folder / "face-index.txt"), trianglesText);
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
}

TEST(WriteMeshPair, GivesTheFilesTheUsualPermissions) {
    // Temporary files start private; the pair must not stay so.
    TemporaryFolder folder;
    // Fixes the mask so the result does not depend on who runs the test: 0666 without 022 is 0644.
    // The mask belongs to the whole process, so it is put back before the permissions are checked.
    const mode_t mask = ::umask(022);
    EXPECT_FALSE(writeMeshPair(folder.path().string(), points, triangles));
    ::umask(mask);

    const auto expected = importtest::fs::perms(0644);
    EXPECT_EQ(importtest::fs::status(folder / "face-vertices.txt").permissions(), expected);
    EXPECT_EQ(importtest::fs::status(folder / "face-index.txt").permissions(), expected);
}

TEST(WriteMeshPair, CreatesAMissingFolder) {
    TemporaryFolder parent;
    EXPECT_FALSE(writeMeshPair(parent / "mesh", points, triangles));
    EXPECT_EQ(readFile(parent.path() / "mesh" / "face-index.txt"), trianglesText);
}

// Lets writes to regular files fail past a size, as on a full disk; root passes every
// permission check, but not this.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because a write past the limit raises
    // SIGXFSZ, which by default ends the process. Ignored, it lets the write fail with EFBIG,
    // which the code under test can report.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowers only the soft limit. The hard one stays, so a process without privileges may
        // raise the soft limit again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the steps in reverse: the limit goes first, so at no moment is it in force with the
    // signal's earlier handling.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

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

    // Declared outside the block so that it outlives the limit, which covers the write alone and
    // not the checks or anything the test framework writes.
    std::optional<meshtext::PairWriteFailure> failure;
    {
        const FileSizeLimit limit(1000);
        failure = writeMeshPair(folder.path().string(), manyPoints, manyTriangles);
    }

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, folder / GetParam().failingFile);
    EXPECT_EQ(failure->reason, "cannot write: File too large");
    expectOldPair(folder);
}

// Each case takes one file past the 1000 bytes and keeps the other below. 100 vertices make 1700
// bytes beside 21 of triangles; 200 triangles make 1400 bytes beside 51 of vertices.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedWrite,
    testing::Values(WriteFailureCase{"VertexFile", 100, 3, "face-vertices.txt"},
                    WriteFailureCase{"IndexFile", 3, 200, "face-index.txt"}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// The vertex file would take 1700 bytes, so the write fails when the folder has already been made.
// An empty parent shows that the folder went too, not just its files.
TEST(WriteMeshPair, RemovesAFolderItCreatedWhenItFails) {
    TemporaryFolder parent;
    const std::vector<meshtext::Point> manyPoints(100, {0.125, 0.25, 0.375});
    std::optional<meshtext::PairWriteFailure> failure;
    {
        const FileSizeLimit limit(1000);
        failure = writeMeshPair(parent / "mesh", manyPoints, triangles);
    }
    EXPECT_TRUE(failure);
    EXPECT_TRUE(entriesOf(parent.path()).empty());
}

TEST(WriteMeshPair, PutsTheOldVertexFileBackWhenTheIndexFileCannotBeReplaced) {
    TemporaryFolder folder;
    writeFile(folder / "face-vertices.txt", "old vertices\n");
    // A file cannot replace a folder, and the entry inside keeps this one from being removed as an
    // empty folder. The failure so comes at the index file, with the vertex file's turn already
    // past.
    importtest::fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");

    const auto failure = writeMeshPair(folder.path().string(), points, triangles);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, folder / "face-index.txt");
    // Tests for the beginning only, as the rest is the system's own text for the error.
    EXPECT_EQ(failure->reason.rfind("cannot replace: ", 0), 0u) << failure->reason;
    EXPECT_EQ(readFile(folder / "face-vertices.txt"), "old vertices\n");
    EXPECT_EQ(entriesOf(folder.path()), pairOnly);
}

TEST(WriteMeshPair, RemovesTheNewVertexFileWhenThereWasNoOldOne) {
    TemporaryFolder folder;
    importtest::fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");

    EXPECT_TRUE(writeMeshPair(folder.path().string(), points, triangles));

    // What remains is the folder in the way. A new vertex file without its index file would be
    // half a pair.
    EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"face-index.txt"});
}

struct BadFolderCase {
    const char* name;
    // Runs inside the test, since the temporary folder it fills does not exist yet when the cases
    // are listed.
    std::function<std::string(const TemporaryFolder&)> prepare; // returns the folder to write
    const char* reason;
};

class BadFolder : public testing::TestWithParam<BadFolderCase> {};

TEST_P(BadFolder, IsRefusedAndLeftAsItWas) {
    TemporaryFolder base;
    const std::string target = GetParam().prepare(base);
    // Taken after the case has laid out its files, so the later comparison covers them and
    // anything the refused write might add.
    const auto before = importtest::snapshotOf(base.path());

    const auto failure = writeMeshPair(target, points, triangles);

    ASSERT_TRUE(failure);
    EXPECT_NE(failure->reason.find(GetParam().reason), std::string::npos) << failure->reason;
    EXPECT_EQ(importtest::snapshotOf(base.path()), before);
}

// Only the last level of a path is created, so a missing parent is refused. A folder in place of
// the vertex file is refused as such, and the old index file beside it has to survive.
INSTANTIATE_TEST_SUITE_P(
    Folders, BadFolder,
    testing::Values(BadFolderCase{"IsAFile",
                                  [](const TemporaryFolder& base) {
                                      writeFile(base / "file", "x");
                                      return base / "file";
                                  },
                                  "is not a folder"},
                    BadFolderCase{"ParentMissing",
                                  [](const TemporaryFolder& base) { return base / "missing/mesh"; },
                                  "cannot create the folder"},
                    BadFolderCase{"VertexFileIsAFolder",
                                  [](const TemporaryFolder& base) {
                                      importtest::fs::create_directories(
                                          base.path() / "face-vertices.txt" / "in-the-way");
                                      writeFile(base / "face-index.txt", "old index\r\n");
                                      return base.path().string();
                                  },
                                  "is a folder"}),
    [](const testing::TestParamInfo<BadFolderCase>& info) { return info.param.name; });

} // namespace
