// MeshPairWriter ended at every step it takes — each folder made, file created, write, flush
// to the disk, close, link and rename — by a failing call, by a real SIGTERM that it catches, by
// a SIGKILL that it cannot, by a power failure that loses what was not flushed, or by a folder
// that turns read-only: in every case the folder's two names give the old pair or the new one,
// whole; what the writer says it left is what it left; and after the next writer, the names give
// the new pair with nothing else beside it.

#include "tests/support/FileContents.h"
#include "tests/support/PairFolder.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/pairwriter/MeshPairWriter.h"
#include "tools/process/StopSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pairwriter::PairWriteResult;
using Status = pairwriter::PairWriteResult::Status;

// About 100 kB of text, so that the vertex file takes several writes.
std::vector<meshtext::Point> newPoints() {
    std::vector<meshtext::Point> points;
    for (int i = 0; i < 6000; ++i)
        points.push_back({i * 0.001, -0.5 + (i % 1000) * 0.001, 0.25});
    return points;
}

const std::vector<meshtext::Point> points = newPoints();
const std::vector<meshtext::Triangle> triangles{{0, 1, 2}, {2, 1, 3}};
const std::string newVertices = [] {
    std::string text;
    for (const meshtext::Point& p : points)
        meshtext::appendVertexLine(text, p);
    return text;
}();
const std::string newIndex = "0,1,2\r\n2,1,3\r\n";
const std::string oldVertices = "old vertices\n";
const std::string oldIndex = "old index\r\n";

// "old", "new" or "none" for a pair whose names give one of those whole; anything else says
// what each gives.
std::string pairOf(const std::string& vertices, const std::string& index) {
    const auto which = [](const std::string& content, const std::string& old,
                          const std::string& fresh) -> std::string {
        return content.empty() ? "none" : content == old ? "old" : content == fresh ? "new" : "?";
    };
    const std::string v = which(vertices, oldVertices, newVertices);
    const std::string i = which(index, oldIndex, newIndex);
    return v == i && v != "?" ? v : "vertices " + v + ", index " + i;
}

// What the folder held before the write.
struct Start {
    const char* name;
    std::string folderIn; // below the scratch folder
    std::function<void(const fs::path& folder)> make;
    const char* pair; // "old" or "none"
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

void writeOldPlainPair(const fs::path& folder) {
    fs::create_directories(folder);
    writeFile(folder / "face-vertices.txt", oldVertices);
    writeFile(folder / "face-index.txt", oldIndex);
}

// As a write of this version leaves it: links into a generation.
void writeOldGeneration(const fs::path& folder) {
    fs::create_directories(folder / ".pair-Old000");
    writeFile(folder / ".pair-Old000/face-vertices.txt", oldVertices);
    writeFile(folder / ".pair-Old000/face-index.txt", oldIndex);
    fs::create_directory_symlink(".pair-Old000", folder / ".pair");
    fs::create_symlink(".pair/face-vertices.txt", folder / "face-vertices.txt");
    fs::create_symlink(".pair/face-index.txt", folder / "face-index.txt");
}

const Start starts[] = {
    {"Generation", "mesh", writeOldGeneration, "old"},
    {"PlainFiles", "mesh", writeOldPlainPair, "old"},
    {"NoFolder", "meshes/bunny", [](const fs::path&) {}, "none"},
};

// Hundreds of files, each flushed to the disk: on a tmpfs that costs nothing, and what is
// checked here is the order of the steps, not the disk.
fs::path scratchBase() {
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// The disk as a power failure would leave it, kept in step with the calls: every change flushed,
// and of the changes to folders not yet flushed any at all (each one is lost or kept, whatever
// the others), but no byte of a file that was not flushed.
class PowerFailures {
public:
    explicit PowerFailures(const fs::path& root) {
        nodes.push_back(Node(Kind::folder));
        scan(root, 0);
    }

    // Every state a power failure at this moment can leave, as what the names give (pairOf).
    std::set<std::string> pairsNow(const std::string& folder) const {
        std::set<std::string> pairs;
        const std::size_t unflushed = pending.size();
        for (std::size_t kept = 0; kept < (std::size_t{1} << unflushed); ++kept) {
            std::vector<Node> disk = nodes;
            for (Node& node : disk)
                node.entries = node.flushedEntries;
            for (std::size_t i = 0; i < unflushed; ++i)
                if (kept & (std::size_t{1} << i))
                    apply(disk[pending[i].folder].entries, pending[i]);
            const auto gives = [&](const std::string& name) {
                const int found = resolve(disk, folder + "/" + name, true);
                return found < 0 || disk[found].kind != Kind::file ? "" : disk[found].flushedBytes;
            };
            pairs.insert(pairOf(gives("face-vertices.txt"), gives("face-index.txt")));
        }
        return pairs;
    }

    // The calls' changes, by path below the root.
    void made(const std::string& path, bool folder, const std::string& linkTarget = "") {
        const std::string name = fs::path(path).filename();
        Node node(folder ? Kind::folder : linkTarget.empty() ? Kind::file : Kind::link);
        // A link's target is written with its entry.
        node.bytes = node.flushedBytes = linkTarget;
        nodes.push_back(node);
        change({parentOf(path), Change::put, name, "", int(nodes.size()) - 1});
    }
    void linked(const std::string& from, const std::string& to) {
        change(
            {parentOf(to), Change::put, fs::path(to).filename(), "", resolve(nodes, from, true)});
    }
    void renamed(const std::string& from, const std::string& to) {
        change(
            {parentOf(from), Change::move, fs::path(from).filename(), fs::path(to).filename(), -1});
    }
    void removed(const std::string& path) {
        change({parentOf(path), Change::remove, fs::path(path).filename(), "", -1});
    }
    void wrote(const std::string& path, const char* bytes, std::size_t count) {
        nodes[resolve(nodes, path, false)].bytes.append(bytes, count);
    }
    void flushed(const std::string& path) {
        const int node = resolve(nodes, path, false);
        if (nodes[node].kind != Kind::folder) {
            nodes[node].flushedBytes = nodes[node].bytes;
            return;
        }
        std::vector<Change> left;
        for (const Change& c : pending)
            if (c.folder == node)
                apply(nodes[node].flushedEntries, c);
            else
                left.push_back(c);
        pending = left;
    }

private:
    enum class Kind { file, folder, link };
    struct Node {
        explicit Node(Kind kind)
            : kind(kind) {}
        Kind kind;
        std::string bytes; // a file's, or a link's target
        std::string flushedBytes;
        std::map<std::string, int> entries; // as they stand
        std::map<std::string, int> flushedEntries;
    };
    struct Change {
        int folder;
        enum { put, move, remove } what;
        std::string name;
        std::string to; // move
        int node;       // put
    };

    void scan(const fs::path& path, int folder) {
        for (const auto& entry : fs::directory_iterator(path)) {
            const fs::file_status status = entry.symlink_status();
            Node node(fs::is_symlink(status)     ? Kind::link
                      : fs::is_directory(status) ? Kind::folder
                                                 : Kind::file);
            node.bytes = node.flushedBytes = node.kind == Kind::link
                                                 ? fs::read_symlink(entry.path()).string()
                                             : node.kind == Kind::file ? readFile(entry.path())
                                                                       : "";
            nodes.push_back(node);
            const int index = int(nodes.size()) - 1;
            nodes[folder].entries[entry.path().filename()] = index;
            nodes[folder].flushedEntries[entry.path().filename()] = index;
            if (node.kind == Kind::folder)
                scan(entry.path(), index);
        }
    }

    static void apply(std::map<std::string, int>& entries, const Change& c) {
        if (c.what == Change::put) {
            entries[c.name] = c.node;
        } else if (entries.count(c.name)) {
            if (c.what == Change::move)
                entries[c.to] = entries[c.name];
            entries.erase(c.name);
        }
    }

    void change(const Change& c) {
        apply(nodes[c.folder].entries, c);
        pending.push_back(c);
    }

    int parentOf(const std::string& path) const {
        return resolve(nodes, fs::path(path).parent_path(), false);
    }

    // The node a path below the root leads to, links on the way followed (and at its end, if
    // asked), or -1.
    static int resolve(const std::vector<Node>& disk, const fs::path& path, bool followLast,
                       int hops = 0) {
        std::vector<std::string> parts;
        for (const fs::path& part : path.lexically_normal())
            if (part != "." && !part.empty())
                parts.push_back(part);
        int at = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto found = disk[at].entries.find(parts[i]);
            if (parts[i] == ".." || disk[at].kind != Kind::folder ||
                found == disk[at].entries.end())
                return -1;
            at = found->second;
            if (disk[at].kind != Kind::link || (i + 1 == parts.size() && !followLast))
                continue;
            // No link on the way so far: the target in place of the link, read lexically.
            if (hops > 40 || fs::path(disk[at].bytes).is_absolute())
                return -1;
            fs::path through;
            for (std::size_t j = 0; j < i; ++j)
                through /= parts[j];
            through /= disk[at].bytes;
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                through /= parts[j];
            return resolve(disk, through, followLast, hops + 1);
        }
        return at;
    }

    std::vector<Node> nodes;
    std::vector<Change> pending;
};

enum class Fault { none, fail, stop, kill, readOnly };

const char* nameOf(Fault fault) {
    switch (fault) {
    case Fault::fail:
        return "a failing call";
    case Fault::stop:
        return "SIGTERM";
    case Fault::kill:
        return "SIGKILL";
    case Fault::readOnly:
        return "a folder turned read-only";
    default:
        return "nothing";
    }
}

// The system's calls, one of which (counted from 0) is struck by the fault (a read-only folder:
// every call from that one on); every call is listed, so that a first run without a fault tells
// how many steps there are, and what they are. Paths are shown below the scratch folder, "S".
class FaultyFileSystem : public pairwriter::FileSystem {
public:
    FaultyFileSystem(const fs::path& scratch, int strikeAt, Fault fault)
        : scratch(scratch.string())
        , strikeAt(strikeAt)
        , fault(fault) {}

    std::vector<std::string> steps;
    // With a disk, what a power failure could leave in output (below the scratch folder) after
    // each step.
    std::optional<PowerFailures> disk;
    std::string output;
    std::vector<std::set<std::string>> pairsAfter;

    int createFile(const std::string& path) override {
        if (strike("create " + shown(path), EACCES))
            return -1;
        const int file = FileSystem::createFile(path);
        names[file] = path;
        return done(file >= 0, file, [&] { disk->made(below(path), false); });
    }
    int openFolder(const std::string& path) override {
        if (strike("open folder " + shown(path), EACCES))
            return -1;
        const int folder = FileSystem::openFolder(path);
        names[folder] = path;
        return done(true, folder, [] {});
    }
    int makeFolder(const std::string& path, mode_t mode) override {
        if (strike("make folder " + shown(path), EACCES))
            return -1;
        return done(FileSystem::makeFolder(path, mode) == 0,
                    [&] { disk->made(below(path), true); });
    }
    int makeUniqueFolder(std::string& path) override {
        if (strike("make folder " + shown(path), EACCES))
            return -1;
        return done(FileSystem::makeUniqueFolder(path) == 0,
                    [&] { disk->made(below(path), true); });
    }
    int makeLink(const std::string& target, const std::string& path) override {
        if (strike("link " + shown(path) + " -> " + target, EACCES))
            return -1;
        return done(FileSystem::makeLink(target, path) == 0,
                    [&] { disk->made(below(path), false, target); });
    }
    int linkOrCopy(const std::string& from, const std::string& to) override {
        if (strike("keep " + shown(from) + " as " + shown(to), EIO))
            return -1;
        return done(FileSystem::linkOrCopy(from, to) == 0,
                    [&] { disk->linked(below(from), below(to)); });
    }
    int lockFolder(int folder) override {
        return strike("lock folder " + shown(names[folder]), ENOLCK)
                   ? -1
                   : done(true, FileSystem::lockFolder(folder), [] {});
    }
    // In pieces of at most 40 kB, as a pipe or a full disk may take them: a small mesh then
    // takes several writes.
    ssize_t write(int file, const void* bytes, size_t count) override {
        if (strike("write " + shown(names[file]), ENOSPC))
            return -1;
        const ssize_t written = FileSystem::write(file, bytes, count < 40000 ? count : 40000);
        return done(written > 0, written, [&] {
            disk->wrote(below(names[file]), static_cast<const char*>(bytes), size_t(written));
        });
    }
    int sync(int file) override {
        const bool folder = fs::is_directory(names[file]);
        if (strike(std::string("flush ") + (folder ? "folder " : "") + shown(names[file]), EIO))
            return -1;
        return done(FileSystem::sync(file) == 0, [&] { disk->flushed(below(names[file])); });
    }
    int close(int file) override {
        const std::string name = names[file];
        names.erase(file);
        if (strike("close " + shown(name), EIO)) {
            FileSystem::close(file);
            return -1;
        }
        return done(true, FileSystem::close(file), [] {});
    }
    int changeMode(int file, mode_t mode) override {
        return strike("change mode " + shown(names[file]), EPERM)
                   ? -1
                   : done(true, FileSystem::changeMode(file, mode), [] {});
    }
    int rename(const std::string& from, const std::string& to) override {
        if (strike("rename " + shown(from) + " " + shown(to), EIO))
            return -1;
        return done(FileSystem::rename(from, to) == 0,
                    [&] { disk->renamed(below(from), below(to)); });
    }
    int remove(const std::string& path) override {
        if (strike("remove " + shown(path), EIO))
            return -1;
        return done(FileSystem::remove(path) == 0, [&] { disk->removed(below(path)); });
    }
    int removeFolder(const std::string& path) override {
        if (strike("remove folder " + shown(path), EIO))
            return -1;
        return done(FileSystem::removeFolder(path) == 0, [&] { disk->removed(below(path)); });
    }

private:
    std::string below(const std::string& path) const {
        return path.size() > scratch.size() ? path.substr(scratch.size() + 1) : "";
    }
    std::string shown(const std::string& path) const {
        return path.rfind(scratch, 0) == 0 ? "S" + path.substr(scratch.size()) : path;
    }

    // The call's own result, once the disk has heard of it.
    template <typename Result, typename Change>
    Result done(bool succeeded, Result result, Change change) {
        if (disk) {
            if (succeeded)
                change();
            pairsAfter.push_back(disk->pairsNow(output));
        }
        return result;
    }
    template <typename Change> int done(bool succeeded, Change change) {
        return done(succeeded, succeeded ? 0 : -1, change);
    }

    // True when this call is to fail with error.
    bool strike(const std::string& step, int error) {
        const int at = int(steps.size());
        steps.push_back(step);
        if (at == strikeAt || (fault == Fault::readOnly && strikeAt >= 0 && at > strikeAt)) {
            switch (fault) {
            case Fault::fail:
                errno = error;
                return true;
            case Fault::readOnly:
                // What a read-only folder refuses: anything that changes it.
                if (step.rfind("open", 0) == 0 || step.rfind("close", 0) == 0 ||
                    step.rfind("lock", 0) == 0 || step.rfind("flush", 0) == 0)
                    return false;
                errno = EROFS;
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
        return false;
    }

    const std::string scratch;
    const int strikeAt;
    const Fault fault;
    std::map<int, std::string> names;
};

// How the writer ended, as the child's exit code; changed is added where it says the folder is
// not as it was.
enum Ending { written, failedOldPair, failedNewPair, stoppedOldPair, stoppedNewPair, changed = 8 };

int codeOf(const PairWriteResult& result) {
    const int left = result.adopted || !result.leftBehind.empty() ? changed : 0;
    if (result.status == Status::written)
        return written;
    if (result.status == Status::failed)
        return result.newPairInPlace ? failedNewPair : failedOldPair + left;
    return result.newPairInPlace ? stoppedNewPair : stoppedOldPair + left;
}

// The writer in a child of its own, struck at one step; its exit code (codeOf), or -signal.
int writeInChild(const fs::path& scratch, const std::string& folder, int strikeAt, Fault fault) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A write takes milliseconds: one that hangs ends by SIGALRM well within the case's
        // time limit, an ending that no check below takes, with the step named.
        ::alarm(10);
        const process::StopSignals signals;
        FaultyFileSystem files(scratch, strikeAt, fault);
        const PairWriteResult result =
            pairwriter::MeshPairWriter(files, process::StopSignals::pending)
                .write(folder, points, triangles);
        ::_exit(codeOf(result));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

std::string pairIn(const fs::path& folder) {
    const PairFolder seen = pairFolderOf(folder);
    return pairOf(seen.vertices, seen.index);
}

// The steps of an undisturbed write from a start, in a scratch folder of its own.
std::vector<std::string> stepsFrom(const Start& start) {
    TemporaryFolder dry(scratchBase());
    start.make(dry.path() / start.folderIn);
    FaultyFileSystem counting(dry.path(), -1, Fault::none);
    EXPECT_EQ(
        pairwriter::MeshPairWriter(counting).write(dry / start.folderIn, points, triangles).status,
        Status::written);
    return counting.steps;
}

class StruckWriter : public testing::TestWithParam<Start> {};

TEST_P(StruckWriter, LeavesTheOldPairOrTheNewOneAtEveryStep) {
    const Start& start = GetParam();
    const std::vector<std::string> steps = stepsFrom(start);
    ASSERT_GE(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& step) {
                                return std::regex_search(step, std::regex("^write .*vertices"));
                            }),
              2)
        << "the vertex file should take several writes";

    for (const Fault fault : {Fault::fail, Fault::stop, Fault::kill}) {
        for (int at = 0; at < int(steps.size()); ++at) {
            SCOPED_TRACE(std::string(nameOf(fault)) + " at step " + std::to_string(at) + ", " +
                         steps[at] + ", from " + start.name);
            TemporaryFolder scratch(scratchBase());
            const fs::path folder = scratch.path() / start.folderIn;
            start.make(folder);
            const auto before = wholeOf(scratch.path());

            const int ending = writeInChild(scratch.path(), folder.string(), at, fault);
            const int code = ending > 0 ? ending & ~changed : ending;

            const std::string pair = pairIn(folder);
            EXPECT_TRUE(pair == start.pair || pair == "new") << pair;
            switch (fault) {
            case Fault::fail:
                // Some calls may fail without harm (a lock the file system does not offer, a
                // removal of what an earlier write left).
                EXPECT_TRUE(code == written || code == failedOldPair || code == failedNewPair)
                    << code;
                EXPECT_EQ(pair, code == failedOldPair ? start.pair : "new");
                break;
            case Fault::stop:
                EXPECT_TRUE(code == stoppedOldPair || code == stoppedNewPair) << code;
                EXPECT_EQ(pair, code == stoppedOldPair ? start.pair : "new");
                break;
            default:
                EXPECT_EQ(code, -SIGKILL);
            }
            // As it was, unless it says otherwise: a folder it made for nothing is gone again.
            if ((code == failedOldPair || code == stoppedOldPair) && !(ending & changed)) {
                EXPECT_EQ(wholeOf(scratch.path()), before);
            }

            // The next writer into the folder.
            const PairWriteResult next =
                pairwriter::MeshPairWriter().write(folder.string(), points, triangles);
            EXPECT_EQ(next.status, Status::written) << next.path << ": " << next.reason;
            const PairFolder last = pairFolderOf(folder);
            EXPECT_EQ(pairOf(last.vertices, last.index), "new");
            EXPECT_TRUE(last.tidy())
                << last.generations << " generations, " << last.others.size() << " other names";
        }
    }
}

// Each step's power failure: the changes flushed, and any of those not yet flushed to folders.
TEST_P(StruckWriter, LeavesTheOldPairOrTheNewOneAfterAPowerFailureAtEveryStep) {
    const Start& start = GetParam();
    TemporaryFolder scratch(scratchBase());
    start.make(scratch.path() / start.folderIn);
    FaultyFileSystem files(scratch.path(), -1, Fault::none);
    files.disk.emplace(scratch.path());
    files.output = start.folderIn;

    ASSERT_EQ(
        pairwriter::MeshPairWriter(files).write(scratch / start.folderIn, points, triangles).status,
        Status::written);

    ASSERT_EQ(files.pairsAfter.size(), files.steps.size());
    bool sawNew = false;
    for (std::size_t at = 0; at < files.steps.size(); ++at) {
        for (const std::string& pair : files.pairsAfter[at]) {
            EXPECT_TRUE(pair == start.pair || pair == "new")
                << "after step " << at << ", " << files.steps[at] << ": " << pair;
            sawNew = sawNew || pair == "new";
        }
    }
    EXPECT_TRUE(sawNew);
    EXPECT_EQ(files.pairsAfter.back(), std::set<std::string>{"new"})
        << "the new pair is not all on the disk when the writer is done";
}

// A folder that turns read-only from a step on: the names give the old pair, what the writer
// made is taken back, and what it cannot take back it names, exactly.
TEST_P(StruckWriter, SaysWhatItLeftWhenTheFolderTurnsReadOnly) {
    const Start& start = GetParam();
    const std::vector<std::string> steps = stepsFrom(start);
    for (int at = 0; at < int(steps.size()); ++at) {
        SCOPED_TRACE("read-only from step " + std::to_string(at) + ", " + steps[at] + ", from " +
                     start.name);
        TemporaryFolder scratch(scratchBase());
        const fs::path folder = scratch.path() / start.folderIn;
        start.make(folder);
        const auto before = wholeOf(scratch.path());
        FaultyFileSystem files(scratch.path(), at, Fault::readOnly);

        const PairWriteResult result =
            pairwriter::MeshPairWriter(files).write(folder.string(), points, triangles);

        if (result.newPairInPlace) {
            EXPECT_EQ(pairIn(folder), "new");
            continue;
        }
        EXPECT_EQ(result.status, Status::failed);
        EXPECT_EQ(pairIn(folder), start.pair);
        // Beside what was there, exactly what it names: each one there, and nothing new but
        // those, what is inside them and the folders that hold them.
        std::set<std::string> named;
        for (const std::string& left : result.leftBehind) {
            EXPECT_NE(left.find(" (Read-only file system)"), std::string::npos) << left;
            named.insert(
                fs::path(left.substr(0, left.find(" ("))).lexically_relative(scratch.path()));
        }
        // Kept as a generation, the old pair is the current link and what it leads to.
        const fs::path mesh = folder.lexically_relative(scratch.path());
        if (result.adopted)
            named.insert({mesh / ".pair", mesh / fs::read_symlink(folder / ".pair")});
        const auto after = wholeOf(scratch.path());
        for (const std::string& path : named)
            EXPECT_TRUE(after.count(path)) << path << " is named, but not there";
        for (const auto& [path, content] : after) {
            if (before.count(path) && (result.adopted || before.at(path) == content))
                continue;
            const bool accounted =
                std::any_of(named.begin(), named.end(), [&path = path](const std::string& n) {
                    return n == path || path.rfind(n + "/", 0) == 0 || n.rfind(path + "/", 0) == 0;
                });
            EXPECT_TRUE(accounted) << path << " is left, but not named";
        }
        if (!result.adopted && result.leftBehind.empty()) {
            EXPECT_EQ(after, before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, StruckWriter, testing::ValuesIn(starts),
                         [](const testing::TestParamInfo<Start>& info) { return info.param.name; });

// The steps as a person reads them: each generation's six letters as "XXXXXX", and a run of
// writes to one file as one.
std::vector<std::string> readable(const std::vector<std::string>& steps) {
    static const std::regex unique("(\\.pair-|\\.new-)[A-Za-z0-9]{6}");
    std::vector<std::string> seen;
    for (std::string step : steps) {
        step = std::regex_replace(step, unique, "$1XXXXXX");
        if (seen.empty() || seen.back() != step || step.rfind("write ", 0) != 0)
            seen.push_back(step);
    }
    return seen;
}

// What every write does once the folder is reached and swept. What it needs, for a power
// failure at any moment to leave the old pair or the new one: each new file flushed before
// anything leads to it; the new generation's folder flushed, and then the output folder with
// the generation and its link in it, before the rename that makes it current; the output
// folder flushed after it, before the writer says the pair is in place.
const std::vector<std::string> newGenerationSteps = {
    "make folder S/mesh/.pair-XXXXXX",
    "open folder S/mesh/.pair-XXXXXX",
    "change mode S/mesh/.pair-XXXXXX",
    "link S/mesh/.pair.new-XXXXXX -> .pair-XXXXXX",
    "create S/mesh/.pair-XXXXXX/face-vertices.txt",
    "change mode S/mesh/.pair-XXXXXX/face-vertices.txt",
    "write S/mesh/.pair-XXXXXX/face-vertices.txt",
    "flush S/mesh/.pair-XXXXXX/face-vertices.txt",
    "close S/mesh/.pair-XXXXXX/face-vertices.txt",
    "create S/mesh/.pair-XXXXXX/face-index.txt",
    "change mode S/mesh/.pair-XXXXXX/face-index.txt",
    "write S/mesh/.pair-XXXXXX/face-index.txt",
    "flush S/mesh/.pair-XXXXXX/face-index.txt",
    "close S/mesh/.pair-XXXXXX/face-index.txt",
};
const std::vector<std::string> putInPlaceSteps = {
    "flush folder S/mesh/.pair-XXXXXX",
    "close S/mesh/.pair-XXXXXX",
    "flush folder S/mesh",
    "rename S/mesh/.pair.new-XXXXXX S/mesh/.pair",
    "flush folder S/mesh",
};
const std::vector<std::string> reachMesh = {"open folder S/mesh", "lock folder S/mesh"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct OrderCase {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    std::vector<std::string> steps;
};

void PrintTo(const OrderCase& order, std::ostream* out) {
    *out << order.name;
}

class StepOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(StepOrder, FlushesEachFileAndFolderBeforeTheRenameThatNeedsThem) {
    TemporaryFolder scratch(scratchBase());
    GetParam().make(scratch.path() / "mesh");
    FaultyFileSystem files(scratch.path(), -1, Fault::none);

    const PairWriteResult result =
        pairwriter::MeshPairWriter(files).write(scratch / "mesh", points, triangles);

    ASSERT_EQ(result.status, Status::written) << result.path << ": " << result.reason;
    EXPECT_EQ(readable(files.steps), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StepOrder,
    testing::Values(
        OrderCase{"Generation", writeOldGeneration,
                  joined({reachMesh, newGenerationSteps, putInPlaceSteps, {"close S/mesh"}})},
        // Each folder made is flushed into its parent, so that it is found after a power
        // failure with what goes into it; the names are made links before the pair is current.
        OrderCase{"NoFolder", [](const fs::path&) {},
                  joined({{"make folder S/mesh", "open folder S", "flush folder S", "close S"},
                          reachMesh,
                          newGenerationSteps,
                          {"link S/mesh/face-vertices.txt -> .pair/face-vertices.txt",
                           "link S/mesh/face-index.txt -> .pair/face-index.txt"},
                          putInPlaceSteps,
                          {"close S/mesh"}})},
        // The old files kept as a generation and made current first, then each name made a
        // link to them, all on the disk before the new pair's rename.
        OrderCase{"PlainFiles", writeOldPlainPair,
                  joined({reachMesh,
                          newGenerationSteps,
                          {"make folder S/mesh/.pair-XXXXXX", "open folder S/mesh/.pair-XXXXXX",
                           "change mode S/mesh/.pair-XXXXXX",
                           "link S/mesh/.pair.new-XXXXXX -> .pair-XXXXXX",
                           "keep S/mesh/face-vertices.txt as S/mesh/.pair-XXXXXX/face-vertices.txt",
                           "keep S/mesh/face-index.txt as S/mesh/.pair-XXXXXX/face-index.txt"},
                          putInPlaceSteps,
                          {"link S/mesh/.face-vertices.txt.new-XXXXXX -> .pair/face-vertices.txt",
                           "rename S/mesh/.face-vertices.txt.new-XXXXXX S/mesh/face-vertices.txt",
                           "link S/mesh/.face-index.txt.new-XXXXXX -> .pair/face-index.txt",
                           "rename S/mesh/.face-index.txt.new-XXXXXX S/mesh/face-index.txt"},
                          putInPlaceSteps,
                          {"close S/mesh"}})},
        // What earlier writes left, removed before anything is made.
        OrderCase{
            "Leftovers",
            [](const fs::path& folder) {
                writeOldGeneration(folder);
                fs::create_directory(folder / ".pair-Zz99Zz");
                writeFile(folder / ".pair-Zz99Zz/face-index.txt", "part");
                fs::create_symlink(".pair-Zz99Zz", folder / ".pair.new-Zz99Zz");
            },
            joined({reachMesh,
                    {"remove S/mesh/.pair.new-XXXXXX", "remove S/mesh/.pair-XXXXXX/face-index.txt",
                     "remove folder S/mesh/.pair-XXXXXX"},
                    newGenerationSteps,
                    putInPlaceSteps,
                    {"close S/mesh"}})}),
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
    EXPECT_EQ(pairIn(folder.path()), "new");
}

} // namespace
