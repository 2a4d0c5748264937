#pragma once

#include "mesh/Face.h"
#include "mesh/Vertex.h"

#include <deque>
#include <string_view>
#include <vector>

// The yardstick for the loader: the same records, held the same way as in Mesh, parsed from
// bytes already in memory with nothing but std::from_chars.
class FromCharsMesh {
public:
    FromCharsMesh(std::string_view vertexText, std::string_view indexText);

    FromCharsMesh(const FromCharsMesh&) = delete;
    FromCharsMesh& operator=(const FromCharsMesh&) = delete;

    std::vector<Vertex*> vertices;
    std::vector<Face*> faces;

private:
    std::deque<Vertex> vertexRecords;
    std::deque<Face> faceRecords;
};
