#pragma once

#include "mesh/Rotation.h"
#include "mesh/Vertex.h"

#include <vector>

// The yardstick for rotateVertices: the same arithmetic over the coordinates laid out in one
// array instead of records reached through the mesh's list of references.
void rotateContiguous(std::vector<Vertex>& vertices, Axis axis, int fromDegrees, int toDegrees);
