// How the reading child's ends are told apart (readInChild with reads that end each way), and
// what meshalon-import says of each way it can fail, word for word, including the ends that no
// model file brings about on demand (no answer, a reader that cannot start).

#include "tests/support/TemporaryFolder.h"
#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/OutcomeReport.h"
#include "tools/import/ReadingChild.h"
#include "tools/import/ReadingParent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

using meshalon_import::OutcomeReport;
using meshalon_import::Progress;
using meshalon_import::ReadMesh;
using meshalon_import::ReadRequest;
using meshalon_import::TriangleMesh;

// How long a test's child may go on by itself: one that nothing ended stops here, with a status
// of its own, so that a bound that does not hold fails its test within seconds, naming it.
constexpr int childDeadlineSeconds = 10;
// Differs from the statuses 7 and 0 that children here exit with on purpose, so endOf can tell a
// child that nothing ended from one that left by its own doing.
constexpr int ranToItsDeadline = 99;
// Where a child leaves its mark when it runs to the deadline; empty for no mark.
std::string deadlineMark;

// Sleeps without reporting progress, so a read that calls this looks stalled to the parent. As it
// never returns, lambdas that promise a ReadMesh can end with a call to it and need no return
// statement. It leaves by _exit, which runs no exit handlers and no destructors in the child.
[[noreturn]] void runToTheDeadline() {
    std::this_thread::sleep_for(std::chrono::seconds(childDeadlineSeconds));
    // The stream is a temporary, closed at the end of its own statement, so the mark is on file
    // before _exit, which would not flush an open stream.
    if (!deadlineMark.empty())
        std::ofstream(deadlineMark) << "ran to its deadline\n";
    ::_exit(ranToItsDeadline);
}

// How the read ended, for a failure's message.
std::string endOf(const meshalon_import::ReadOutcome& outcome) {
    // The end is a variant, and its ReaderFailure alternative is a variant again, so the kind of
    // failure takes a second look inside the first.
    if (const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end)) {
        const auto* noAnswer = std::get_if<meshalon_import::ReaderNoAnswer>(failure);
        // A child that ran to its deadline arrives as an ordinary ReaderNoAnswer with status 99.
        // It is picked out here, before the general text, which would give the bare status and not
        // say that a bound failed to hold.
        if (noAnswer && noAnswer->exitStatus == ranToItsDeadline)
            return "the child ran to its own deadline of " + std::to_string(childDeadlineSeconds) +
                   " s: nothing ended it";
        // The generic lambda is compiled for each kind of failure, so a kind without a failureText
        // of its own stops the build instead of going unnamed.
        return std::visit([](const auto& f) { return OutcomeReport::failureText(f); }, *failure);
    }
    if (std::holds_alternative<meshalon_import::ReadMesh>(outcome.end))
        return "it sent a mesh";
    if (std::holds_alternative<meshalon_import::Refusal>(outcome.end))
        return "it refused";
    // Reached by whatever the checks above did not match, which these tests take to be
    // ReadStopped. A new kind of end needs its own check above, or it is reported as a stop.
    return "it was stopped";
}

// Runs one read in a child under bounds the test can tighten. The defaults, 60 s and 600 s, lie
// well beyond the child's own 10 s, so a test that leaves them alone cannot run into them by
// accident: a hanging child ends with status 99 first. The request stays empty because the reads
// passed in here ignore it.
meshalon_import::ReadOutcome readWith(meshalon_import::ChildRead read, double stallSeconds = 60,
                                      const std::function<int()>& stopSignal = {},
                                      double timeLimitSeconds = 600) {
    meshalon_import::ReadBounds bounds;
    bounds.stallSeconds = stallSeconds;
    bounds.timeLimitSeconds = timeLimitSeconds;
    return meshalon_import::readInChild(read, {}, bounds, {}, stopSignal);
}

TEST(ReaderEnd, AMeshSentWholeIsTheMesh) {
    const meshalon_import::ReadOutcome outcome = readWith([](const ReadRequest&, const Progress&) {
        // The numbers show up losses on the way between the processes: 3e9 does not fit a 32-bit
        // signed integer, and the second triangle is the first one backwards, so corners put in
        // another order would be noticed.
        return ReadMesh{
            TriangleMesh{{{0.5, -1, 3e9}, {1, 2, 3}, {-0.0, 7, 8}}, {{0, 1, 2}, {2, 1, 0}}},
            {"textures/skin.png", "../shared/paint.mtl"}};
    });
    const auto* mesh = std::get_if<meshalon_import::ReadMesh>(&outcome.end);
    // ASSERT leaves the test here on a null pointer, where EXPECT would go on and dereference it.
    // The size checks below guard the indexing in the same way.
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh->mesh.vertices[0].z, 3e9);
    EXPECT_EQ(mesh->mesh.vertices[2].y, 7);
    ASSERT_EQ(mesh->mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh->mesh.triangles[1].a, 2u);
    EXPECT_EQ(mesh->leftOut,
              (std::vector<std::string>{"textures/skin.png", "../shared/paint.mtl"}));
    // The peak depends on the machine and the build, so the test asks only that a figure was
    // measured at all.
    EXPECT_GT(outcome.figures.peakKilobytes, 0);
}

TEST(ReaderEnd, ARefusalNamesTheFileAndTheReason) {
    const meshalon_import::ReadOutcome outcome =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh {
            // ImportError takes the reason first and the file second. An exception cannot cross
            // from one process to another, so both texts have to come back as data; as they
            // differ, a swap between the two fields would fail the checks below.
            throw meshalon_import::ImportError("holds no triangle", "parts/wheel.obj");
        });
    const auto* refusal = std::get_if<meshalon_import::Refusal>(&outcome.end);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->file, "parts/wheel.obj");
    EXPECT_EQ(refusal->reason, "holds no triangle");
}

// Gives null both when the read did not fail and when it failed in another way, so one ASSERT_NE
// covers both. The pointer leads into the outcome, which therefore has to outlive it; the tests
// keep theirs in a local variable.
template <typename Failure> const Failure* failureOf(const meshalon_import::ReadOutcome& outcome) {
    const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
    return failure ? std::get_if<Failure>(failure) : nullptr;
}

TEST(ReaderEnd, AnExitWithoutAnAnswerIsNoAnswerWithItsStatus) {
    const auto outcome =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh { ::_exit(7); });
    const auto* noAnswer = failureOf<meshalon_import::ReaderNoAnswer>(outcome);
    ASSERT_NE(noAnswer, nullptr);
    EXPECT_EQ(noAnswer->exitStatus, 7);
}

// Both children send the signal to themselves, so the sender cannot be what separates the two
// ends: the signal's number is. SIGABRT counts as the reader's own fault, SIGTERM as an end from
// outside.
TEST(ReaderEnd, ItsOwnFaultIsACrashAnotherSignalAKill) {
    const auto crashed =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh { std::abort(); });
    ASSERT_NE(failureOf<meshalon_import::ReaderCrashed>(crashed), nullptr);
    EXPECT_EQ(failureOf<meshalon_import::ReaderCrashed>(crashed)->signal, SIGABRT);

    // By default SIGTERM ends the child inside raise. Should the signal not take effect, the child
    // exits with 0, which is no ReaderKilled, and the assertion below fails instead of the child
    // running on.
    const auto killed = readWith([](const ReadRequest&, const Progress&) -> ReadMesh {
        ::raise(SIGTERM);
        ::_exit(0);
    });
    ASSERT_NE(failureOf<meshalon_import::ReaderKilled>(killed), nullptr);
    EXPECT_EQ(failureOf<meshalon_import::ReaderKilled>(killed)->signal, SIGTERM);
}

// Started with SIGCHLD ignored, as an exec keeps it, for as long as it lives.
class ChildrenIgnored {
public:
    // While SIGCHLD is ignored, the system discards a child's status as it ends, and a plain wait
    // for it fails with ECHILD. The call that sets this also fills in the earlier disposition,
    // which the destructor puts back.
    ChildrenIgnored() {
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        ::sigaction(SIGCHLD, &ignored, &previous);
    }
    ~ChildrenIgnored() { ::sigaction(SIGCHLD, &previous, nullptr); }
    // A copy would put the earlier disposition back a second time, possibly while the first object
    // still counts on children being ignored.
    ChildrenIgnored(const ChildrenIgnored&) = delete;
    ChildrenIgnored& operator=(const ChildrenIgnored&) = delete;

private:
    // The word struct is needed, since the function sigaction hides the type of the same name. The
    // empty braces clear the flags as well, which the constructor does not set.
    struct sigaction ignored = {};
    struct sigaction previous = {};
};

// Where the system would reap the child, its end is seen all the same; and the disposition is
// given back.
TEST(ReaderEnd, ACrashIsACrashWhileChildrenAreIgnored) {
    // Has to live to the end of the test: the last check reads the disposition, and after this
    // object's destructor it would see the earlier one and say nothing about readInChild.
    const ChildrenIgnored ignored;
    const auto crashed =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh { std::abort(); });
    ASSERT_NE(failureOf<meshalon_import::ReaderCrashed>(crashed), nullptr) << endOf(crashed);
    EXPECT_EQ(failureOf<meshalon_import::ReaderCrashed>(crashed)->signal, SIGABRT);
    // With null for the new action, the call changes nothing and only reports the present one.
    // Finding SIG_IGN shows that a read which needed another disposition in the meantime has
    // restored this one.
    struct sigaction now = {};
    ::sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// The child is silent for 10 s and the bound is 0.3 s, so the bound comes first by a wide margin
// even on a slow machine. The time is compared exactly because the same number should come back,
// not a measured one.
TEST(ReaderEnd, NoProgressForTheBoundsTimeIsAStallCarryingThatTime) {
    const auto outcome =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh { runToTheDeadline(); }, 0.3);
    const auto* stalled = failureOf<meshalon_import::ReaderStalled>(outcome);
    ASSERT_NE(stalled, nullptr) << endOf(outcome);
    EXPECT_EQ(stalled->stallSeconds, 0.3);
}

// A child that keeps getting further, but for longer than the whole read may take.
TEST(ReaderEnd, ProgressForLongerThanTheTimeLimitIsOverTimeCarryingTheLimit) {
    const auto outcome = readWith(
        [](const ReadRequest&, const Progress&) -> ReadMesh {
            // Without this deadline, a time limit that did not hold would leave the loop running
            // for ever and hang the test. A steady clock keeps changes of the system time out of
            // it.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(childDeadlineSeconds);
            while (std::chrono::steady_clock::now() < deadline) {
                // A step about every 10 ms gives some thirty within each 0.3 s, so the stall bound
                // keeps being renewed and only the limit of 0.8 s is left to end the read, long
                // before the child's 10 s are over.
                meshalon_import::SharedProgress::advance();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::_exit(ranToItsDeadline);
        },
        0.3, {}, 0.8);
    const auto* overTime = failureOf<meshalon_import::ReaderOverTime>(outcome);
    ASSERT_NE(overTime, nullptr) << endOf(outcome);
    EXPECT_EQ(overTime->limitSeconds, 0.8);
}

// The stop ends the child itself: one left running would leave its mark at the deadline.
TEST(ReaderEnd, AStopRequestEndsTheChildAndCarriesTheSignal) {
    TemporaryFolder folder;
    // Set before the read, because the child works with the value it starts with; a change in the
    // parent after that would not reach it.
    deadlineMark = folder / "mark";
    const auto outcome =
        readWith([](const ReadRequest&, const Progress&) -> ReadMesh { runToTheDeadline(); }, 60,
                 [] { return SIGHUP; });
    // Cleared before the assertions, since a failing ASSERT leaves the test at once. Otherwise
    // children of later tests that run to their deadline would still write to this path.
    deadlineMark.clear();
    const auto* stopped = std::get_if<meshalon_import::ReadStopped>(&outcome.end);
    ASSERT_NE(stopped, nullptr) << endOf(outcome);
    EXPECT_EQ(stopped->signal, SIGHUP);
    EXPECT_FALSE(std::filesystem::exists(folder / "mark"))
        << "the stop did not end the child: it ran to its own deadline of " << childDeadlineSeconds
        << " s";
}

// An answer whose pipe stays open: a process the reader left behind (here one it started, that
// holds the pipe until the deadline) keeps the parent from seeing the reader end.
ReadMesh answerAndLeaveThePipeOpen(const ReadRequest&, const Progress&) {
    // The new process inherits the open end of the pipe, and a pipe gives end of file only when
    // its last writer has closed it. This branch never returns, so the answer below is sent by the
    // reader alone and not a second time by its copy.
    if (::fork() == 0)
        runToTheDeadline();
    return ReadMesh{TriangleMesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}, {}};
}

// The bounds hold until the reader is seen to end, answer or not: a reader that then gets no
// further is ended as stalled, and a stop request then still stops the read.
TEST(ReaderEnd, AStallAfterTheAnswerIsAStall) {
    // The whole mesh is sent at once, yet the pipe stays open for up to 10 s, so the bound of 0.3
    // s runs out first. The end is then the stall and not the mesh that came before it.
    const auto outcome = readWith(answerAndLeaveThePipeOpen, 0.3);
    const auto* stalled = failureOf<meshalon_import::ReaderStalled>(outcome);
    ASSERT_NE(stalled, nullptr) << endOf(outcome);
    EXPECT_EQ(stalled->stallSeconds, 0.3);
}

TEST(ReaderEnd, AStopRequestAfterTheAnswerStopsTheRead) {
    // Static, so that the lambda below can use it without capturing it; it is set afresh on the
    // next line each time the test runs.
    static std::chrono::steady_clock::time_point started;
    started = std::chrono::steady_clock::now();
    // Zero means that no stop is asked for. Asked after 200 ms the function gives 0, after 510 ms
    // SIGTERM, which leaves the answer time to arrive before the stop. The stall bound of 60 s
    // stays out of the way.
    const auto outcome = readWith(answerAndLeaveThePipeOpen, 60, [] {
        return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500) ? SIGTERM
                                                                                           : 0;
    });
    const auto* stopped = std::get_if<meshalon_import::ReadStopped>(&outcome.end);
    ASSERT_NE(stopped, nullptr) << endOf(outcome);
    EXPECT_EQ(stopped->signal, SIGTERM);
}

// The name becomes the end of the test's name, so it has to be unique and made of letters, digits
// and underscores. The text is compared whole, so a change of wording in OutcomeReport has to be
// made here too.
struct FailureCase {
    const char* name;
    meshalon_import::ReaderFailure failure;
    std::string text;
};

class ReaderFailureText : public testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailureText, SaysHowTheReaderEnded) {
    const std::string text =
        std::visit([](const auto& failure) { return OutcomeReport::failureText(failure); },
                   GetParam().failure);
    EXPECT_EQ(text, GetParam().text);
}

using meshalon_import::ReaderCrashed;
using meshalon_import::ReaderKilled;
using meshalon_import::ReaderNoAnswer;
using meshalon_import::ReaderNotStarted;
using meshalon_import::ReaderOutOfMemory;
using meshalon_import::ReaderStalled;

// The cases come in pairs that differ in one point. SIGKILL brings the hint about memory, SIGTERM
// does not. Seconds are printed without needless decimals: 60, but 0.25. Gigabytes are decimal
// with up to three significant digits: 2'000'000'000 bytes give 2, 1'500'000 give 0.0015 and
// 12'345'678'901 give 12.3. One file is "a file" and one byte is "1 byte", while three files are
// counted. The signal names in brackets are the system's own English texts.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ReaderFailureText,
    testing::Values(
        FailureCase{"crashed", ReaderCrashed{SIGSEGV},
                    "the model reader crashed on this file (Segmentation fault)"},
        FailureCase{"aborted", ReaderCrashed{SIGABRT},
                    "the model reader crashed on this file (Aborted)"},
        FailureCase{"killed_as_out_of_memory", ReaderKilled{SIGKILL},
                    "the model reader was ended from outside by SIGKILL (Killed), as the system "
                    "does when it runs out of memory"},
        FailureCase{"terminated", ReaderKilled{SIGTERM},
                    "the model reader was ended from outside by SIGTERM (Terminated)"},
        FailureCase{"stalled", ReaderStalled{60},
                    "the model reader stopped making progress (nothing new for 60 s) and was "
                    "ended (--stall-timeout sets the bound)"},
        FailureCase{"stalled_part_of_a_second", ReaderStalled{0.25},
                    "the model reader stopped making progress (nothing new for 0.25 s) and was "
                    "ended (--stall-timeout sets the bound)"},
        FailureCase{"over_time", meshalon_import::ReaderOverTime{600},
                    "the model reader took longer than 600 s in all and was ended (--time-limit "
                    "sets the bound)"},
        FailureCase{"over_time_part_of_a_second", meshalon_import::ReaderOverTime{0.5},
                    "the model reader took longer than 0.5 s in all and was ended (--time-limit "
                    "sets the bound)"},
        FailureCase{
            "over_memory_one_file", ReaderOutOfMemory{2'000'000'000, 260, 1},
            "the model reader would need more than 2 GB for a file of 260 bytes on the disk "
            "and was ended (--memory-limit sets the bound)"},
        FailureCase{"over_memory_one_byte", ReaderOutOfMemory{1'500'000, 1, 1},
                    "the model reader would need more than 0.0015 GB for a file of 1 byte on the "
                    "disk and was ended (--memory-limit sets the bound)"},
        FailureCase{"over_memory_three_files", ReaderOutOfMemory{12'345'678'901, 3000, 3},
                    "the model reader would need more than 12.3 GB for 3 files of 3000 bytes on "
                    "the disk and was ended (--memory-limit sets the bound)"},
        FailureCase{"no_answer", ReaderNoAnswer{1},
                    "the model reader ended without an answer (exit status 1)"},
        FailureCase{"no_answer_clean_exit", ReaderNoAnswer{0},
                    "the model reader ended without an answer (exit status 0)"},
        FailureCase{"not_started",
                    ReaderNotStarted{"cannot start the reader: Resource temporarily unavailable"},
                    "cannot start the reader: Resource temporarily unavailable"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// What the line says of the output folder after a write that did not get the new pair in place
// cleanly: only what is so, and what the write could not take back, by name.
struct WriteEndingCase {
    const char* name;
    // Chooses both the status of the write and the type handed to the report: ImportStopped when
    // true, WriteFailed when false.
    bool stopped;
    bool newPairInPlace;
    // The old pair still stands but was moved into a folder of its own, so the line may not claim
    // that the output folder is as it was.
    bool adopted;
    // Each entry is a path with its reason in brackets, and the line joins them with commas. When
    // empty, the whole clause about leftovers is missing from the line.
    std::vector<std::string> leftBehind;
    std::string line;
};

class WriteEndingText : public testing::TestWithParam<WriteEndingCase> {};

// The result of the write is filled in by hand, so states that are hard to bring about on a real
// disk can be tested, and nothing is written.
TEST_P(WriteEndingText, SaysWhatTheFolderHolds) {
    const WriteEndingCase& ending = GetParam();
    pairwriter::PairWriteResult writing;
    writing.status = ending.stopped ? pairwriter::PairWriteResult::Status::stopped
                                    : pairwriter::PairWriteResult::Status::failed;
    writing.newPairInPlace = ending.newPairInPlace;
    writing.adopted = ending.adopted;
    writing.leftBehind = ending.leftBehind;
    // Path and reason are set for the stopped cases too, though their expected lines hold neither:
    // a stop is told by its signal, not by the file it happened to interrupt.
    writing.path = "out/face-vertices.txt";
    writing.reason = "cannot write: Read-only file system";
    const OutcomeReport report("meshalon-import", "model.obj", "out", meshalon_import::Fit::view);

    const meshalon_import::Ending said =
        ending.stopped ? report(meshalon_import::ImportStopped{SIGTERM, writing})
                       : report(meshalon_import::WriteFailed{writing});

    EXPECT_EQ(said.line, ending.line);
    // A stop gives 128 plus the signal's number, as shells report it: SIGTERM is 15, so 143. A
    // failed write gives 3, apart from the 1 of an import that never came to writing.
    EXPECT_EQ(said.status, ending.stopped ? 128 + SIGTERM : 3);
}

const std::vector<std::string> left{"out/.pair-Ab12Cd (Read-only file system)",
                                    "out/.pair.new-Ab12Cd (Read-only file system)"};
// Begins with the path and the reason that the test puts into its result, so these texts have to
// change together. The stopped line below names the output folder in place of a file.
const std::string failedLine =
    "meshalon-import: out/face-vertices.txt: cannot write: Read-only file system";
const std::string stoppedLine = "meshalon-import: out: stopped by SIGTERM (Terminated)";
const std::string adoptedText = "; out gives its old pair as before, now from a folder of its own";

// Each expected line is the opening plus what holds for that state. A failure that adopted the old
// pair and left one entry reads failedLine, then adoptedText, then the clause naming left[0]. With
// the new pair in place, a failure warns that it may not be on the disk yet, while a stop only
// says that it came afterwards.
INSTANTIATE_TEST_SUITE_P(
    EveryState, WriteEndingText,
    testing::Values(
        WriteEndingCase{
            "failed", false, false, false, {}, failedLine + "; out is left as it was\n"},
        WriteEndingCase{"failed_leaving_some", false, false, false, left,
                        failedLine +
                            "; out is left as it was, but for what could not be removed: "
                            "out/.pair-Ab12Cd (Read-only file system), out/.pair.new-Ab12Cd "
                            "(Read-only file system)\n"},
        WriteEndingCase{"failed_after_taking_in_the_old_pair",
                        false,
                        false,
                        true,
                        {},
                        failedLine + adoptedText + "\n"},
        WriteEndingCase{"failed_after_taking_in_the_old_pair_leaving_some",
                        false,
                        false,
                        true,
                        {left[0]},
                        failedLine + adoptedText +
                            "; left in it, as it could not be removed: out/.pair-Ab12Cd "
                            "(Read-only file system)\n"},
        WriteEndingCase{"failed_in_place",
                        false,
                        true,
                        false,
                        {},
                        failedLine +
                            "; the new pair is in place, but perhaps not yet on the disk\n"},
        WriteEndingCase{
            "stopped", true, false, false, {}, stoppedLine + "; out is left as it was\n"},
        WriteEndingCase{"stopped_leaving_some",
                        true,
                        false,
                        false,
                        {left[1]},
                        stoppedLine + "; out is left as it was, but for what could not be removed: "
                                      "out/.pair.new-Ab12Cd (Read-only file system)\n"},
        WriteEndingCase{"stopped_in_place",
                        true,
                        true,
                        false,
                        {},
                        stoppedLine + " after the new pair was put in place\n"}),
    [](const testing::TestParamInfo<WriteEndingCase>& info) { return info.param.name; });

// An import that writes nothing says so too: a refused model, or a file it names, and a reader
// that failed leave the folder as it was.
TEST(NotImportedText, SaysTheFolderIsLeftAsItWas) {
    const OutcomeReport report("meshalon-import", "model.obj", "out", meshalon_import::Fit::view);
    // The second refusal concerns a file the model names, so its line starts with that file, while
    // a crash is always told of the model itself. The inner ReaderCrashed is wrapped in
    // ReaderFailure to give the report the variant it takes.
    for (const auto& [said, line] : std::vector<std::pair<meshalon_import::Ending, std::string>>{
             {report(meshalon_import::Refusal{"model.obj", "is empty"}),
              "meshalon-import: model.obj: is empty; out is left as it was\n"},
             {report(meshalon_import::Refusal{"parts/wheel.obj", "cannot open: Permission denied"}),
              "meshalon-import: parts/wheel.obj: cannot open: Permission denied; out is left as "
              "it was\n"},
             {report(meshalon_import::ReaderFailure{meshalon_import::ReaderCrashed{SIGSEGV}}),
              "meshalon-import: model.obj: the model reader crashed on this file (Segmentation "
              "fault); out is left as it was\n"}}) {
        EXPECT_EQ(said.line, line);
        EXPECT_EQ(said.status, 1);
        // The line is marked as not meant for standard output, so a caller can keep it apart from
        // the results of a successful import.
        EXPECT_FALSE(said.onStandardOutput);
    }
}

} // namespace
