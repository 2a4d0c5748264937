#pragma once

// How an import into a folder ended: one kind of end, each with what that kind carries, and
// what the read cost.

#include "tools/import/Fit.h"
#include "tools/import/ReadOutcome.h"
#include "tools/import/TriangleMesh.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <string>
#include <variant>
#include <vector>

namespace meshalon_import {

struct ImportedMesh {
    TriangleMesh mesh;     // upright, centred and fitted to the view
    BoundingBox sourceBox; // where the model was, in its own units
    // The files the model named outside its folder, which it was read without.
    std::vector<std::string> leftOut;
};

// The new pair is in place.
struct Imported {
    ImportedMesh imported;
    pairwriter::EarlierReplacement earlier = pairwriter::EarlierReplacement::none;
};

// The pair could not be written: writing says where and why.
struct WriteFailed {
    pairwriter::PairWriteResult writing;
};

// A signal asked to stop, while reading or while writing: newPairInPlace says which pair the
// folder holds.
struct ImportStopped {
    int signal = 0;
    bool newPairInPlace = false;
    pairwriter::EarlierReplacement earlier = pairwriter::EarlierReplacement::none;
};

struct ImportOutcome {
    // A refusal names the file and the reason; a reader failure says how the reading child
    // ended.
    std::variant<Imported, Refusal, ReaderFailure, WriteFailed, ImportStopped> end =
        ReaderNoAnswer{};
    ReadFigures reading;
};

} // namespace meshalon_import
