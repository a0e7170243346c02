/*
 * Sorts errno values into a small set of causes and words them as a sentence for the user. The
 * cause is fixed when the exception is constructed, while ForFile adds the file name afterwards;
 * GetReport then joins name, cause and system text.
 */
#include "backend/Exception.h"

#include <cerrno>

#include "platform/Shell.h"

namespace pernoly {

CFileException::CFileException(int osError) : CFileException(osError, SystemErrorText(osError)) {}

// With error 0 the message stays empty, so GetReport adds no system text to "had no error."
CFileException CFileException::ForFile(int osError, std::string fileName) {
    CFileException e(osError, osError ? SystemErrorText(osError) : std::string());
    e.m_fileName = std::move(fileName);
    return e;
}

// Several errno values share a cause, so the mapping cannot be reversed; GetOsError keeps the
// exact number. EFBIG, for one, is reported as a full disk. Values not listed become
// genericException.
CFileException::Cause CFileException::CauseFromErrno(int osError) {
    switch (osError) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EISDIR:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case EMLINK:
            return directoryFull;
        case EIO:
        case ENXIO:
            return hardIO;
        case ETXTBSY:
        case EBUSY:
            return sharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;
        default:
            return genericException;
    }
}

// The phrases must all end in a full stop, because the system's text is spliced in before it.
std::string CFileException::GetReport() const {
    const char* what;
    switch (m_cause) {
        case none:
            what = "had no error.";
            break;
        case fileNotFound:
            what = "was not found.";
            break;
        case badPath:
            what = "contains an invalid path.";
            break;
        case tooManyOpenFiles:
            what = "could not be opened because there are too many open files.";
            break;
        case accessDenied:
            what = "could not be accessed.";
            break;
        case invalidFile:
            what = "was accessed through an invalid file handle.";
            break;
        case directoryFull:
            what = "could not be created because the directory is full.";
            break;
        case hardIO:
            what = "had a hardware I/O error.";
            break;
        case sharingViolation:
            what = "is in use by another program.";
            break;
        case diskFull:
            what = "could not be written because the disk is full.";
            break;
        case endOfFile:
            what = "ended unexpectedly.";
            break;
        default:
            what = "had an unexpected error.";
            break;
    }
    // Without a file name the sentence opens with "A file", so it still reads whole.
    std::string text = m_fileName.empty() ? std::string("A file ") + what : "\"" + m_fileName + "\" " + what;
    // The system's words go in the sentence they explain: on a line of their own they named nothing.
    if (!m_message.empty()) {
        // Trades the full stop for a colon: "a.txt" with ENOENT gives "a.txt" was not found: No
        // such file or directory.
        text.pop_back();
        text += ": " + m_message + ".";
    }
    return text;
}

}  // namespace pernoly
