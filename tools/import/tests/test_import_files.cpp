// The files a model names: opened beneath the model's folder by the kernel, even while another
// process swaps a subfolder for a link out of it; found beside the model (its target, when
// reached through a link) whatever the working folder; and where they lie outside, left out
// when the geometry does without them and refused when it does not.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/ModelFiles.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OutcomeReport.h"
#include "tools/import/tests/ImportTestSupport.h"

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
#include <string>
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

// Another process that can write into the model's folder swaps the subfolder the model names
// with a link to a folder outside, over and over, while the model is imported: not once may the
// outside positions be read, whichever way each import ends.
TEST(NamedFiles, AreReadInsideTheFolderWhileASubfolderIsSwappedForALinkOut) {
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int run = 0; run < 400 && std::chrono::steady_clock::now() < until; ++run) {
        try {
            const double x = importInProcess(folder / "model/model.gltf").sourceBox.max.x;
            ++(x == 7 ? outside : inside);
        } catch (const ImportError&) {
            ++refused;
        }
    }
    done = true;
    swapper.join();

    EXPECT_EQ(outside, 0) << "imports that read the outside file, of "
                          << inside + outside + refused;
    // The race was run: both ways of finding the subfolder came up.
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(inside, 0);
    EXPECT_GT(refused, 0);
}

// A link inside the folder that stays inside is followed where the kernel checks the whole way
// (openat2); the walk used where it is missing refuses every link, and "..".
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

struct WalkCase {
    const char* name;
    const char* relative;
    int error; // 0 when it opens
};

class WalkWithoutLinks : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkWithoutLinks, OpensOnlyWhatLiesBeneathWithoutALink) {
    TemporaryFolder folder;
    fs::create_directories(folder / "model/sub");
    writeFile(folder / "model/sub/data.bin", "inside");
    writeFile(folder / "model/top.bin", "top");
    writeFile(folder / "outside.bin", "outside");
    fs::create_directory_symlink("sub", folder / "model/alias");
    fs::create_symlink("data.bin", folder / "model/sub/link.bin");
    const int model = ::open((folder / "model").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(model, 0);

    errno = 0;
    const int opened =
        meshalon_import::openWithoutLinks(model, GetParam().relative, O_RDONLY | O_CLOEXEC);
    const int error = errno;
    if (GetParam().error == 0) {
        EXPECT_GE(opened, 0) << std::strerror(error);
    } else {
        EXPECT_EQ(opened, -1);
        EXPECT_EQ(error, GetParam().error) << std::strerror(error);
    }
    if (opened >= 0)
        ::close(opened);
    ::close(model);
}

INSTANTIATE_TEST_SUITE_P(Names, WalkWithoutLinks,
                         testing::Values(WalkCase{"InTheFolder", "top.bin", 0},
                                         WalkCase{"InASubfolder", "sub/data.bin", 0},
                                         WalkCase{"SpelledLoosely", "./sub//data.bin", 0},
                                         WalkCase{"Missing", "sub/none.bin", ENOENT},
                                         WalkCase{"UpAndOut", "../outside.bin", EXDEV},
                                         WalkCase{"UpAndBackIn", "sub/../top.bin", EXDEV},
                                         WalkCase{"Absolute", "/etc/hostname", EXDEV},
                                         WalkCase{"ThroughAFolderLink", "alias/data.bin", ELOOP},
                                         WalkCase{"AFileLink", "sub/link.bin", ELOOP}),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                             return info.param.name;
                         });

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

INSTANTIATE_TEST_SUITE_P(
    Models, GeometryOutside,
    testing::Values(
        GeometryOutsideCase{"GltfBuffer",
                            [](const fs::path& folder) {
                                writeFile(folder / "outside.bin", trianglePositions(1));
                                writeFile(folder / "model/model.gltf",
                                          importtest::gltfNaming("../outside.bin"));
                                return (folder / "model/model.gltf").string();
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
                            [](const fs::path& folder) {
                                writeFile(folder / "model/model.gltf",
                                          importtest::gltfNaming("../"));
                                return (folder / "model/model.gltf").string();
                            },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../\""},
        GeometryOutsideCase{"GltfBufferWhoseCutIsOutside",
                            [](const fs::path& folder) {
                                writeFile(folder / "data.bin", trianglePositions(1));
                                writeFile(folder / "model/model.gltf",
                                          importtest::gltfNaming("../data.bin x"));
                                return (folder / "model/model.gltf").string();
                            },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../data.bin x\""},
        // A buffer that is nowhere: the reader's own words, not a claim that it lies outside.
        GeometryOutsideCase{"GltfBufferNowhere",
                            [](const fs::path& folder) {
                                writeFile(folder / "model/model.gltf",
                                          importtest::gltfNaming("../nowhere.bin"));
                                return (folder / "model/model.gltf").string();
                            },
                            "cannot read as a model: GLTF: could not open referenced file "
                            "\"../nowhere.bin\""}),
    [](const testing::TestParamInfo<GeometryOutsideCase>& info) { return info.param.name; });

} // namespace
