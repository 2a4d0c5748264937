#include "tools/pairwriter/MeshPairWriter.h"

#include "tools/pairwriter/ContentChecksum.h"
#include "tools/pairwriter/OutputFile.h"
#include "tools/pairwriter/ReplacementJournal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pairwriter {

namespace fs = std::filesystem;

namespace {

std::string systemReason() {
    return errno ? std::strerror(errno) : "unknown reason";
}

mode_t currentUmask() {
    // The only way to read it is to set it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string parentOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

std::string nameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

bool holds(const std::string& path, std::uint64_t size, std::uint64_t checksum) {
    std::uint64_t actualSize = 0;
    std::uint64_t actualChecksum = 0;
    return ContentChecksum::ofFile(path, actualSize, actualChecksum) && actualSize == size &&
           actualChecksum == checksum;
}

// How a file that is replaced was set up, for its successor.
struct Permissions {
    mode_t mode = 0;
    bool owned = false; // owner and group below are the old file's
    uid_t owner = 0;
    gid_t group = 0;
};

// One call of MeshPairWriter::write: the steps, and what to take back if it does not get as
// far as the journal.
class Replacement {
public:
    Replacement(FileSystem& files, const std::function<int()>& stopSignal, std::string folder)
        : files(files)
        , stopSignal(stopSignal)
        , folder(std::move(folder)) {}

    ~Replacement() {
        if (!committed)
            discard();
        if (folderDescriptor >= 0)
            files.close(folderDescriptor);
    }

    PairWriteResult run(const std::vector<meshtext::Point>& points,
                        const std::vector<meshtext::Triangle>& triangles) {
        if (!reachFolder() || !recover())
            return result;
        const std::optional<Permissions> vertexPermissions =
            permissionsFor(meshtext::vertexFileName);
        if (!vertexPermissions)
            return result;
        const std::optional<Permissions> indexPermissions = permissionsFor(meshtext::indexFileName);
        if (!indexPermissions)
            return result;
        if (!writeNew(meshtext::vertexFileName, *vertexPermissions, points,
                      meshtext::appendVertexLine) ||
            !writeNew(meshtext::indexFileName, *indexPermissions, triangles,
                      meshtext::appendTriangleLine) ||
            !putJournalInPlace())
            return result;
        finish();
        // The last step: a signal after this is the caller's to see.
        files.close(folderDescriptor);
        folderDescriptor = -1;
        if (result.status == PairWriteResult::Status::written && stopSignal && stopSignal() != 0) {
            result.status = PairWriteResult::Status::stopped;
            result.signal = stopSignal();
        }
        return result;
    }

private:
    std::string inFolder(const std::string& name) const { return folder + "/" + name; }

    bool fail(const std::string& path, const std::string& reason) {
        result.status = PairWriteResult::Status::failed;
        result.path = path;
        result.reason = reason;
        result.leftUnfinished = committed && !result.newPairInPlace;
        return false;
    }

    // True, and the result says so, when a signal asks to stop; only before the journal is
    // in place: after it, finishing is quicker than anything else.
    bool stopAsked() {
        if (committed || !stopSignal)
            return false;
        const int signal = stopSignal();
        if (signal == 0)
            return false;
        result.status = PairWriteResult::Status::stopped;
        result.signal = signal;
        return true;
    }

    bool syncFolder(const std::string& path) {
        const int descriptor = path == folder ? folderDescriptor : files.openFolder(path);
        errno = 0;
        bool synced = descriptor >= 0 && files.sync(descriptor) == 0;
        if (path != folder && descriptor >= 0)
            files.close(descriptor);
        return synced || fail(path, "cannot flush the folder to the disk: " + systemReason());
    }

    // How far a step got: done, failed (the result says why), or undone by another writer
    // into the same folder, which removed a folder it had made when it stopped.
    enum class Step { done, failed, again };

    // The folder made if missing, opened and locked. Writers into the same folder take turns:
    // one that made the folder (or a parent) and then stops removes it again, perhaps under
    // another that was waiting for the lock; that one starts over and makes it anew.
    bool reachFolder() {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            Step step = makeFolder();
            if (step == Step::done)
                step = openAndLock();
            if (step != Step::again)
                return step == Step::done;
        }
        return fail(folder, "cannot create the folder: other writers keep removing it");
    }

    // The folder and any missing parents; each new one is flushed into its parent. A folder
    // that another writer makes at the same time is as good as one made here.
    Step makeFolder() {
        std::vector<std::string> missing;
        for (std::string path = folder;; path = parentOf(path)) {
            struct stat status = {};
            if (::stat(path.c_str(), &status) == 0) {
                if (!S_ISDIR(status.st_mode))
                    return failed(path, "is not a folder");
                break;
            }
            if (errno != ENOENT)
                return failed(path, "cannot create the folder: " + systemReason());
            missing.push_back(path);
        }
        for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
            if (stopAsked())
                return Step::failed;
            errno = 0;
            if (files.makeFolder(*path, 0777) != 0) {
                struct stat status = {};
                if (errno == EEXIST && ::stat(path->c_str(), &status) == 0 &&
                    S_ISDIR(status.st_mode))
                    continue;
                if (errno == ENOENT)
                    return Step::again;
                return failed(*path, "cannot create the folder: " + systemReason());
            }
            created.push_back(*path);
            if (!syncFolder(parentOf(*path)))
                return Step::failed;
        }
        return Step::done;
    }

    Step openAndLock() {
        errno = 0;
        folderDescriptor = files.openFolder(folder);
        if (folderDescriptor < 0)
            return errno == ENOENT ? Step::again
                                   : failed(folder, "cannot open the folder: " + systemReason());
        // Where the file system has no locks, writers are on their own, as before.
        while (files.lockFolder(folderDescriptor) != 0 && errno == EINTR)
            if (stopAsked())
                return Step::failed;
        if (stopAsked())
            return Step::failed;
        // The folder locked must still be the one at its path.
        struct stat locked = {};
        struct stat named = {};
        if (::fstat(folderDescriptor, &locked) == 0 && ::stat(folder.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return Step::done;
        files.close(folderDescriptor);
        folderDescriptor = -1;
        return Step::again;
    }

    Step failed(const std::string& path, const std::string& reason) {
        fail(path, reason);
        return Step::failed;
    }

    // Finishes a replacement that got as far as its journal, and removes what one that did
    // not left behind.
    bool recover() {
        const std::string journalPath = inFolder(ReplacementJournal::fileName);
        if (::access(journalPath.c_str(), F_OK) == 0) {
            std::string problem;
            const std::optional<ReplacementJournal> journal =
                ReplacementJournal::load(journalPath, problem);
            if (!journal)
                return fail(journalPath,
                            problem + "; check the pair by hand, then remove the journal");
            std::vector<const ReplacementJournal::Entry*> toRename;
            for (const ReplacementJournal::Entry& entry : journal->entries) {
                const std::string temporary = inFolder(entry.temporaryName);
                if (holds(temporary, entry.size, entry.checksum))
                    toRename.push_back(&entry);
                else if (!holds(inFolder(entry.finalName), entry.size, entry.checksum))
                    return fail(inFolder(entry.finalName),
                                "is not the file that an interrupted replacement was putting "
                                "in its place, and " +
                                    entry.temporaryName +
                                    " is missing or changed, so that replacement cannot be "
                                    "finished; check the pair by hand, then remove " +
                                    journalPath);
            }
            for (const ReplacementJournal::Entry* entry : toRename) {
                errno = 0;
                if (files.rename(inFolder(entry->temporaryName), inFolder(entry->finalName)) != 0)
                    return fail(inFolder(entry->finalName),
                                "cannot finish an interrupted replacement: " + systemReason());
            }
            if (!syncFolder(folder))
                return false;
            errno = 0;
            if (files.remove(journalPath) != 0)
                return fail(journalPath, "cannot remove: " + systemReason());
            result.earlier = EarlierReplacement::finished;
        }
        std::vector<std::string> leftovers;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (ReplacementJournal::isLeftover(entry.path().filename().string()))
                leftovers.push_back(entry.path().filename().string());
        for (const std::string& name : leftovers) {
            errno = 0;
            if (files.remove(inFolder(name)) != 0)
                return fail(inFolder(name),
                            "cannot remove what an interrupted replacement left behind: " +
                                systemReason());
        }
        if (result.earlier == EarlierReplacement::none && !leftovers.empty())
            result.earlier = EarlierReplacement::undone;
        return result.earlier == EarlierReplacement::none || syncFolder(folder);
    }

    // The mode of the file to be replaced, or the usual one for a new file; nothing when a
    // folder stands in the way.
    std::optional<Permissions> permissionsFor(const std::string& name) {
        const std::string path = inFolder(name);
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            fail(path, "is a folder, in the way of the file");
            return std::nullopt;
        }
        Permissions permissions;
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            permissions.mode = status.st_mode & 07777;
            permissions.owned = status.st_uid != ::geteuid() || status.st_gid != ::getegid();
            permissions.owner = status.st_uid;
            permissions.group = status.st_gid;
        } else {
            permissions.mode = 0666 & ~currentUmask();
        }
        return permissions;
    }

    // A new, empty file beside name, taken back unless the replacement gets as far as its
    // journal; -1, and the result says why, when there is none.
    int createTemporary(const std::string& name, std::string& path) {
        if (stopAsked())
            return -1;
        path = inFolder(ReplacementJournal::temporaryPattern(name));
        errno = 0;
        const int descriptor = files.createUnique(path);
        if (descriptor < 0) {
            fail(inFolder(name), "cannot create a temporary file beside it: " + systemReason());
            return -1;
        }
        temporaries.push_back(path);
        return descriptor;
    }

    template <typename Items, typename Append>
    bool writeNew(const std::string& finalName, const Permissions& permissions, const Items& items,
                  Append append) {
        const std::string finalPath = inFolder(finalName);
        std::string path;
        const int descriptor = createTemporary(finalName, path);
        if (descriptor < 0)
            return false;
        OutputFile out(files, descriptor, [this] { return stopAsked(); });
        errno = 0;
        // mkstemp makes the file private; the pair is meant to be read like the files it
        // replaces.
        if (files.changeMode(descriptor, permissions.mode) != 0)
            return fail(finalPath,
                        "cannot set the permissions of its temporary file: " + systemReason());
        if (permissions.owned)
            files.changeOwner(descriptor, permissions.owner, permissions.group);
        for (const auto& item : items) {
            append(out.text(), item);
            if (!out.flushIfFull())
                break;
        }
        if (!out.finish())
            return out.stopped() ? false : fail(finalPath, out.failure());
        journal.entries.push_back({nameOf(path), finalName, out.size(), out.checksum()});
        return true;
    }

    bool putJournalInPlace() {
        const std::string journalPath = inFolder(ReplacementJournal::fileName);
        std::string path;
        const int descriptor = createTemporary(ReplacementJournal::fileName, path);
        if (descriptor < 0)
            return false;
        OutputFile out(files, descriptor, [this] { return stopAsked(); });
        out.text() = journal.text();
        if (!out.finish())
            return out.stopped() ? false : fail(journalPath, out.failure());
        if (stopAsked())
            return false;
        errno = 0;
        if (files.rename(path, journalPath) != 0)
            return fail(journalPath, "cannot put in place: " + systemReason());
        // From here on the replacement goes forward, now or in the next writer.
        committed = true;
        return syncFolder(folder);
    }

    void finish() {
        for (const ReplacementJournal::Entry& entry : journal.entries) {
            errno = 0;
            if (files.rename(inFolder(entry.temporaryName), inFolder(entry.finalName)) != 0) {
                fail(inFolder(entry.finalName), "cannot replace: " + systemReason());
                return;
            }
        }
        if (!syncFolder(folder))
            return;
        const std::string journalPath = inFolder(ReplacementJournal::fileName);
        errno = 0;
        if (files.remove(journalPath) != 0) {
            fail(journalPath, "cannot remove: " + systemReason());
            return;
        }
        // Done but for the flush: the new pair is in place, if perhaps not yet on the disk.
        result.newPairInPlace = true;
        syncFolder(folder);
    }

    // Takes back everything of this call's own: its temporary files, then the folders it
    // made, deepest first, where they are still empty.
    void discard() {
        for (const std::string& path : temporaries)
            files.remove(path);
        temporaries.clear();
        for (auto path = created.rbegin(); path != created.rend(); ++path)
            files.removeFolder(*path);
        created.clear();
    }

    FileSystem& files;
    const std::function<int()>& stopSignal;
    const std::string folder;
    int folderDescriptor = -1;
    std::vector<std::string> created;
    std::vector<std::string> temporaries;
    ReplacementJournal journal;
    bool committed = false;
    PairWriteResult result;
};

} // namespace

MeshPairWriter::MeshPairWriter(FileSystem& files, std::function<int()> stopSignal)
    : files(files)
    , stopSignal(std::move(stopSignal)) {}

PairWriteResult MeshPairWriter::write(const std::string& folder,
                                      const std::vector<meshtext::Point>& points,
                                      const std::vector<meshtext::Triangle>& triangles) const {
    // "out/" is the folder "out": its parents are looked for without the slash.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    Replacement replacement(files, stopSignal, path);
    return replacement.run(points, triangles);
}

} // namespace pairwriter
