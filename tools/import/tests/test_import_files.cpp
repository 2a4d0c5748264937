// The files a model names: opened beneath the model's folder by the kernel, by the confined
// reading child's policy or by openat2 name by name, even while another process swaps a
// subfolder for a link out of it; the policy holding for whatever the child opens, by any means;
// found beside the model (its target, when reached through a link) whatever the working folder;
// and where they lie outside, left out when the geometry does without them and refused when it
// does not.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/ModelFiles.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OutcomeReport.h"
#include "tools/import/ReadingParent.h"
#include "tools/import/tests/ImportTestSupport.h"

#include <assimp/IOStream.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using meshalon_import::ImportError;
using meshalon_import::importInProcess;

// The triangle (0, 0, 0) (size, 0, 0) (0, size, 0), as glTF's positions.
std::string trianglePositions(float size) {
    const float corners[9] = {0, 0, 0, size, 0, 0, 0, size, 0};
    return std::string(reinterpret_cast<const char*>(corners), sizeof corners);
}

const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// An Ogre XML mesh of one triangle whose material, Paint, assimp asks for by the bare name
// Paint.material.
const std::string ogreTriangle = R"(<?xml version="1.0" encoding="UTF-8"?>
<mesh>
    <sharedgeometry vertexcount="3">
        <vertexbuffer positions="true">
            <vertex><position x="0" y="0" z="0"/></vertex>
            <vertex><position x="1" y="0" z="0"/></vertex>
            <vertex><position x="0" y="1" z="0"/></vertex>
        </vertexbuffer>
    </sharedgeometry>
    <submeshes>
        <submesh usesharedvertices="true" material="Paint" use32bitindexes="False">
            <faces count="1"><face v1="0" v2="1" v3="2"/></faces>
        </submesh>
    </submeshes>
</mesh>
)";
const std::string ogrePaint = "material Paint\n{\n technique\n {\n  pass\n  {\n   diffuse 1 0 0 1\n"
                              "  }\n }\n}\n";

// Runs body with the working folder at folder, and back.
void inFolder(const fs::path& folder, const std::function<void()>& body) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    try {
        body();
    } catch (...) {
        fs::current_path(before);
        throw;
    }
    fs::current_path(before);
}

// How a model is read: in this process, where openat2 checks each name, or as meshalon-import
// reads it, in the reading child that the kernel's policy confines; the x of the far corner of
// its bounding box, or nothing when it is refused.
struct Reading {
    const char* name;
    std::function<std::optional<double>(const std::string& model)> read;
};

void PrintTo(const Reading& reading, std::ostream* out) {
    *out << reading.name;
}

const Reading inProcess{"InProcess", [](const std::string& model) {
                            try {
                                return std::optional<double>(
                                    importInProcess(model).sourceBox.max.x);
                            } catch (const ImportError&) {
                                return std::optional<double>();
                            }
                        }};
const Reading inTheChild{"InTheConfinedChild", [](const std::string& model) {
                             // Written where flushing the pair costs nothing.
                             static const TemporaryFolder output(fs::is_directory("/dev/shm")
                                                                     ? fs::path("/dev/shm")
                                                                     : fs::temp_directory_path());
                             const meshalon_import::ImportOutcome outcome =
                                 meshalon_import::importIntoFolder(model, output / "out");
                             const auto* done =
                                 std::get_if<meshalon_import::Imported>(&outcome.end);
                             return done ? std::optional<double>(done->imported.sourceBox.max.x)
                                         : std::optional<double>();
                         }};

class NamedFiles : public testing::TestWithParam<Reading> {};

// Another process that can write into the model's folder swaps the subfolder the model names
// with a link to a folder outside, over and over, while the model is imported: not once may the
// outside positions be read, whichever way each import ends.
TEST_P(NamedFiles, AreReadInsideTheFolderWhileASubfolderIsSwappedForALinkOut) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model/sub");
    fs::create_directory(folder / "outside");
    writeFile(folder / "model/model.gltf", importtest::gltfNaming("sub/data.bin"));
    writeFile(folder / "model/sub/data.bin", trianglePositions(1));
    writeFile(folder / "outside/data.bin", trianglePositions(7));
    fs::create_directory_symlink("../outside", folder / "model/link");

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    const std::string sub = folder / "model/sub";
    const std::string link = folder / "model/link";
    std::thread swapper([&] {
        while (!done) {
            if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int inside = 0;
    int outside = 0;
    int refused = 0;
    // Within ctest's limit for the case (three times as long under the sanitizers), which a
    // loaded machine needs: each outcome must come up at least once.
#ifdef MESHALON_SANITIZED
    const auto budget = std::chrono::seconds(150);
#else
    const auto budget = std::chrono::seconds(50);
#endif
    const auto until = std::chrono::steady_clock::now() + budget;
    for (int run = 0;
         (run < 400 || inside == 0 || refused == 0) && std::chrono::steady_clock::now() < until;
         ++run) {
        const std::optional<double> x = GetParam().read(folder / "model/model.gltf");
        ++(!x ? refused : *x == 7 ? outside : inside);
    }
    done = true;
    swapper.join();

    EXPECT_EQ(outside, 0) << "imports that read the outside file, of "
                          << inside + outside + refused;
    // The race was run: both ways of finding the subfolder came up.
    const std::string counts = std::to_string(inside) + " inside, " + std::to_string(refused) +
                               " refused, " + std::to_string(swaps.load()) + " swaps";
    EXPECT_GT(swaps.load(), 100) << counts;
    EXPECT_GT(inside, 0) << counts;
    EXPECT_GT(refused, 0) << counts;
}

INSTANTIATE_TEST_SUITE_P(Readings, NamedFiles, testing::Values(inProcess, inTheChild),
                         [](const testing::TestParamInfo<Reading>& info) {
                             return info.param.name;
                         });

bool kernelHasLandlock() {
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u) >= 1;
}

// What a reader in the child finds when it opens files by itself, with the C library's own
// fopen, as a reader of assimp's might: each one "read", "written" or the system's reason. The
// request names the model, whose folder holds inside.txt and a link out to ../outside.txt.
meshalon_import::ReadMesh openOnItsOwn(const meshalon_import::ReadRequest& request,
                                       const meshalon_import::Progress&) {
    const fs::path model = fs::path(request.modelPath).parent_path();
    std::string seen;
    const auto open = [&seen](const fs::path& path, const char* mode) {
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), mode);
        seen += (seen.empty() ? "" : ", ") + path.filename().string() + " " +
                (file ? (*mode == 'r' ? "read" : "written") : std::strerror(errno));
        if (file)
            std::fclose(file);
    };
    open(model / "inside.txt", "r");
    open(model / ".." / "outside.txt", "r");
    open(model / "link-out.txt", "r");
    open("/etc/passwd", "r");
    open("/proc/self/status", "r");
    open(model / "new.txt", "w");
    open(model / ".." / "new.txt", "w");
    open(model / "inside.txt", "a");
    throw ImportError(seen);
}

struct PolicyCase {
    const char* name;
    bool allowOutside;
    const char* seen;
};

void PrintTo(const PolicyCase& policy, std::ostream* out) {
    *out << policy.name;
}

class ConfinedChild : public testing::TestWithParam<PolicyCase> {};

// Whatever the child opens, however: read beneath the model's folder only (anywhere with
// --allow-outside), written nowhere.
TEST_P(ConfinedChild, OpensNothingOutsideThePolicyWhateverOpensIt) {
    if (!kernelHasLandlock())
        GTEST_SKIP() << "this kernel has no Landlock, or has it switched off";
    TemporaryFolder folder;
    fs::create_directories(folder / "model");
    writeFile(folder / "model/model.obj", triangleObj);
    writeFile(folder / "model/inside.txt", "inside");
    writeFile(folder / "outside.txt", "outside");
    fs::create_symlink("../outside.txt", folder / "model/link-out.txt");
    meshalon_import::ReadRequest request;
    request.modelPath = folder / "model/model.obj";
    request.allowOutside = GetParam().allowOutside;

    const meshalon_import::ReadOutcome outcome =
        meshalon_import::readInChild(openOnItsOwn, request, {}, {}, {});

    const auto* said = std::get_if<meshalon_import::Refusal>(&outcome.end);
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->reason, GetParam().seen);
    EXPECT_FALSE(fs::exists(folder / "model/new.txt"));
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
    EXPECT_EQ(readFile(folder / "model/inside.txt"), "inside");
}

INSTANTIATE_TEST_SUITE_P(
    Policies, ConfinedChild,
    testing::Values(PolicyCase{"ModelsFolder", false,
                               "inside.txt read, outside.txt Permission denied, link-out.txt "
                               "Permission denied, passwd Permission denied, status Permission "
                               "denied, new.txt Permission denied, new.txt Permission denied, "
                               "inside.txt Permission denied"},
                    PolicyCase{"AllowOutside", true,
                               "inside.txt read, outside.txt read, link-out.txt read, passwd "
                               "read, status read, new.txt Permission denied, new.txt "
                               "Permission denied, inside.txt Permission denied"}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

// A link inside the folder that stays inside is followed.
TEST(NamedFiles, ALinkThatStaysInsideIsFollowed) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model/sub");
    writeFile(folder / "model/sub/data.bin", trianglePositions(1));
    fs::create_directory_symlink("sub", folder / "model/alias");
    writeFile(folder / "model/model.gltf", importtest::gltfNaming("alias/data.bin"));

    const auto imported = importInProcess(folder / "model/model.gltf");
    EXPECT_EQ(imported.mesh.triangles.size(), 1u);
    EXPECT_TRUE(imported.leftOut.empty());
}

struct InFolderOnlyCase {
    const char* name;
    const char* path; // below the model's folder, or absolute
    bool opens;
    const char* refusal; // after "names <folder>/", or none
};

void PrintTo(const InFolderOnlyCase& name, std::ostream* out) {
    *out << name.name;
}

class WithoutOpenat2 : public testing::TestWithParam<InFolderOnlyCase> {};

// Where the kernel has neither Landlock nor openat2, only a name in the model's folder itself
// is opened, never through a link; any other is refused, and the model with it, in one line.
TEST_P(WithoutOpenat2, OpensOnlyANameInTheFolderItself) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model/sub");
    writeFile(folder / "model/top.bin", "top");
    writeFile(folder / "model/sub/data.bin", "inside");
    writeFile(folder / "outside.bin", "outside");
    fs::create_symlink("top.bin", folder / "model/link.bin");
    const std::string model = folder / "model/model.obj";
    meshalon_import::ModelFiles files(model, false,
                                      meshalon_import::ModelFiles::NameCheck::inFolderOnly);

    const std::string path =
        GetParam().path[0] == '/' ? GetParam().path : (folder / "model/") + GetParam().path;
    const std::unique_ptr<Assimp::IOStream> opened(files.Open(path.c_str(), "rb"));

    EXPECT_EQ(opened != nullptr, GetParam().opens);
    if (GetParam().refusal) {
        EXPECT_TRUE(files.refusedUnchecked());
        EXPECT_EQ(files.refusal(), "names " + (folder / "model/") + GetParam().refusal +
                                       ", which this system cannot keep inside the model's "
                                       "folder " +
                                       (folder / "model") +
                                       " (it has neither Landlock nor openat2; --allow-outside "
                                       "lets it read that)");
    } else {
        EXPECT_FALSE(files.refusedUnchecked()) << files.refusal();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, WithoutOpenat2,
    testing::Values(InFolderOnlyCase{"InTheFolder", "top.bin", true, nullptr},
                    InFolderOnlyCase{"Missing", "none.bin", false, nullptr},
                    InFolderOnlyCase{"InASubfolder", "sub/data.bin", false, "sub/data.bin"},
                    InFolderOnlyCase{"MissingInASubfolder", "sub/none.bin", false, nullptr},
                    InFolderOnlyCase{"ALink", "link.bin", false, "link.bin"},
                    InFolderOnlyCase{"UpAndOut", "../outside.bin", false, nullptr}),
    [](const testing::TestParamInfo<InFolderOnlyCase>& info) { return info.param.name; });

struct NotAFileCase {
    const char* name;
    std::function<void(const fs::path& buffer)> make;
};

void PrintTo(const NotAFileCase& notAFile, std::ostream* out) {
    *out << notAFile.name;
}

class NamedNotAFile : public testing::TestWithParam<NotAFileCase> {};

// A glTF whose buffer, inside its folder, is not a regular file: never opened as one, and never
// waited for (a FIFO opened to read waits for a writer), so the reader says it cannot open it.
// Read in the child with a stall bound of a second: a wait is a stall.
TEST_P(NamedNotAFile, IsNotOpenedAsAFile) {
    TemporaryFolder folder;
    GetParam().make(folder / "data.bin");
    writeFile(folder / "model.gltf", importtest::gltfNaming("data.bin"));
    meshalon_import::ImportOptions options;
    options.bounds.stallSeconds = 1;
    options.bounds.timeLimitSeconds = 10;

    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importIntoFolder(folder / "model.gltf", folder / "out", options);

    const auto* refusal = std::get_if<meshalon_import::Refusal>(&outcome.end);
    const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
    const auto text = [](const auto& reader) {
        return meshalon_import::OutcomeReport::failureText(reader);
    };
    ASSERT_NE(refusal, nullptr) << "not refused: "
                                << (failure ? std::visit(text, *failure) : "imported or stopped");
    EXPECT_EQ(refusal->reason,
              "cannot read as a model: GLTF: could not open referenced file \"data.bin\"");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NamedNotAFile,
    testing::Values(
        NotAFileCase{"Fifo",
                     [](const fs::path& buffer) { ASSERT_EQ(::mkfifo(buffer.c_str(), 0600), 0); }},
        NotAFileCase{"Folder", [](const fs::path& buffer) { fs::create_directory(buffer); }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return info.param.name; });

struct BesideCase {
    const char* name;
    // Makes the model in folder (its material, named material, beside it) and returns the path
    // to import it by.
    std::function<std::string(const fs::path& folder)> make;
    const char* material;
};

void PrintTo(const BesideCase& beside, std::ostream* out) {
    *out << beside.name;
}

class FoundBesideTheModel : public testing::TestWithParam<BesideCase> {};

// Run from another folder: the material is found beside the model, and so read, not left out.
// Made 131 MB large against a bound of 100 MB (room for what the sanitizers count), it is charged
// to the memory bound as the second file, which shows it was opened there.
TEST_P(FoundBesideTheModel, WhateverTheWorkingFolder) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model");
    fs::create_directories(folder / "elsewhere");
    const std::string model = GetParam().make(folder.path());
    const fs::path material = folder.path() / "model" / GetParam().material;

    inFolder(folder / "elsewhere", [&] {
        const meshalon_import::ImportedMesh imported = importInProcess(model);
        EXPECT_EQ(imported.mesh.triangles.size(), 1u);
        EXPECT_TRUE(imported.leftOut.empty()) << imported.leftOut.front();

        {
            // A piece at a time, so that this process's heap stays small for the child.
            std::ofstream out(material, std::ios::binary | std::ios::trunc);
            const std::string piece(1 << 16, ' ');
            for (int i = 0; i < 2000; ++i)
                out << piece;
        }
        meshalon_import::ImportOptions bounded;
        bounded.bounds.floor = 100'000'000;
        bounded.bounds.perFileByte = 1;
        const meshalon_import::ImportOutcome outcome =
            meshalon_import::importIntoFolder(model, folder / "out", bounded);
        const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
        ASSERT_NE(failure, nullptr);
        const auto* memory = std::get_if<meshalon_import::ReaderOutOfMemory>(failure);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->files, 2);
        EXPECT_GT(memory->fileBytes, 2000u << 16);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Models, FoundBesideTheModel,
    testing::Values(
        // Reached through a link in another folder: read as its target, the materials beside it.
        BesideCase{"SymlinkedObj",
                   [](const fs::path& folder) {
                       writeFile(folder / "model/spider.obj", "mtllib spider.mtl\n" + triangleObj);
                       writeFile(folder / "model/spider.mtl", "newmtl skin\nKd 1 0 0\n");
                       fs::create_directory(folder / "links");
                       fs::create_symlink("../model/spider.obj", folder / "links/link.obj");
                       return (folder / "links/link.obj").string();
                   },
                   "spider.mtl"},
        // Asked for by a bare name, which is the model's folder's, not the working folder's.
        BesideCase{"OgreMaterialByItsBareName",
                   [](const fs::path& folder) {
                       writeFile(folder / "model/tri.mesh.xml", ogreTriangle);
                       writeFile(folder / "model/Paint.material", ogrePaint);
                       return (folder / "model/tri.mesh.xml").string();
                   },
                   "Paint.material"}),
    [](const testing::TestParamInfo<BesideCase>& info) { return info.param.name; });

// Geometry first: what the meshes do without is left out, and named; what they need is refused.
TEST(OutsideFiles, AreLeftOutWhereTheGeometryDoesWithoutThem) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model");
    writeFile(folder / "paint.mtl", "newmtl skin\nKd 1 0 0\n");
    writeFile(folder / "Paint.material", ogrePaint);
    writeFile(folder / "model/model.obj", "mtllib ../paint.mtl\n" + triangleObj);
    fs::create_symlink("../Paint.material", folder / "model/Paint.material");
    writeFile(folder / "model/tri.mesh.xml", ogreTriangle);

    const auto obj = importInProcess(folder / "model/model.obj");
    EXPECT_EQ(obj.mesh.triangles.size(), 1u);
    EXPECT_EQ(obj.leftOut, std::vector<std::string>{folder / "paint.mtl"});

    const auto ogre = importInProcess(folder / "model/tri.mesh.xml");
    EXPECT_EQ(ogre.mesh.triangles.size(), 1u);
    EXPECT_EQ(ogre.leftOut, std::vector<std::string>{folder / "model/Paint.material"});

    meshalon_import::ImportOptions allowed;
    allowed.allowOutside = true;
    EXPECT_TRUE(importInProcess(folder / "model/model.obj", allowed).leftOut.empty());
}

struct GeometryOutsideCase {
    const char* name;
    // Makes the model in folder/model and what it names; returns the model's path.
    std::function<std::string(const fs::path& folder)> make;
    // With FOLDER for the test's folder.
    std::string reason;
};

void PrintTo(const GeometryOutsideCase& outside, std::ostream* out) {
    *out << outside.name;
}

class GeometryOutside : public testing::TestWithParam<GeometryOutsideCase> {};

// Refused naming the file the model gave, never a name a reader only tried.
TEST_P(GeometryOutside, IsRefusedNamingTheFile) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model");
    const std::string model = GetParam().make(folder.path());
    std::string reason = GetParam().reason;
    for (std::size_t at; (at = reason.find("FOLDER")) != std::string::npos;)
        reason.replace(at, 6, folder.path().string());
    try {
        importInProcess(model);
        FAIL() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.reason(), reason);
    }
}

// The LightWave scene beside the folder's model, naming its two objects; the box's six quads
// are in the folder.
std::string sceneIn(const fs::path& folder) {
    fs::copy_file(importtest::fixture("scene-two-objects.lws"), folder / "model/scene.lws");
    fs::copy_file(importtest::fixture("box-quads.obj"), folder / "model/box-quads.obj");
    return (folder / "model/scene.lws").string();
}

// A glTF as the folder's model, its buffer at uri.
std::string gltfIn(const fs::path& folder, const std::string& uri) {
    writeFile(folder / "model/model.gltf", importtest::gltfNaming(uri));
    return (folder / "model/model.gltf").string();
}

INSTANTIATE_TEST_SUITE_P(
    Models, GeometryOutside,
    testing::Values(
        GeometryOutsideCase{"GltfBuffer",
                            [](const fs::path& folder) {
                                writeFile(folder / "outside.bin", trianglePositions(1));
                                return gltfIn(folder, "../outside.bin");
                            },
                            "names FOLDER/outside.bin, outside the model's folder FOLDER/model "
                            "(--allow-outside lets it read that)"},
        // One of the objects, by a link that leads out: the scene without it is not the model.
        GeometryOutsideCase{"SceneObjectThroughALink",
                            [](const fs::path& folder) {
                                fs::copy_file(importtest::fixture("box.off"), folder / "box.off");
                                fs::create_symlink("../box.off", folder / "model/box.off");
                                return sceneIn(folder);
                            },
                            "names FOLDER/model/box.off, outside the model's folder FOLDER/model "
                            "(--allow-outside lets it read that)"},
        // Missing beside the scene, but there where the reader also looks, one folder up (as a
        // packed LightWave scene keeps its objects): the scene's own name is the one told.
        GeometryOutsideCase{"SceneObjectMissingButOneFolderUp",
                            [](const fs::path& folder) {
                                fs::copy_file(importtest::fixture("box.off"), folder / "box.off");
                                return sceneIn(folder);
                            },
                            "names FOLDER/model/box.off, a part of the scene, which is not there"},
        // Names that lead out but to no file the model named: a folder, and a name whose cut
        // at its space the reader tries as well; the reader's own words, naming the uri.
        GeometryOutsideCase{"GltfBufferAFolderUp",
                            [](const fs::path& folder) { return gltfIn(folder, "../"); },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../\""},
        GeometryOutsideCase{"GltfBufferWhoseCutIsOutside",
                            [](const fs::path& folder) {
                                writeFile(folder / "data.bin", trianglePositions(1));
                                return gltfIn(folder, "../data.bin x");
                            },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../data.bin x\""},
        // A buffer that is nowhere: the reader's own words, not a claim that it lies outside.
        GeometryOutsideCase{"GltfBufferNowhere",
                            [](const fs::path& folder) { return gltfIn(folder, "../nowhere.bin"); },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../nowhere.bin\""}),
    [](const testing::TestParamInfo<GeometryOutsideCase>& info) { return info.param.name; });

} // namespace
