// make_model FORMAT TRIANGLES FILE: writes a generated model of about TRIANGLES triangles, a
// rippled square sheet with z up, for the importer's tests at the sizes users bring. FORMAT is
// one of assimp's export formats (obj, stl, stlb, ply, plyb, gltf2, glb2, collada, fbx, fbxa)
// or off, which assimp does not write.

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Counts vertices, not cells: 4 columns by 3 rows hold 12 vertices but 3 x 2 cells, so 12
// triangles. sceneOf sizes its arrays and writeOff its header from these counts, so they must
// agree with what forEachTriangle emits.
struct Grid {
    unsigned int columns;
    unsigned int rows;
    unsigned int vertexCount() const { return columns * rows; }
    unsigned int triangleCount() const { return 2 * (columns - 1) * (rows - 1); }
};

// Gives the smallest grid of its width that holds at least the triangles asked for. For 10, the
// side is ceil(sqrt(5)) = 3 cells, so 4 by 4 vertices and 18 triangles; one row fewer still gives
// 12, two fewer only 6, so it ends at 4 columns by 3 rows.
Grid gridFor(unsigned long triangles) {
    const auto side = static_cast<unsigned int>(std::ceil(std::sqrt(triangles / 2.0)));
    Grid grid{side + 1, side + 1};
    while (grid.rows > 2 && 2ul * (grid.columns - 1) * (grid.rows - 2) >= triangles)
        --grid.rows;
    return grid;
}

// x and y run from 0 to 1 whatever the grid's shape, so a dropped row stretches the cells and
// leaves the sheet square. The ripple stays within 0.05 of z = 0.
aiVector3D vertexAt(const Grid& grid, unsigned int column, unsigned int row) {
    const float x = float(column) / float(grid.columns - 1);
    const float y = float(row) / float(grid.rows - 1);
    return {x, y, 0.05f * std::sin(12.0f * x) * std::cos(9.0f * y)};
}

// Corners of the two triangles of one grid cell, counter-clockwise seen from +z.
template <typename Emit> void forEachTriangle(const Grid& grid, Emit emit) {
    for (unsigned int row = 0; row + 1 < grid.rows; ++row)
        for (unsigned int column = 0; column + 1 < grid.columns; ++column) {
            // Vertices are numbered row by row, the order in which sceneOf and writeOff lay them
            // down. With 4 columns, the cell at row 1, column 2 has corner 6 and gives (6, 7, 11)
            // and (6, 11, 10), which share the diagonal.
            const unsigned int corner = row * grid.columns + column;
            emit(corner, corner + 1, corner + grid.columns + 1);
            emit(corner, corner + grid.columns + 1, corner + grid.columns);
        }
}

// The scene's destructor frees the node, material, mesh and their arrays, down to each face's
// indices, so all of them must come from new.
std::unique_ptr<aiScene> sceneOf(const Grid& grid) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("sheet");
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned int[1]{0};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    mesh->mNumVertices = grid.vertexCount();
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    for (unsigned int row = 0; row < grid.rows; ++row)
        for (unsigned int column = 0; column < grid.columns; ++column)
            mesh->mVertices[row * grid.columns + column] = vertexAt(grid, column, row);
    mesh->mNumFaces = grid.triangleCount();
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    unsigned int next = 0;
    // Fills one face per call; next stays within mFaces because triangleCount matches the calls
    // made.
    forEachTriangle(grid, [&](unsigned int a, unsigned int b, unsigned int c) {
        aiFace& face = mesh->mFaces[next++];
        face.mNumIndices = 3;
        face.mIndices = new unsigned int[3]{a, b, c};
    });
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };
    return scene;
}

bool writeOff(const Grid& grid, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    // The last number is the edge count, which OFF readers ignore.
    out << "OFF\n" << grid.vertexCount() << ' ' << grid.triangleCount() << " 0\n";
    for (unsigned int row = 0; row < grid.rows; ++row)
        for (unsigned int column = 0; column < grid.columns; ++column) {
            const aiVector3D v = vertexAt(grid, column, row);
            out << v.x << ' ' << v.y << ' ' << v.z << '\n';
        }
    forEachTriangle(grid, [&](unsigned int a, unsigned int b, unsigned int c) {
        out << "3 " << a << ' ' << b << ' ' << c << '\n';
    });
    // Closing first flushes what is still buffered, so a write that fails only then, as on a full
    // disk, is seen by fail().
    out.close();
    return !out.fail();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_model FORMAT TRIANGLES FILE\n");
        return 2;
    }
    const std::string format = argv[1];
    const Grid grid = gridFor(std::strtoul(argv[2], nullptr, 10));
    const std::string path = argv[3];
    bool written = false;
    if (format == "off") {
        written = writeOff(grid, path);
    } else {
        Assimp::Exporter exporter;
        // The temporary scene lives until the end of this full expression, so the pointer holds
        // throughout the export.
        written = exporter.Export(sceneOf(grid).get(), format, path) == aiReturn_SUCCESS;
        if (!written)
            std::fprintf(stderr, "make_model: %s\n", exporter.GetErrorString());
    }
    if (!written)
        return 1;
    // These are the counts written, which may exceed the number asked for: 10 gives 12 triangles.
    std::printf("%u vertices, %u triangles\n", grid.vertexCount(), grid.triangleCount());
    return 0;
}
