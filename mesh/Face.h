#pragma once

#include "mesh/Vertex.h"

// A triangle over three vertex records of the same mesh, corners in file order.
// It points at the records themselves, so rotating a vertex moves every face that uses it.
struct Face {
    Vertex* a;
    Vertex* b;
    Vertex* c;
};
