/*
 * Turns the argument list into launch settings, escapes file names for URLs and claims one data
 * folder for each running copy. The claim is a folder name and its lock, kept together in one
 * process-wide object: computeDataFolder fills it and returns the same folder while the lock is
 * held, and the release functions empty it. The start document must be read before it can be
 * reported as refused, and the data folder must be deleted before releaseDataFolder gives up its
 * lock.
 */
#include "shell/command_line.h"

#include <cstdio>

#include "base/file_beneath.h"
#include "diagnostics/session_log.h"
#include "base/format.h"
#include "base/os.h"
#include "base/text.h"

// Goes through the arguments in order, so the last document that can be opened wins, and a refused
// one does not displace an earlier good one.
void readArguments(LaunchSettings& settings, const std::vector<std::u16string>* arguments) {
    settings.loggingEnabled = settings.loggingDefault;
    if (!arguments) return;

    bool noLogSeen = false;
    for (std::size_t i = 1; i < arguments->size(); ++i) {
        const std::u16string& argument = (*arguments)[i];
        const std::u16string extension = extensionOf(argument);
        const bool isDocument = equalsIgnoreCase(extension, u".html") || equalsIgnoreCase(extension, u".htm");
        if (equalsIgnoreCase(argument, u"--nolog")) {
            noLogSeen = true;
            continue;
        }
        if (equalsIgnoreCase(argument, u"--log") || equalsIgnoreCase(argument, u"--debug") ||
            equalsIgnoreCase(argument, u"-d")) {
            settings.loggingEnabled = true;
            continue;
        }
        // Only a regular file (links followed) is a document: a folder named x.html, a pipe or a
        // device would leave the browser with nothing to load.
        if (isDocument && isRegularFile(argument)) {
            const std::u16string absolute = absolutePath(argument);
            // A path that cannot be made absolute or is too long is passed over without being
            // recorded as refused.
            if (absolute.empty() || absolute.size() > kMaxPathChars) continue;
            // Opened as the content server will open it, beneath its folder: one
            // it would not serve is not taken (the page would only show an error).
            if (openFileBeneath(parentPath(absolute), fileNameOf(absolute)))
                settings.startDocument = absolute;
            else
                settings.refusedStartDocument = absolute;
        }
    }
    // Applied after the loop so that --nolog wins wherever it stands: "--nolog --log" still ends
    // with logging off.
    if (noLogSeen) settings.loggingEnabled = false;

    // Without a start document the content root and URL keep the values they came in with.
    if (!settings.startDocument.empty()) {
        settings.contentRoot = parentPath(settings.startDocument);
        settings.startUrl = std::u16string(contentOrigin) + escapeFileName(fileNameOf(settings.startDocument));
    }
}

void reportRefusedStartDocument() {
    const LaunchSettings& settings = launchSettings();
    if (settings.refusedStartDocument.empty()) return;
    const std::u16string instead =
        settings.startDocument.empty() ? u"the game starts from its own files" : u"the later one is used";
    std::fprintf(stderr,
                 "quillora: the start document %s is not used: it cannot be opened inside its folder (a file that "
                 "cannot be read, or a link that leads out of the folder); %s\n",
                 toUtf8(settings.refusedStartDocument).c_str(), toUtf8(instead).c_str());
    std::fflush(stderr);
    logFormat(u"[SESSION ERROR] start document %s not used: it cannot be opened inside its folder (unreadable, or a "
              u"link out of it); %s",
              settings.refusedStartDocument, instead);
}

void readCommandLine() {
    const auto arguments = commandLineArguments();
    readArguments(launchSettings(), arguments ? &*arguments : nullptr);
}

std::u16string escapeFileName(std::u16string_view name) {
    std::u16string escaped;
    for (const char byte : toUtf8(name)) {
        // Goes through unsigned char because a plain char may be negative above 0x7F, which would
        // widen to a wrong value. The bytes C3 A9 of one accented letter become %C3%A9, and a
        // space becomes %20.
        const auto value = static_cast<unsigned char>(byte);
        const char16_t c = value;
        if (isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~')
            escaped.push_back(c);
        else
            escaped += formatBounded(8, u"%%%02X", static_cast<unsigned>(value));
    }
    return escaped;
}

namespace {

// The data folder this copy holds, with the lock that says so to every other
// copy; both live until the process ends.
struct DataFolderClaim {
    std::u16string folder;
    FileLock lock;
};

DataFolderClaim& dataFolderClaim() {
    static DataFolderClaim claim;
    return claim;
}

// Adds no separator, so temporary must already end in one: "/tmp/x/" gives "/tmp/x/gameData" for
// copy 1 and "/tmp/x/gameData-2" for copy 2.
std::u16string dataFolderName(const std::u16string& temporary, unsigned copy) {
    return copy == 1 ? temporary + u"gameData" : formatBounded(kMaxPathChars + 1, u"%sgameData-%u", temporary, copy);
}

// Folders left by copies that are gone (their lock is free) go now; the
// lock is held while they go, so no copy starting meanwhile can take one.
void removeStaleDataFolders(const std::u16string& temporary, unsigned except) {
    // Starts at 2 because the caller already holds gameData itself. A missing number does not end
    // the search, since copies may end in any order.
    for (unsigned copy = 2; copy <= kMaxDataFolders; ++copy) {
        const std::u16string folder = dataFolderName(temporary, copy);
        if (copy == except || !entryExists(folder)) continue;
        FileLock lock = FileLock::tryTake(folder + u".lock");
        // A held lock means the copy is still running. A folder that is not reported as Own is
        // left alone, so removeTree is never called on it.
        if (!lock.held() || makeOwnFolder(folder, 0700) != FolderState::Own) continue;
        removeTree(folder);
        lock.removeFileAndRelease();
    }
}

}  // namespace

// Takes the first number whose lock is free and whose folder is reported as Own. The lock comes
// first, so two starting copies cannot settle on the same folder.
std::u16string computeDataFolder(std::u16string* problem) {
    DataFolderClaim& claim = dataFolderClaim();
    if (claim.lock.held()) return claim.folder;
    const auto fail = [problem](std::u16string why) {
        if (problem) *problem = std::move(why);
        return std::u16string();
    };

    std::u16string note;
    std::u16string temporary = temporaryFolder(&note);
    if (temporary.empty()) return fail(u"no temporary folder can hold it: " + note);
    if (!note.empty()) logFormat(u"[SESSION] %s", note);
    bool askedAgain = false;
    for (unsigned copy = 1; copy <= kMaxDataFolders; ++copy) {
        const std::u16string folder = dataFolderName(temporary, copy);
        // The lock's path is the longer of the two, so it decides: with a limit of 259, a folder
        // path of 254 characters passes and one of 255 fails.
        if (folder.size() + 5 > kMaxPathChars)  // with ".lock"
            return fail(u"the path " + folder + u".lock would be longer than 259 characters");
        FileLock lock = FileLock::tryTake(folder + u".lock");
        // A lock can fail because another copy holds it or because the folder around it is gone;
        // only the second case starts over, and only once, so the loop is sure to end.
        if (!lock.held() && !askedAgain && !entryExists(temporary)) {
            // A copy that ended meanwhile removed the private folder, empty
            // then: it is made again.
            askedAgain = true;
            temporary = temporaryFolder();
            if (temporary.empty()) return fail(u"the temporary folder went away");
            // The loop's increment makes this 1, so the search begins again at gameData in the new
            // temporary folder.
            copy = 0;
            continue;
        }
        if (!lock.held()) continue;  // another running copy's
        const FolderState state = makeOwnFolder(folder, 0700);
        if (state != FolderState::Own) {
            logFormat(u"[SESSION ERROR] data folder %s is %s, not used", folder, folderStateText(state));
            continue;
        }
        if (copy > 1)
            logFormat(u"[SESSION] data folder %s: another copy is running", folder);
        else
            removeStaleDataFolders(temporary, copy);
        claim.folder = folder;
        // Moved into the static claim because the local lock ends with this call, and the claim
        // has to outlast it.
        claim.lock = std::move(lock);
        return claim.folder;
    }
    return fail(formatBounded(kMaxPathChars + 128,
                              u"all %u data folders in %s are taken by running copies or "
                              u"cannot be used",
                              kMaxDataFolders, temporary));
}

void releaseDataFolder() {
    DataFolderClaim& claim = dataFolderClaim();
    // The lock file goes first: it lies in the temporary folder, which could not be empty while
    // the file is there.
    claim.lock.removeFileAndRelease();
    claim.folder.clear();
    removePrivateTemporaryFolderIfEmpty();
}

void releaseDataFolderForTesting() {
    DataFolderClaim& claim = dataFolderClaim();
    // Uses release rather than removeFileAndRelease and leaves the temporary folder alone. Once
    // the lock is no longer held, computeDataFolder searches afresh.
    claim.lock.release();
    claim.folder.clear();
}
