// What a local publish must never write over: the site's document and the engine's files beside
// it, any other site document, and the folders the sites' outputs live in. A publish writes its
// target (and, for the outputs of several files, their pages beside it) by replacing whatever is
// there, so each of these would be lost, or the site's pages rewritten to link to the copy.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <tuple>

#include "generators/AppletFiles.h"

namespace pernoly {

class CFolderHandle;
class CPublishOption;

// The files of the site being published.
struct CPublishedSite {
    std::string document;                         // its document file; empty for a data source
    const CFolderHandle* outputFolder = nullptr;  // the folder its outputs are written in
};

// A local publish target of the site, opened once (CPublishPlace::Open): every file the publish
// writes in it is refused, by its refusal, when it is one of those above, one of the program's
// own files (its settings, the password key, a lock file, a file of the program folder) or a
// file that is not a regular file (a pipe, a socket, a device). Files and folders are judged by
// what the kernel reaches through the folder opened, the one the publish then writes through,
// never by the text of the path.
// A file that another output published in that folder keeps as its page is refused too: the
// top page of an output that records its side pages, and a side page another top page records,
// but for the top page the publish replaces and the pages that page records.
CPublishPlace OpenPublishTarget(const std::string& destination, const CPublishedSite& site);

// The files that the local publishes of one scheduled run put in place, by their folder's
// identity and their names: a later publish of another output that would replace one is
// refused, as the outputs that keep no record of their files (a data file, a channel) would
// otherwise replace each other without a word.
class CRunPublishes {
public:
    // Makes place refuse, beside its own refusals, a file another output wrote earlier in the
    // run, and note the files it puts in place as output's (the output as an identity; shown:
    // as a person reads it). Lives while place does.
    void Watch(CPublishPlace& place, const std::string& output, const std::string& shown);
    void Clear() { m_files.clear(); }

private:
    struct CWriter {
        std::string output, shown;
    };
    std::map<std::tuple<dev_t, ino_t, std::string>, CWriter> m_files;
};

// Where an FTP target publishes, as a person reads it: user, host (port and all) and remote
// path, never the password.
std::string FtpPublishTargetText(const CPublishOption& target);

}  // namespace pernoly
