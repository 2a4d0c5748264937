// MeshPairWriter ended at every step it takes — each folder made, file created, write, flush
// to the disk, close, rename and removal — by a failing call, by a real SIGTERM that it
// catches, or by a SIGKILL that it cannot: in every case the folder holds the old pair or the
// new one (a mixed pair only beside its journal), and after the next writer into it, exactly
// the new pair and nothing else.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/pairwriter/ContentChecksum.h"
#include "tools/pairwriter/MeshPairWriter.h"
#include "tools/pairwriter/ReplacementJournal.h"
#include "tools/process/StopSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pairwriter::EarlierReplacement;
using pairwriter::PairWriteResult;
using Status = pairwriter::PairWriteResult::Status;

enum class Fault { none, fail, stop, kill };

const char* nameOf(Fault fault) {
    switch (fault) {
    case Fault::fail:
        return "a failing call";
    case Fault::stop:
        return "SIGTERM";
    case Fault::kill:
        return "SIGKILL";
    default:
        return "nothing";
    }
}

// The system's calls, one of which (counted from 0) is struck by the fault; every call is
// listed, so that a first run without a fault tells how many steps there are.
class FaultyFileSystem : public pairwriter::FileSystem {
public:
    FaultyFileSystem(int strikeAt, Fault fault)
        : strikeAt(strikeAt)
        , fault(fault) {}

    std::vector<std::string> steps;

    int createUnique(std::string& path) override {
        if (strike("create " + fs::path(path).filename().string(), EACCES))
            return -1;
        const int file = FileSystem::createUnique(path);
        names[file] = fs::path(path).filename().string();
        return file;
    }
    int openFolder(const std::string& path) override {
        if (strike("open folder " + path, EACCES))
            return -1;
        const int folder = FileSystem::openFolder(path);
        names[folder] = "folder " + path;
        return folder;
    }
    int makeFolder(const std::string& path, mode_t mode) override {
        return strike("make folder " + path, EACCES) ? -1 : FileSystem::makeFolder(path, mode);
    }
    int lockFolder(int folder) override {
        return strike("lock " + names[folder], ENOLCK) ? -1 : FileSystem::lockFolder(folder);
    }
    // In pieces of at most 40 kB, as a pipe or a full disk may take them: a small mesh then
    // takes several writes.
    ssize_t write(int file, const void* bytes, size_t count) override {
        return strike("write " + names[file], ENOSPC)
                   ? -1
                   : FileSystem::write(file, bytes, count < 40000 ? count : 40000);
    }
    int sync(int file) override {
        return strike("flush " + names[file], EIO) ? -1 : FileSystem::sync(file);
    }
    int close(int file) override {
        const std::string name = names[file];
        names.erase(file);
        if (strike("close " + name, EIO)) {
            FileSystem::close(file);
            return -1;
        }
        return FileSystem::close(file);
    }
    int changeMode(int file, mode_t mode) override {
        return strike("change mode " + names[file], EPERM) ? -1
                                                           : FileSystem::changeMode(file, mode);
    }
    int rename(const std::string& from, const std::string& to) override {
        return strike("rename " + fs::path(from).filename().string() + " " +
                          fs::path(to).filename().string(),
                      EIO)
                   ? -1
                   : FileSystem::rename(from, to);
    }
    int remove(const std::string& path) override {
        return strike("remove " + fs::path(path).filename().string(), EIO)
                   ? -1
                   : FileSystem::remove(path);
    }
    int removeFolder(const std::string& path) override {
        return strike("remove folder " + path, EIO) ? -1 : FileSystem::removeFolder(path);
    }

private:
    // True when this call is to fail with error.
    bool strike(const std::string& step, int error) {
        const bool struck = int(steps.size()) == strikeAt;
        steps.push_back(step);
        if (!struck)
            return false;
        switch (fault) {
        case Fault::fail:
            errno = error;
            return true;
        case Fault::stop:
            ::kill(::getpid(), SIGTERM);
            return false;
        case Fault::kill:
            ::kill(::getpid(), SIGKILL);
            return false;
        default:
            return false;
        }
    }

    const int strikeAt;
    const Fault fault;
    std::map<int, std::string> names;
};

// About 100 kB of text, so that the vertex file takes several writes.
std::vector<meshtext::Point> newPoints() {
    std::vector<meshtext::Point> points;
    for (int i = 0; i < 6000; ++i)
        points.push_back({i * 0.001, -0.5 + (i % 1000) * 0.001, 0.25});
    return points;
}

const std::vector<meshtext::Point> points = newPoints();
const std::vector<meshtext::Triangle> triangles{{0, 1, 2}, {2, 1, 3}};
const std::string oldVertices = "old vertices\n";
const std::string oldIndex = "old index\r\n";

struct Start {
    const char* name;
    bool oldPair;         // the folder holds an old pair; otherwise it and its parent are missing
    std::string folderIn; // below the scratch folder
};

const Start withOldPair{"an old pair", true, "mesh"};
const Start withoutFolder{"no folder", false, "meshes/bunny"};

// How the writer ended, as the child's exit code.
enum Ending {
    written,
    failedOldPair,
    failedUnfinished,
    failedNewPair,
    stoppedOldPair,
    stoppedNewPair
};

int codeOf(const PairWriteResult& result) {
    if (result.status == Status::written)
        return written;
    if (result.status == Status::failed)
        return result.leftUnfinished   ? failedUnfinished
               : result.newPairInPlace ? failedNewPair
                                       : failedOldPair;
    return result.newPairInPlace ? stoppedNewPair : stoppedOldPair;
}

// The writer in a child of its own, struck at one step; its exit code (codeOf), or -signal.
int writeInChild(const std::string& folder, int strikeAt, Fault fault) {
    const pid_t child = ::fork();
    if (child == 0) {
        const process::StopSignals signals;
        FaultyFileSystem files(strikeAt, fault);
        const PairWriteResult result =
            pairwriter::MeshPairWriter(files, process::StopSignals::pending)
                .write(folder, points, triangles);
        ::_exit(codeOf(result));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

struct Look {
    std::string vertices; // "old", "new", "none" or "other"
    std::string index;
    bool journal = false;
    std::set<std::string> others; // any other file in the folder
};

Look look(const fs::path& folder) {
    Look seen;
    const std::string newVertices = [] {
        std::string text;
        for (const meshtext::Point& p : points)
            meshtext::appendVertexLine(text, p);
        return text;
    }();
    const auto which = [](const fs::path& path, const std::string& old,
                          const std::string& fresh) -> std::string {
        if (!fs::exists(path))
            return "none";
        const std::string content = readFile(path);
        return content == old ? "old" : content == fresh ? "new" : "other";
    };
    seen.vertices = which(folder / "face-vertices.txt", oldVertices, newVertices);
    seen.index = which(folder / "face-index.txt", oldIndex, "0,1,2\r\n2,1,3\r\n");
    if (fs::exists(folder))
        for (const std::string& name : entriesOf(folder)) {
            if (name == ".meshalon-import-journal")
                seen.journal = true;
            else if (name != "face-vertices.txt" && name != "face-index.txt")
                seen.others.insert(name);
        }
    return seen;
}

std::string describe(const Look& seen) {
    std::string text =
        "vertices " + seen.vertices + ", index " + seen.index + (seen.journal ? ", journal" : "");
    for (const std::string& name : seen.others)
        text += ", " + name;
    return text;
}

// Hundreds of files, each flushed to the disk: on a tmpfs that costs nothing, and what is
// checked here is the order of the steps, not the disk.
fs::path scratchBase() {
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

class StruckWriter : public testing::TestWithParam<Start> {};

TEST_P(StruckWriter, LeavesTheOldPairOrTheNewOneAtEveryStep) {
    // The steps of an undisturbed write, counted in a scratch folder of its own.
    std::vector<std::string> steps;
    {
        TemporaryFolder dry(scratchBase());
        if (GetParam().oldPair) {
            fs::create_directories(dry.path() / GetParam().folderIn);
            writeFile(dry.path() / GetParam().folderIn / "face-vertices.txt", oldVertices);
            writeFile(dry.path() / GetParam().folderIn / "face-index.txt", oldIndex);
        }
        FaultyFileSystem counting(-1, Fault::none);
        ASSERT_EQ(pairwriter::MeshPairWriter(counting)
                      .write(dry / GetParam().folderIn, points, triangles)
                      .status,
                  Status::written);
        steps = counting.steps;
    }
    ASSERT_GE(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& step) {
                                return step.rfind("write .face-vertices.txt.", 0) == 0;
                            }),
              2)
        << "the vertex file should take several writes";

    for (const Fault fault : {Fault::fail, Fault::stop, Fault::kill}) {
        for (int at = 0; at < int(steps.size()); ++at) {
            SCOPED_TRACE(std::string(nameOf(fault)) + " at step " + std::to_string(at) + ", " +
                         steps[at] + ", with " + GetParam().name);
            TemporaryFolder scratch(scratchBase());
            const fs::path folder = scratch.path() / GetParam().folderIn;
            if (GetParam().oldPair) {
                fs::create_directories(folder);
                writeFile(folder / "face-vertices.txt", oldVertices);
                writeFile(folder / "face-index.txt", oldIndex);
            }
            const std::string before = GetParam().oldPair ? "old" : "none";

            const int code = writeInChild(folder.string(), at, fault);
            const Look after = look(folder);

            const bool asBefore = after.vertices == before && after.index == before &&
                                  !after.journal && after.others.empty();
            const bool replaced = after.vertices == "new" && after.index == "new" &&
                                  !after.journal && after.others.empty();
            switch (fault) {
            case Fault::fail:
                // Some calls may fail without harm (a lock the file system does not offer).
                EXPECT_TRUE(code == written || code == failedOldPair || code == failedNewPair ||
                            code == failedUnfinished)
                    << code;
                EXPECT_EQ(code == failedOldPair ? asBefore : !asBefore, true) << describe(after);
                if (code == written || code == failedNewPair) {
                    EXPECT_TRUE(replaced) << describe(after);
                }
                if (code == failedUnfinished) {
                    EXPECT_TRUE(after.journal) << describe(after);
                }
                if (code == failedOldPair && !GetParam().oldPair) {
                    EXPECT_TRUE(entriesOf(scratch.path()).empty()) << "a folder it made stays";
                }
                break;
            case Fault::stop:
                EXPECT_TRUE(code == stoppedOldPair || code == stoppedNewPair) << code;
                EXPECT_TRUE(code == stoppedOldPair ? asBefore : replaced) << describe(after);
                if (code == stoppedOldPair && !GetParam().oldPair) {
                    EXPECT_TRUE(entriesOf(scratch.path()).empty()) << "a folder it made stays";
                }
                break;
            default:
                EXPECT_EQ(code, -SIGKILL);
                // Each file is whole, old or new; a mixed pair only beside the journal.
                EXPECT_TRUE(after.vertices == before || after.vertices == "new") << describe(after);
                EXPECT_TRUE(after.index == before || after.index == "new") << describe(after);
                if (after.vertices != after.index) {
                    EXPECT_TRUE(after.journal) << describe(after);
                }
            }

            // The next writer into the folder.
            const PairWriteResult next =
                pairwriter::MeshPairWriter().write(folder.string(), points, triangles);
            EXPECT_EQ(next.status, Status::written) << next.path << ": " << next.reason;
            const EarlierReplacement expected = after.journal ? EarlierReplacement::finished
                                                : after.others.empty() ? EarlierReplacement::none
                                                                       : EarlierReplacement::undone;
            EXPECT_EQ(int(next.earlier), int(expected)) << describe(after);
            const Look last = look(folder);
            EXPECT_TRUE(last.vertices == "new" && last.index == "new" && !last.journal &&
                        last.others.empty())
                << describe(last);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, StruckWriter, testing::Values(withOldPair, withoutFolder),
                         [](const testing::TestParamInfo<Start>& info) {
                             return info.param.oldPair ? "OldPair" : "NoFolder";
                         });

// The steps as a person reads them: the scratch folder as "S", each unique name's six letters
// as "XXXXXX", and a run of writes to one file as one.
std::vector<std::string> readable(const std::vector<std::string>& steps,
                                  const std::string& scratch) {
    static const std::regex unique("\\.new-[A-Za-z0-9]{6}");
    std::vector<std::string> seen;
    for (std::string step : steps) {
        for (std::size_t at; (at = step.find(scratch)) != std::string::npos;)
            step.replace(at, scratch.size(), "S");
        step = std::regex_replace(step, unique, ".new-XXXXXX");
        if (seen.empty() || seen.back() != step || step.rfind("write ", 0) != 0)
            seen.push_back(step);
    }
    return seen;
}

// What every replacement does once the folder is reached and what an earlier writer left is
// dealt with. What it needs, for a power failure at any moment to leave the old pair or the
// new one: each new file (the two temporaries and the journal) flushed before any rename, so
// that no rename puts a name on data not yet on the disk; the folder flushed after the
// journal's rename and before the first file's, so that the journal is found whenever a
// rename is; the folder flushed after both renames and before the journal's removal, so that
// the journal is never gone while a rename may be lost; the folder flushed after the removal,
// before the writer says the pair is in place.
const std::vector<std::string> newPairSteps = {
    "create .face-vertices.txt.new-XXXXXX",
    "change mode .face-vertices.txt.new-XXXXXX",
    "write .face-vertices.txt.new-XXXXXX",
    "flush .face-vertices.txt.new-XXXXXX",
    "close .face-vertices.txt.new-XXXXXX",
    "create .face-index.txt.new-XXXXXX",
    "change mode .face-index.txt.new-XXXXXX",
    "write .face-index.txt.new-XXXXXX",
    "flush .face-index.txt.new-XXXXXX",
    "close .face-index.txt.new-XXXXXX",
    "create .meshalon-import-journal.new-XXXXXX",
    "write .meshalon-import-journal.new-XXXXXX",
    "flush .meshalon-import-journal.new-XXXXXX",
    "close .meshalon-import-journal.new-XXXXXX",
    "rename .meshalon-import-journal.new-XXXXXX .meshalon-import-journal",
    "flush folder S/mesh",
    "rename .face-vertices.txt.new-XXXXXX face-vertices.txt",
    "rename .face-index.txt.new-XXXXXX face-index.txt",
    "flush folder S/mesh",
    "remove .meshalon-import-journal",
    "flush folder S/mesh",
    "close folder S/mesh",
};

struct OrderCase {
    const char* name;
    std::function<void(const fs::path& scratch)> prepare;
    std::vector<std::string> firstSteps; // before newPairSteps
};

class StepOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(StepOrder, FlushesEachFileAndTheFolderBeforeTheRenamesThatNeedThem) {
    TemporaryFolder scratch(scratchBase());
    GetParam().prepare(scratch.path());
    FaultyFileSystem files(-1, Fault::none);

    const PairWriteResult result =
        pairwriter::MeshPairWriter(files).write(scratch / "mesh", points, triangles);

    ASSERT_EQ(result.status, Status::written) << result.path << ": " << result.reason;
    std::vector<std::string> expected = GetParam().firstSteps;
    expected.insert(expected.end(), newPairSteps.begin(), newPairSteps.end());
    EXPECT_EQ(readable(files.steps, scratch.path().string()), expected);
}

const std::vector<std::string> reachMesh = {"open folder S/mesh", "lock folder S/mesh"};

void writeOldPairIn(const fs::path& folder) {
    fs::create_directories(folder);
    writeFile(folder / "face-vertices.txt", oldVertices);
    writeFile(folder / "face-index.txt", oldIndex);
}

// An earlier writer's journal and its two new files, as one stopped before its renames left
// them.
void writeInterrupted(const fs::path& scratch) {
    writeOldPairIn(scratch / "mesh");
    const std::string vertices = "0,0,0\n";
    const std::string index = "0,0,0\r\n";
    pairwriter::ContentChecksum vertexSum;
    vertexSum.add(vertices.data(), vertices.size());
    pairwriter::ContentChecksum indexSum;
    indexSum.add(index.data(), index.size());
    pairwriter::ReplacementJournal journal;
    journal.entries = {
        {".face-vertices.txt.new-Ab12Cd", "face-vertices.txt", vertices.size(), vertexSum.value()},
        {".face-index.txt.new-Xy34Zw", "face-index.txt", index.size(), indexSum.value()}};
    writeFile(scratch / "mesh" / ".face-vertices.txt.new-Ab12Cd", vertices);
    writeFile(scratch / "mesh" / ".face-index.txt.new-Xy34Zw", index);
    writeFile(scratch / "mesh" / ".meshalon-import-journal", journal.text());
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StepOrder,
    testing::Values(
        OrderCase{"OldPair", [](const fs::path& scratch) { writeOldPairIn(scratch / "mesh"); },
                  reachMesh},
        // Each folder made is flushed into its parent, so that it is found after a power
        // failure with what goes into it.
        OrderCase{
            "NoFolder", [](const fs::path&) {},
            joined({"make folder S/mesh", "open folder S", "flush folder S", "close folder S"},
                   reachMesh)},
        // The earlier replacement finished first: its renames flushed before its journal goes,
        // and the journal's removal before the new one comes.
        OrderCase{"InterruptedReplacement", writeInterrupted,
                  joined(reachMesh,
                         {"rename .face-vertices.txt.new-XXXXXX face-vertices.txt",
                          "rename .face-index.txt.new-XXXXXX face-index.txt", "flush folder S/mesh",
                          "remove .meshalon-import-journal", "flush folder S/mesh"})},
        // What one stopped before its journal left: removed, and the removal flushed.
        OrderCase{
            "Leftovers",
            [](const fs::path& scratch) {
                writeOldPairIn(scratch / "mesh");
                writeFile(scratch / "mesh" / ".face-vertices.txt.new-Ab12Cd", "part");
            },
            joined(reachMesh, {"remove .face-vertices.txt.new-XXXXXX", "flush folder S/mesh"})}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// Writes that take only part of what they are given, as a pipe or a signal may make them.
class ShortWrites : public pairwriter::FileSystem {
public:
    ssize_t write(int file, const void* bytes, size_t count) override {
        return FileSystem::write(file, bytes, count < 1000 ? count : 1000);
    }
};

TEST(MeshPairWriter, WritesEverythingThroughShortWrites) {
    TemporaryFolder folder;
    ShortWrites files;
    EXPECT_EQ(
        pairwriter::MeshPairWriter(files).write(folder.path().string(), points, triangles).status,
        Status::written);
    const Look seen = look(folder.path());
    EXPECT_EQ(seen.vertices, "new");
    EXPECT_EQ(seen.index, "new");
}

} // namespace
