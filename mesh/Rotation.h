#pragma once

#include "mesh/Vertex.h"

#include <vector>

enum class Axis { X, Y, Z };

// Turns every vertex in place about the axis by the step from the angle last applied to the
// new one, both in whole degrees. Steps pile up in the data, so their order matters.
void rotateVertices(const std::vector<Vertex*>& vertices, Axis axis, int fromDegrees,
                    int toDegrees);
