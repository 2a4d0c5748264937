#pragma once

// A point of the mesh, in model units; rotated in place by the sliders.
struct Vertex {
    double x;
    double y;
    double z;
};
