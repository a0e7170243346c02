// What a local publish must never write over: the site's document and the engine's files beside
// it, any other site document, and the folders the sites' outputs live in. A publish writes its
// target (and, for the outputs of several files, their pages beside it) by replacing whatever is
// there, so each of these would be lost, or the site's pages rewritten to link to the copy.
#pragma once

#include <string>

namespace pernoly {

class CFolderHandle;
class CPublishOption;

// The files of the site being published.
struct CPublishedSite {
    std::string document;                         // its document file; empty for a data source
    const CFolderHandle* outputFolder = nullptr;  // the folder its outputs are written in
};

// Why a local publish may not write destination (a path as the user typed it), as a clause that
// starts with "it": empty when it may. Files and folders are compared by what they are, after
// links, "..", and doubled slashes are resolved, never by their names' text; a target that does
// not exist yet is compared by its folder and its name.
std::string ProtectedTargetReason(const std::string& destination, const CPublishedSite& site);

// Why a local publish cannot write destination (a path as the user typed it): it is a folder,
// said in a clause that names it as typed; empty when it is none.
std::string FolderTargetReason(const std::string& destination);

// Where an FTP target publishes, as a person reads it: user, host (port and all) and remote
// path, never the password.
std::string FtpPublishTargetText(const CPublishOption& target);

}  // namespace pernoly
