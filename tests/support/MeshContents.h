#pragma once

#include "mesh/Mesh.h"

#include <QMetaType>

#include <vector>

// What a loaded mesh holds, as plain values a test can compare.
using Coordinates = std::vector<std::vector<double>>;
using Corners = std::vector<std::vector<int>>;
Q_DECLARE_METATYPE(Coordinates)
Q_DECLARE_METATYPE(Corners)

Coordinates coordinatesOf(const Mesh& mesh);

// The largest difference of one coordinate between two lists of the same vertices.
double largestDifference(const Coordinates& a, const Coordinates& b);

// Faces as positions in the vertex list, which also checks that they point at its records:
// a corner that is not one of them reads as -1.
Corners cornersOf(const Mesh& mesh);
