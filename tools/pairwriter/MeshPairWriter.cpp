#include "tools/pairwriter/MeshPairWriter.h"

#include "tools/pairwriter/Generation.h"
#include "tools/pairwriter/OutputFolder.h"
#include "tools/pairwriter/PairLayout.h"

#include <optional>
#include <utility>

namespace pairwriter {

namespace {

// The pair the names give now kept as a generation of its own and made current, so that the
// names can become links one after the other and give the same pair throughout.
bool adopt(Generation& kept, const PairNames& names) {
    return kept.make(names.folder) && kept.take(meshtext::vertexFileName) &&
           kept.take(meshtext::indexFileName) && kept.putInPlace();
}

// The steps of one write, in their order; false when one ends it (the result says how).
bool replace(OutputFolder& output, Generation& fresh, std::optional<Generation>& kept,
             const std::vector<meshtext::Point>& points,
             const std::vector<meshtext::Triangle>& triangles) {
    if (!output.reach())
        return false;
    sweep(output);
    // Both names looked at before anything is written: a folder in the way of the second must
    // not leave the first replaced.
    const std::optional<PairNames> names = lookAtNames(output);
    if (!names || !fresh.make(names->folder) || !fresh.write(points, triangles, *names))
        return false;
    if (names->adopt && !adopt(kept.emplace(output, Generation::Pair::kept), *names))
        return false;
    if (!fresh.linkNames(*names) || !fresh.putInPlace())
        return false;
    output.close();
    return true;
}

} // namespace

MeshPairWriter::MeshPairWriter(FileSystem& fileSystem, std::function<int()> stop)
    : files(fileSystem)
    , stopSignal(std::move(stop)) {}

PairWriteResult MeshPairWriter::write(const std::string& folder,
                                      const std::vector<meshtext::Point>& points,
                                      const std::vector<meshtext::Triangle>& triangles) const {
    // "out/" is the folder "out": its parents are looked for without the slash.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    PairWriteResult result;
    {
        // Declared in this order so that, short of the new pair in place, what was made in the
        // folder goes before the folders made for it.
        OutputFolder output(files, stopSignal, path, result);
        Generation fresh(output, Generation::Pair::fresh);
        std::optional<Generation> kept;
        // The last step: a signal after this is the caller's to see.
        if (replace(output, fresh, kept, points, triangles) &&
            result.status == PairWriteResult::Status::written && stopSignal && stopSignal() != 0) {
            result.status = PairWriteResult::Status::stopped;
            result.signal = stopSignal();
        }
    }
    return result;
}

} // namespace pairwriter
